// The one library for tests that drive real windows, as a user meets them:
// find a window with a deadline, read what a message box says, press its
// buttons, read controls and list views (also of another process), move
// and click the mouse, type keys, answer modal boxes.
//
// Every wait polls with one deadline, kDeadline, so tests hold on a loaded
// machine: nothing here sleeps for a fixed time to let something happen.
// The one shorter span, kQuietSpan, is for looking whether something that
// must NOT happen does.
//
// Typical use, a modal box shown by code running on the test's own thread:
//
//     DialogDriver boxes({{"Quillmor", "OK"}, {"Quillmor", "OK"}});
//     Tmainform form(options);             // shows two boxes, modally
//     auto seen = boxes.Finish();          // what each box said, in order
//
// and a program in another process:
//
//     Process app = Process::Start(exe, args);
//     HWND box = WaitForWindow({.caption = "Quillmor", .processId = app.Id()});
//     EXPECT_EQ(MessageText(box), "...");
//     PressButton(box, "OK");
//     EXPECT_TRUE(app.WaitForExit());
#pragma once

#include "win/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmor::testing {

using std::chrono::milliseconds;

// Long enough for Wine on a loaded machine; a passing test never waits it out.
inline constexpr milliseconds kDeadline{20000};

// Polls `condition` every few milliseconds until it holds or the deadline
// passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, milliseconds deadline = kDeadline);

// Like WaitUntil, but dispatches this thread's window messages between polls
// through the GUI layer's pump, as the event loop does (the keys of a form
// first), so windows of the test's own thread keep working meanwhile.
bool PumpUntil(const std::function<bool()>& condition, milliseconds deadline = kDeadline);

// How long a test looks for something that must NOT happen (a second click,
// a late notification, a box that must not come). There is nothing to wait
// for, so a passing test waits this out every time: it is short.
inline constexpr milliseconds kQuietSpan{100};
// Dispatches this thread's messages for kQuietSpan, so that whatever a
// message already under way brings has arrived.
void PumpQuietSpan();

// --- Files and folders -------------------------------------------------------

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

// A Unix path as Wine sees it through its Z: drive ("/tmp/a" -> "Z:\tmp\a").
std::string WinePath(const std::string& unixPath);
// The test's own scratch folder (QUILLMOR_TEST_TMP), as a Windows path,
// without a trailing backslash.
std::string ScratchDir();
// A new empty folder under the scratch folder, unique in this process;
// `name` makes it recognisable. No trailing backslash.
std::string NewFolder(const std::string& name);
// The folder of a test double, built as <QUILLMOR_DOUBLES_DIR>/<name>/msldbusr.dll.
std::string DoublePath(const std::string& name);
bool CopyDouble(const std::string& name, const std::string& folder);
bool PathExists(const std::string& path);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// --- Windows -----------------------------------------------------------------

struct WindowQuery {
    std::string className; // empty: any class
    std::string caption;   // empty: any caption
    DWORD processId = 0;   // 0: any process
    bool visibleOnly = true;
};

// Top-level windows that match, in Z order.
std::vector<HWND> FindWindows(const WindowQuery& q);
// Waits for a top-level window that matches; null when none appeared in time.
HWND WaitForWindow(const WindowQuery& q, milliseconds deadline = kDeadline);
// Waits until no top-level window matches.
bool WaitForNoWindow(const WindowQuery& q, milliseconds deadline = kDeadline);

// The window's text (WM_GETTEXT; works across processes for every window).
std::string WindowText(HWND w);
std::string ClassName(HWND w);
// Direct or deeper children of `parent` of that class (empty: any) and text
// (empty: any); text compared exactly.
std::vector<HWND> FindChildren(HWND parent, const std::string& className,
                               const std::string& text = {});
HWND FindChild(HWND parent, const std::string& className, const std::string& text = {});
// Children of `parent` of that class whose windows measure `width` x `height`
// pixels, top to bottom: how a test tells buttons that show only a glyph.
std::vector<HWND> ChildrenOfSize(HWND parent, const std::string& className, int width, int height);

// The text of a message box or dialog: the texts of its static controls that
// show text (icons left out), joined by new lines.
std::string MessageText(HWND dialog);
// The captions of a dialog's buttons, in window order.
std::vector<std::string> ButtonCaptions(HWND dialog);
// The icon that a dialog shows (its SS_ICON static), or null.
HICON IconOf(HWND dialog);

// Presses the button of `dialog` whose caption is `caption` ("&" included, as
// the dialog has it) as a click does: the dialog gets BN_CLICKED from it.
// False when there is no such button.
bool PressButton(HWND dialog, const std::string& caption);
// Clicks a button control (posted, so the caller never blocks on a modal
// loop that the click starts).
void ClickButton(HWND button);

// A key for a window: WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP with
// the Alt bit when `alt`. Posted; the receiving thread's key state is not
// changed, so use it for keys a window handles itself (Enter, Esc, Alt+F4).
void PostKey(HWND w, UINT vk, bool alt = false);
// Real keyboard input (SendInput) to the foreground window, e.g. Alt+X:
// modifiers pressed, the key, then released.
void TypeKeys(const std::vector<WORD>& modifiers, WORD vk);
// Makes `w` the foreground window and waits until it is.
bool BringToFront(HWND w);

// --- The mouse -----------------------------------------------------------------

// Real mouse input: moves the pointer to a point of the screen and waits
// until it is there (and, while a Ticker lives, until the GUI thread has
// caught up with the move); false when it did not get there in time.
bool MoveMouseTo(POINT screen);
// Moves the pointer there, then presses and releases the left button; false
// when the pointer did not get there (the click is made all the same).
bool ClickMouse(POINT screen);
// The centre of a window on the screen, and a point of a window's client area.
POINT CentreOf(HWND w);
POINT ClientToScreenPoint(HWND w, int x, int y);
// A window's rectangle in the client coordinates of `reference`.
RECT RectIn(HWND w, HWND reference);
// The shape of the pointer as the user sees it now.
HCURSOR PointerShape();

// Settles the GUI thread for a script on another thread: a timer of a
// hidden window of the GUI thread counts its ticks. Windows hands out a
// timer tick only when no posted or input message is waiting, so two ticks
// after an input mean it has been handled, with everything it posted.
// `over`, when given, tells that the GUI thread's loop has ended (e.g. a
// modal showing has returned): nobody dispatches the ticks then, and
// nothing more can happen in its windows.
class Ticker {
public:
    explicit Ticker(std::function<bool()> over = {}); // on the GUI thread
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;
    // From the script's thread: true once the GUI thread has caught up (or
    // its loop is over).
    bool Settle();

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    std::function<bool()> over_;
    HWND window_ = nullptr;
    std::atomic<long> ticks_{0};
};

// --- List views, also in another process ---------------------------------------

// The rows of a report-style list view: for each row its caption and the
// texts of columns 1..columns-1. Another process's list is read through
// memory of the list view's own process (VirtualAllocEx), as a user's tools
// read it.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns);
// Rows first..first+count-1 only (as far as the list has rows), read the same
// way: for lists far too long to read whole.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns, int first, int count);

// --- Processes ---------------------------------------------------------------

class Process {
public:
    // Starts `exe` with the command line `"exe" args`; throws on failure.
    static Process Start(const std::string& exe, const std::string& args = {},
                         const std::vector<std::string>& environment = {});
    Process(Process&& o) noexcept;
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;
    ~Process(); // ends the process if still running

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }
    bool Running() const;
    // Waits for the process to end; true when it did in time.
    bool WaitForExit(milliseconds deadline = kDeadline);
    DWORD ExitCode() const;
    // Waits for the process's first visible top-level window of that caption.
    HWND WaitForMainWindow(const std::string& caption, milliseconds deadline = kDeadline);

private:
    Process(HANDLE process, DWORD id) : process_(process), id_(id) {}
    quillmor::win::UniqueKernelHandle process_;
    DWORD id_ = 0;
};

// --- Modal boxes on the test's own thread --------------------------------------

struct DialogAnswer {
    std::string caption; // the box expected, by caption
    std::string button;  // the button to press, e.g. "OK", "&No"
};

struct SeenDialog {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
    HWND owner = nullptr; // the window it belongs to (GW_OWNER)
};

// Answers modal boxes of this process from a helper thread while the test's
// own thread is inside the code that shows them. Each box of a caption in
// the script is answered in turn; a box that comes after the script is
// answered with `extraButton` and recorded too, so a test sees every box
// that appeared (e.g. a question asked twice).
class DialogDriver {
public:
    explicit DialogDriver(std::vector<DialogAnswer> script, std::string extraButton = {});
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Waits until the script has been answered (or the deadline), stops the
    // helper and gives every box seen, in order.
    std::vector<SeenDialog> Finish(milliseconds deadline = kDeadline);
    // Every box seen so far.
    std::vector<SeenDialog> Seen() const;

private:
    void Loop();
    std::vector<DialogAnswer> script_;
    std::string extra_;
    mutable std::mutex mutex_;
    std::vector<SeenDialog> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What window `w` shows now, frame and children included: its pixels row
// by row (0x00RRGGBB), as many as its window rectangle holds.
std::vector<std::uint32_t> WindowPixels(HWND w);

// Saves what the screen shows as a 24-bit BMP file (convert it to PNG outside
// Wine, e.g. with ImageMagick); true when the file was written.
bool SaveScreenshotBmp(const std::string& bmpPath);

} // namespace quillmor::testing
