// The harness itself: the prefix, the display and the scratch folder are there.
#include <windows.h>

#include <gtest/gtest.h>

TEST(Harness, WindowOpensOnTheDisplay) {
    HWND w = CreateWindowExA(0, "STATIC", "probe", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    char text[16] = {};
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "probe");
    DestroyWindow(w);
}
