// The query benchmark's yardstick: the result list alone, made with direct
// Win32 calls as a program without a GUI layer would make it - the same size,
// columns, font and owner data, in a window of its own - and given its rows
// as such a program gives them.
#pragma once

#include <windows.h>

namespace quillmor::bench {

class PlainList {
public:
    PlainList(); // shows the window; Ok() says whether it could
    ~PlainList();
    PlainList(const PlainList&) = delete;
    PlainList& operator=(const PlainList&) = delete;

    bool Ok() const { return list_ != nullptr; }
    // The time in milliseconds from the rows asked for to the list painted:
    // the old rows deleted, `count` rows set, the window updated.
    double ShowRows(int count);

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND window_ = nullptr, list_ = nullptr;
    HFONT font_ = nullptr;
};

} // namespace quillmor::bench
