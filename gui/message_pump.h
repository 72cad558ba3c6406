// The one message pump of this layer. The event loop, the processing of
// pending messages, a modal showing and the tests' waits all take their
// messages through it, so every message meets the same pre-translation (the
// keys of the active form) before it is dispatched.
#pragma once

#include <windows.h>

#include <functional>

namespace gui {

class MessagePump {
public:
    // Sees each message first; true when it used the message up, which is
    // then neither translated nor dispatched.
    using PreTranslate = std::function<bool(MSG& msg)>;
    explicit MessagePump(PreTranslate preTranslate) : preTranslate_(std::move(preTranslate)) {}

    // Waits for the next message of this thread and dispatches it. False,
    // with `msg` holding it, when it is WM_QUIT; false as well when the
    // queue is broken (msg.message is then 0).
    bool WaitAndDispatch(MSG& msg);
    // Dispatches every message pending for this thread without waiting.
    // False when it came to a WM_QUIT, which it takes out of the queue and
    // stops at.
    bool DispatchPending();

private:
    void Dispatch(MSG& msg);
    PreTranslate preTranslate_;
};

} // namespace gui
