// The names that screen readers and automation give the main window's
// controls, read from another process as such a client reads them: the
// window text (WM_GETTEXT) and the accessible object of the window (oleacc's
// AccessibleObjectFromWindow and get_accName). The option buttons are named
// by the label beside each, the database button "Select Database"; both
// still show their glyph alone.
#include "tests/support/win_driver.h"

#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

const std::string kHost = qt::WinePath(QUILLMOR_HOST_EXE);

RECT ScreenRect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
}

// The buttons of that size, top to bottom.
std::vector<HWND> ButtonsOfSize(HWND window, int width, int height) {
    std::vector<HWND> found;
    for (HWND b : qt::FindChildren(window, "Button")) {
        const RECT r = ScreenRect(b);
        if (r.right - r.left == width && r.bottom - r.top == height) found.push_back(b);
    }
    std::sort(found.begin(), found.end(), [](HWND a, HWND b) { return ScreenRect(a).top < ScreenRect(b).top; });
    return found;
}

// The text of the label that stands on the button's row, to its right.
std::string LabelBeside(HWND window, HWND button) {
    const RECT b = ScreenRect(button);
    for (HWND s : qt::FindChildren(window, "Static")) {
        const RECT r = ScreenRect(s);
        const LONG middle = (r.top + r.bottom) / 2;
        if (r.left >= b.right && middle > b.top && middle < b.bottom) return qt::WindowText(s);
    }
    return "(no label beside it)";
}

// What oleacc gives for the window's client object: its name, or why none.
struct Accessible {
    bool found = false;
    std::string name;
    std::string failure;
};

Accessible AccessibleName(HWND w) {
    Accessible a;
    IAccessible* object = nullptr;
    // The interface's id from its declaration: the import library's
    // IID_IAccessible, taken without dllimport, is the address of a jump
    // stub and not the id.
    const HRESULT got = ::AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&object));
    if (FAILED(got) || !object) {
        a.failure = "AccessibleObjectFromWindow failed: " + std::to_string(static_cast<long>(got));
        return a;
    }
    a.found = true;
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT named = object->get_accName(self, &name);
    if (named == S_OK && name) {
        const int n = ::WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(::SysStringLen(name)), nullptr, 0,
                                            nullptr, nullptr);
        a.name.assign(static_cast<std::size_t>(std::max(n, 0)), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(::SysStringLen(name)), a.name.data(), n, nullptr,
                              nullptr);
    } else {
        a.failure = "get_accName answered " + std::to_string(static_cast<long>(named));
    }
    ::SysFreeString(name);
    object->Release();
    return a;
}

class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

struct Named {
    const char* control;
    const char* name;
};

const Named kBulbs[] = {
    {"but1", "All users who have logged in since the LDB file was created."},
    {"but2", "Only users  who are currently logged in."},
    {"but3", "Only users who are causing the database file to be corrupt."},
    {"but4", "User count only."},
};

TEST(ControlNames, EveryButtonIsNamedForScreenReadersAndAutomation) {
    const std::string windir = qt::NewFolder("windir");
    ASSERT_TRUE(qt::CopyDouble("getusers", windir));
    qt::Process app = qt::Process::Start(kHost, "--windir \"" + windir + "\"");
    const HWND window = app.WaitForMainWindow("Quillmor");
    ASSERT_NE(window, nullptr) << "the main window did not appear";
    ComScope com;

    struct Found {
        std::string control;
        HWND button;
        std::string name;
    };
    std::vector<Found> buttons;
    const std::vector<HWND> bulbs = ButtonsOfSize(window, 25, 25);
    ASSERT_EQ(bulbs.size(), std::size(kBulbs)) << "the option buttons, 25 x 25";
    for (std::size_t i = 0; i < bulbs.size(); ++i) {
        buttons.push_back({kBulbs[i].control, bulbs[i], kBulbs[i].name});
        EXPECT_EQ(LabelBeside(window, bulbs[i]), kBulbs[i].name) << kBulbs[i].control << ": the label beside it";
    }
    const std::vector<HWND> select = ButtonsOfSize(window, 41, 36);
    ASSERT_EQ(select.size(), 1u) << "the database button, 41 x 36";
    buttons.push_back({"selbtn", select[0], "Select Database"});
    // The captioned buttons keep their captions, access keys and all.
    buttons.push_back({"BitBtn1", qt::FindChild(window, "Button", "&Refresh"), "&Refresh"});
    buttons.push_back({"BitBtn2", qt::FindChild(window, "Button", "&Close"), "&Close"});

    for (const Found& b : buttons) {
        SCOPED_TRACE(b.control);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(qt::WindowText(b.button), b.name) << "WM_GETTEXT";
        const Accessible a = AccessibleName(b.button);
        ASSERT_TRUE(a.found) << a.failure;
        // The accessible name is the window text without its access-key marker.
        std::string expected = b.name;
        expected.erase(std::remove(expected.begin(), expected.end(), '&'), expected.end());
        EXPECT_EQ(a.name, expected) << a.failure;
    }

    ::PostMessageA(window, WM_CLOSE, 0, 0);
    qt::WindowQuery confirm;
    confirm.caption = "Confirm";
    confirm.processId = app.Id();
    const HWND question = qt::WaitForWindow(confirm);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(qt::PressButton(question, "&Yes"));
    EXPECT_TRUE(app.WaitForExit());
}

} // namespace
