// quillmor.exe as a user meets it, in a Wine prefix of its own: our
// msldbusr.dll in the Windows directory, the sample database made by
// ldbfixture with its users connected, a path typed into the path box, each
// option button pressed, and the rows and the snapshot label read back from
// the program's windows. A screenshot of the window is left for a look.
#include "tests/support/main_window.h"
#include "tests/support/win_driver.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// ldbfixture with its standard input and output on pipes: "ready" once the
// users are connected; the locks go when its input ends.
class Fixture {
public:
    explicit Fixture(const std::string& args) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        Owned inRead, outWrite; // the fixture's ends
        if (!::CreatePipe(inRead.out(), in_.out(), &sa, 0) || !::CreatePipe(out_.out(), outWrite.out(), &sa, 0))
            return;
        ::SetHandleInformation(in_.get(), HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(out_.get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = inRead.get();
        si.hStdOutput = outWrite.get();
        si.hStdError = outWrite.get();
        const std::string exe = qt::WinePath(kFixtureExe);
        std::string cmd = "\"" + exe + "\" " + args;
        PROCESS_INFORMATION pi{};
        if (::CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            process_.reset(pi.hProcess);
            const Owned thread(pi.hThread);
        }
    }
    ~Fixture() {
        in_.reset(); // input ends: the fixture lets go and ends
        const auto deadline = static_cast<DWORD>(qt::kDeadline.count());
        if (process_ && ::WaitForSingleObject(process_.get(), deadline) != WAIT_OBJECT_0)
            ::TerminateProcess(process_.get(), 1);
    }
    // Reads its output until "ready" (the pipe read blocks; the fixture
    // answers within moments or ends, which ends the read).
    bool Ready(std::string& said) {
        char buffer[256];
        DWORD got = 0;
        while (said.find("ready") == std::string::npos && out_ &&
               ::ReadFile(out_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            said.append(buffer, got);
        return said.find("ready") != std::string::npos;
    }

private:
    using Owned = quillmor::win::UniqueKernelHandle;
    static constexpr const char* kFixtureExe = QUILLMOR_LDBFIXTURE_EXE;
    Owned in_, out_, process_;
};

// QUILLMOR_E2E_SCREENSHOT names the picture of the answer; the others lie
// beside it with a suffix before ".bmp".
std::string ShotPath(const char* suffix) {
    const char* shot = std::getenv("QUILLMOR_E2E_SCREENSHOT");
    if (!shot || !*shot) return {};
    std::string path = shot;
    const std::size_t dot = path.rfind(".bmp");
    if (dot != std::string::npos) path.insert(dot, suffix);
    return path;
}

// Paints the window whole, then saves the screen: UpdateWindow waits for the
// program's WM_PAINT.
void Shoot(HWND window, const std::string& path) {
    if (path.empty()) return;
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(qt::SaveScreenshotBmp(path));
}

// The bare path as keys typed into the focused path box.
void Type(HWND edit, const std::string& text) {
    for (char c : text)
        ::PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

struct OptionCase {
    const char* name;
    int button; // 0..3, top to bottom
    Rows rows;
};

TEST(EndToEnd, TypeAPathPressEachOptionButtonAndReadTheRows) {
    char windir[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryA(windir, sizeof windir), 0u);
    ASSERT_TRUE(::CopyFileA(qt::WinePath(QUILLMOR_MSLDBUSR_DLL).c_str(), (std::string(windir) + "\\msldbusr.dll").c_str(), FALSE));

    // A folder of the prefix's own C: drive, as a user's databases would lie.
    const std::string folder = std::string(windir).substr(0, 3) + "Databases";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string database = folder + "\\sample.mdb";
    Fixture fixture("sample \"" + database + "\"");
    std::string said;
    ASSERT_TRUE(fixture.Ready(said)) << said;

    qt::Process app = qt::Process::Start(qt::WinePath(QUILLMOR_EXE));
    qt::MainWindow w;
    w.window = app.WaitForMainWindow("Quillmor");
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(qt::WaitUntil([&] { return w.Find(); }));

    // The pointer rests off the window, so that no hint shows in a picture
    // by chance (a fresh display puts it in the middle, over a button).
    ASSERT_TRUE(qt::MoveMouseTo({0, 0}));
    // The path box has the focus at start: the keys go to it.
    qt::BringToFront(w.window);
    Type(w.edit, database);
    ASSERT_TRUE(qt::WaitUntil([&] { return qt::WindowText(w.edit) == database; }));
    // The window as it opens, the path typed and no answer yet.
    Shoot(w.window, ShotPath("_start"));

    const OptionCase cases[] = {
        {"AllSinceCreated", 0, {{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}, {"3", "WAREHOUSE-2"}}},
        {"CurrentlyLoggedIn", 1, {{"1", "ACCOUNTS-PC"}, {"2", "WAREHOUSE-2"}}},
        {"CausingCorruption", 2, {{"1", "FRONTDESK"}}},
        {"CountOnly", 3, {{"2", " Users"}}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::PostMessageA(w.options[static_cast<std::size_t>(c.button)], BM_CLICK, 0, 0);
        Rows seen;
        EXPECT_TRUE(qt::WaitUntil([&] { return (seen = w.ListRows()) == c.rows; })) << [&] {
            std::string all;
            for (const auto& r : seen) all += r[0] + " | " + r[1] + "\n";
            return all;
        }();
        EXPECT_EQ(w.Snapshot().rfind("Snap Shot at ", 0), 0u);
    }

    // The all-users answer for the picture.
    ::PostMessageA(w.options[0], BM_CLICK, 0, 0);
    ASSERT_TRUE(qt::WaitUntil([&] { return w.ListRows().size() == 3; }));
    const std::string shot = ShotPath("");
    Shoot(w.window, shot);
    // The snapshot label shows the clock: its place on the screen, for a
    // comparison of two pictures that leaves it out ("left top right bottom").
    if (HWND label = w.SnapshotLabel(); label && !shot.empty()) {
        RECT r;
        ::GetWindowRect(label, &r);
        const std::string box = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
        EXPECT_TRUE(qt::WriteFile(shot.substr(0, shot.size() - 4) + ".clock", box));
    }

    // A path that fails: the box, then every bulb out and the rows kept.
    Type(w.edit, "x");
    ASSERT_TRUE(qt::WaitUntil([&] { return w.ListRows().empty(); })) << "an edit while lit clears the list";

    // Help > About from the keyboard, for a picture of the box over the window.
    const std::string aboutShot = ShotPath("_about");
    if (aboutShot.empty()) return;
    ASSERT_TRUE(qt::BringToFront(w.window));
    qt::TypeKeys({VK_MENU}, 'H');
    // The drop-down is a window of the menu class; its access key then chooses.
    ASSERT_TRUE(qt::WaitForWindow({.className = "#32768", .caption = "", .processId = app.Id()}));
    qt::TypeKeys({}, 'A');
    HWND about = qt::WaitForWindow({.className = "", .caption = "About", .processId = app.Id()});
    ASSERT_TRUE(about);
    // The window behind it painted whole first: the list cleared above may
    // still wait for its paint.
    ::RedrawWindow(w.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Shoot(about, aboutShot);
    EXPECT_TRUE(qt::PressButton(about, "OK"));
    EXPECT_TRUE(qt::WaitForNoWindow({.className = "", .caption = "About", .processId = app.Id()}));
}

} // namespace
