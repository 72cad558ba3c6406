/*
 * Gives each message of this thread to the pre-translation hook first, then translates and
 * dispatches it unless the hook used it up.
 */
#include "gui/message_pump.h"

namespace gui {

void MessagePump::Dispatch(MSG& msg) {
    if (preTranslate_ && preTranslate_(msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
}

bool MessagePump::WaitAndDispatch(MSG& msg) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return false; // WM_QUIT
    if (got < 0) {
        // GetMessageA returned -1: msg is zeroed so callers see message 0, unlike WM_QUIT.
        msg = MSG{};
        return false;
    }
    Dispatch(msg);
    return true;
}

bool MessagePump::DispatchPending() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        Dispatch(msg);
    }
    return true;
}

} // namespace gui
