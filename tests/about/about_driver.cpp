/*
 * Drives an About box and manages the test's mailto: association. ShowModalWith reads the box's
 * window handles, then starts a helper thread that waits for the box to appear, runs the script,
 * and waits for the modal loop to end, clicking OK until it does if the script left it open. The
 * test thread sets g_modalReturned after ShowModal returns, then joins the helper before returning
 * the result. MailtoAssociation copies the mailto class key into a per-user save key when it is
 * built. Its destructor removes whatever the test set and copies the saved tree back.
 */
#include "tests/about/about_driver.h"

#include "tests/support/win_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace about_test {

namespace qt = quillmor::testing;

namespace {

// Cleared before each showing and set only after ShowModal returns; the helper thread polls it to
// know the box has closed.
std::atomic<bool> g_modalReturned{false};
// Where the saved association waits while a test changes it.
constexpr char kSavedKey[] = "Software\\QuillmorTests\\SavedMailto";

} // namespace

BoxWindows WindowsOf(TAboutfrm& b) {
    return {b.Handle(),        b.Panel1.Handle(), b.Label1.Handle(), b.Label2.Handle(),
            b.Label3.Handle(), b.Label4.Handle(), b.Label5.Handle(), b.Label6.Handle(),
            b.Label7.Handle(), b.Bevel1.Handle(), b.BitBtn1.Handle()};
}

bool ModalReturned() { return g_modalReturned.load(); }

int ShowModalWith(TAboutfrm& box, const std::function<void(const BoxWindows&)>& script) {
    // Read here, on the thread that owns the windows, before the modal loop starts.
    const BoxWindows w = WindowsOf(box);
    g_modalReturned = false;
    std::thread driver([&] {
        if (!qt::WaitUntil([&] { return ::IsWindowVisible(w.box) != FALSE; })) {
            ADD_FAILURE() << "the About box did not appear";
        } else {
            script(w);
        }
        if (!qt::WaitUntil([] { return ModalReturned(); })) {
            POINT at{};
            ::GetCursorPos(&at);
            char cls[64] = {};
            ::GetClassNameA(::WindowFromPoint(at), cls, sizeof cls);
            ADD_FAILURE() << "the script left the About box open (pointer at " << at.x << "," << at.y
                          << " over a " << cls << "; foreground " << qt::WindowText(::GetForegroundWindow())
                          << ", OK at " << qt::CentreOf(w.BitBtn1).x << "," << qt::CentreOf(w.BitBtn1).y << ")";
            // Keeps clicking OK and waiting until ShowModal has returned, so the join below cannot
            // hang on a box the script left open.
            while (!ModalReturned()) {
                qt::ClickButton(w.BitBtn1);
                qt::WaitUntil([] { return ModalReturned(); });
            }
        }
    });
    const int result = box.ShowModal();
    // Must be set before the join, since the helper waits on this flag and the join would
    // otherwise block.
    g_modalReturned = true;
    driver.join();
    return result;
}

namespace {

// An open registry key, closed when it goes.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h_) ::RegCloseKey(h_);
    }
    bool Open(HKEY parent, const char* path, REGSAM access = KEY_READ) {
        return ::RegOpenKeyExA(parent, path, 0, access, &h_) == ERROR_SUCCESS;
    }
    bool Create(HKEY parent, const char* path) {
        return ::RegCreateKeyExA(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_,
                                 nullptr) == ERROR_SUCCESS;
    }
    bool SetText(const char* name, const std::string& value) {
        return ::RegSetValueExA(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

} // namespace

MailtoAssociation::MailtoAssociation() {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kSavedKey);
    Key mailto, saved;
    if (mailto.Open(HKEY_CLASSES_ROOT, "mailto") && saved.Create(HKEY_CURRENT_USER, kSavedKey))
        saved_ = ::RegCopyTreeA(mailto.get(), nullptr, saved.get()) == ERROR_SUCCESS;
}

MailtoAssociation::~MailtoAssociation() {
    Remove();
    // Nothing was saved when no mailto key existed or the copy failed, so the association is left
    // removed.
    if (!saved_) return;
    {
        Key saved, mailto;
        if (saved.Open(HKEY_CURRENT_USER, kSavedKey) && mailto.Create(HKEY_CLASSES_ROOT, "mailto"))
            ::RegCopyTreeA(saved.get(), nullptr, mailto.get());
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kSavedKey);
}

bool MailtoAssociation::Remove() {
    // The classes root may show the user's classes over the machine's: take
    // both away, so that no mailto key remains in the merged view.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\mailto");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\mailto");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "mailto");
    Key left;
    // Success means the open fails: no mailto key is visible in the merged classes root.
    return !left.Open(HKEY_CLASSES_ROOT, "mailto");
}

bool MailtoAssociation::Set(const std::string& command) {
    if (!Remove()) return false;
    Key open, root;
    // Creating the command key also creates mailto itself; mailto is then given its default text
    // and an empty "URL Protocol" value.
    return open.Create(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command") &&
           open.SetText(nullptr, command) && root.Open(HKEY_CLASSES_ROOT, "mailto", KEY_ALL_ACCESS) &&
           root.SetText(nullptr, "URL:MailTo Protocol") && root.SetText("URL Protocol", "");
}

} // namespace about_test
