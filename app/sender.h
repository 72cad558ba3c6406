// The sender of an event handler of the program's forms.
#pragma once

#include "gui/control.h"
#include "gui/menu.h"

// The object whose event a handler handles: a control (the form included) or
// a menu item.
struct TObject {
    TObject(gui::Control* c = nullptr) : control(c) {}
    TObject(gui::MenuItem* m) : menuItem(m) {}
    gui::Control* control = nullptr;
    gui::MenuItem* menuItem = nullptr;
};
