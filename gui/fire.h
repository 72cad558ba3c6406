// How the sources of this layer run an event handler; not part of its interface.
#pragma once

#include "gui/application.h"

#include <functional>

namespace gui::detail {

// Runs an event handler through the application's guard. The handler is
// taken by value: it may destroy the object that holds it (a menu item whose
// click rebuilds its menu) and must outlive that.
inline bool Fire(std::function<void()> handler) {
    if (!handler) return true;
    return Application::Get().Guard(handler);
}

} // namespace gui::detail
