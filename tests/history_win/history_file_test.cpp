// The history file on a real disk under Wine: reading, replacing, sharing,
// and every way a read or a write fails.
#include "history/history_file_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "history/history_file_detail_win.h"

using namespace std::string_literals;
using quillmor::history::Entries;
using quillmor::history::History;
using quillmor::history::HistoryFileError;
using quillmor::history::kMaxEntries;
using quillmor::history::LoadHistoryFile;
using quillmor::history::SameTextIgnoringCase;
using quillmor::history::SaveHistoryFile;

namespace {

// Owns one Win32 handle and closes it when the scope ends, including when an ASSERT returns early
// from a helper. Copying is deleted so two owners can never close the same handle twice.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    // True only when CreateFile succeeded. Tests assert on it before relying on another holder
    // being in place.
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    // May be INVALID_HANDLE_VALUE when the open failed; the destructor then closes nothing.
    HANDLE h_;
};

// A path in this test's scratch folder (the working folder).
std::string Scratch(const std::string& name) {
    // A zeroed MAX_PATH buffer that GetCurrentDirectoryA fills with the working folder. Every
    // scratch file therefore lands where the test runs.
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    std::string path = dir;
    // A separator is added only when the folder lacks one. For example, a drive root "C:\" plus
    // "x.ini" gives "C:\x.ini" and not a doubled backslash.
    if (path.back() != '\\')
        path += '\\';
    return path + name;
}

// Replaces the whole content of path with bytes, creating the file if needed.
void WriteBytes(const std::string& path, const std::string& bytes) {
    // Clears a read-only attribute that an earlier test may have left on the file, so
    // CREATE_ALWAYS can overwrite it. On a missing file this call simply fails and its result is
    // ignored.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // CREATE_ALWAYS truncates any old content, and share mode 0 keeps others out while the bytes
    // go in.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // An ASSERT inside a void helper returns only from the helper. The test goes on but is marked
    // failed.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    // Placed after the assert so that only a valid handle is owned. Every later return, including
    // a failed assert, closes it.
    Handle owner(h);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    // Catches a short write, which WriteFile can report as success.
    ASSERT_EQ(written, bytes.size());
}

// Returns the file's full content, or "<cannot open>", a marker that no expected content in these
// tests equals. It shares read and write so it works beside other open handles.
std::string ReadBytes(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<cannot open>";
    Handle owner(h);
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // Stops at end of file, when ReadFile succeeds with zero bytes, or on a read failure.
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

// The message of the HistoryFileError that f throws, or a note that it threw none.
template <class F> std::string FailureOf(F&& f) {
    try {
        f();
    } catch (const HistoryFileError& e) {
        return e.what();
    }
    return "<no failure>";
}

// Each row writes raw bytes to its own file and checks how LoadHistoryFile splits them into lines.
TEST(HistoryFile, LoadReadsEveryLineOfARealFile) {
    struct Case {
        const char* name;
        std::string bytes;
        Entries lines;
    };
    // The "zero byte" row needs the s suffix: without it the literal would end at the zero and the
    // row would test nothing. With no limit given, all twelve lines are returned.
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF", "C:\\db\\a.mdb\r\nb.mdb\r\n", {"C:\\db\\a.mdb", "b.mdb"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"CR only, no final break", "a\rb", {"a", "b"}},
        {"empty line and blanks", "a\r\n\r\n b \r\n", {"a", "", " b "}},
        {"zero byte ends the text", "a\r\n\0b\r\n"s, {"a"}},
        {"twelve lines, all read",
         "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
    };
    // A counter gives each row its own file (load0.ini, load1.ini, …), so no row reads another's
    // bytes.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch("load" + std::to_string(n++) + ".ini");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(LoadHistoryFile(path), c.lines);
    }
}

// History::Load keeps only the first ten of twelve lines. Loading with kMaxEntries must give that
// same list, both directly and after passing through History.
TEST(HistoryFile, AFileOfMoreThanTenLinesGivesTenEntries) {
    const std::string path = Scratch("long.ini");
    WriteBytes(path, "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n");
    History h(SameTextIgnoringCase);
    h.Load(LoadHistoryFile(path));
    EXPECT_EQ(h.entries(), (Entries{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // Only the first ten lines split out, as the program reads it: the same list.
    EXPECT_EQ(LoadHistoryFile(path, kMaxEntries), h.entries());
    History first(SameTextIgnoringCase);
    first.Load(LoadHistoryFile(path, kMaxEntries));
    EXPECT_EQ(first.entries(), h.entries());
}

// Traced: the breaks give 0 … 8, then LF CR yields "", then 9 and 10, making 12 lines. The zero
// byte hides "x". Index 9 is the empty line.
TEST(HistoryFile, LoadOfTheFirstLinesReadsBreaksAsAFullLoadDoes) {
    const std::string path = Scratch("first.ini");
    // An empty line made by LF CR falls on the tenth; a zero byte comes later.
    WriteBytes(path, "0\n1\r2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\n\r9\r\n10\r\n\0x\r\n"s);
    const Entries all = LoadHistoryFile(path);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[9], "");
    // The limited load must split the LF CR pair exactly as the full load does, so its tenth line
    // is the empty one and not "9".
    EXPECT_EQ(LoadHistoryFile(path, kMaxEntries), Entries(all.begin(), all.begin() + 10));
    // A limit above the line count returns the same list as no limit at all.
    EXPECT_EQ(LoadHistoryFile(path, 100), all);
}

// Each row checks the exact bytes after a save, then that loading them gives the entries back.
TEST(HistoryFile, SaveReplacesTheFileWithCrLfLines) {
    struct Case {
        const char* name;
        std::string before; // "" with no file at all for the first row
        Entries entries;
        std::string after;
    };
    const Case cases[] = {
        {"new file", "", {"C:\\db\\a.mdb", "b"}, "C:\\db\\a.mdb\r\nb\r\n"},
        {"longer old content is gone", "old\r\nold\r\nold\r\nold\r\n", {"x"}, "x\r\n"},
        {"empty history gives 0 bytes", "a\r\n", {}, ""},
        {"empty entry and 8-bit bytes",
         "",
         {"", "C:\\\xe9t\xe9 & co\\x.mdb"},
         "\r\nC:\\\xe9t\xe9 & co\\x.mdb\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch("save" + std::to_string(n++) + ".ini");
        // Starts every row with no file; the call's failure on an absent file is ignored.
        DeleteFileA(path.c_str());
        // An empty before means no file at all, so both the first and the last rows create a new
        // file.
        if (!c.before.empty())
            WriteBytes(path, c.before);
        SaveHistoryFile(path, c.entries);
        // Every entry, the last and an empty one included, ends in CR LF. An empty list leaves a
        // zero-byte file rather than keeping the old bytes.
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(LoadHistoryFile(path), c.entries);
    }
}

TEST(HistoryFile, LoadFailsWhenTheFileCannotBeOpened) {
    const std::string missing = Scratch("missing.ini");
    DeleteFileA(missing.c_str());
    // A missing file and a folder both give the same "Cannot open file " message with the path as
    // given.
    EXPECT_EQ(FailureOf([&] { LoadHistoryFile(missing); }), "Cannot open file " + missing);

    const std::string folder = Scratch("folder.ini");
    // Its result is ignored, so a folder left by an earlier run serves as well.
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_EQ(FailureOf([&] { LoadHistoryFile(folder); }), "Cannot open file " + folder);

    struct Case {
        const char* name;
        DWORD access;
        DWORD share;
        bool readable;
    };
    // While the program reads, others may read but not write: so it cannot
    // open a file that someone holds for writing, or without sharing.
    const Case holders[] = {
        {"held without sharing", GENERIC_READ, 0, false},
        {"held by a writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"held by a reader that lets others read", GENERIC_READ, FILE_SHARE_READ, true},
    };
    const std::string path = Scratch("held.ini");
    WriteBytes(path, "a\r\n");
    for (const auto& c : holders) {
        SCOPED_TRACE(c.name);
        // One holder per row, closed at the end of the iteration, so each row sees only its own
        // sharing mode.
        Handle other(CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(other.ok());
        if (c.readable)
            EXPECT_EQ(LoadHistoryFile(path), Entries{"a"});
        else
            EXPECT_EQ(FailureOf([&] { LoadHistoryFile(path); }), "Cannot open file " + path);
    }
}

// Every way the create can fail, each checking that the old bytes survive.
TEST(HistoryFile, SaveFailsWhenTheFileCannotBeCreatedAndLeavesItAlone) {
    const Entries entries = {"C:\\db\\new.mdb"};

    const std::string readonly = Scratch("readonly.ini");
    WriteBytes(readonly, "kept\r\n");
    // A read-only file refuses CREATE_ALWAYS, so the save fails before anything is truncated.
    ASSERT_TRUE(SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FailureOf([&] { SaveHistoryFile(readonly, entries); }),
              "Cannot create file " + readonly);
    EXPECT_EQ(ReadBytes(readonly), "kept\r\n");
    // Lifts the attribute again so later writes to this path are not refused.
    SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string folder = Scratch("folder-save.ini");
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_EQ(FailureOf([&] { SaveHistoryFile(folder, entries); }), "Cannot create file " + folder);

    // The parent folder does not exist, so the save cannot create the file.
    const std::string nowhere = Scratch("no such folder\\quillmor.ini");
    EXPECT_EQ(FailureOf([&] { SaveHistoryFile(nowhere, entries); }),
              "Cannot create file " + nowhere);

    // While the program writes, no one else may have the file open, even to read.
    const std::string held = Scratch("held-save.ini");
    WriteBytes(held, "kept\r\n");
    {
        // The holder shares read, write and delete, yet the save still fails. This shows the
        // save's own open shares nothing.
        Handle other(CreateFileA(held.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(other.ok());
        EXPECT_EQ(FailureOf([&] { SaveHistoryFile(held, entries); }), "Cannot create file " + held);
    }
    // Read after the holder is closed: the failed save neither truncated nor wrote.
    EXPECT_EQ(ReadBytes(held), "kept\r\n");

    // A failed save leaves the caller's list as it was.
    EXPECT_EQ(entries, Entries{"C:\\db\\new.mdb"});
}

TEST(HistoryFile, AWriteToAFullDeviceIsAStreamWriteError) {
    // Z: is Wine's view of the Unix root; /dev/full opens but refuses every byte.
    {
        // Checks first that the device opens, so a failure below is a failed write and not a
        // failed open.
        Handle probe(
            CreateFileA("Z:\\dev\\full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(probe.ok()) << GetLastError();
    }
    const Entries entries = {"C:\\db\\a.mdb", "C:\\db\\b.mdb"};
    // Here the create succeeds and only the write fails, which gives a message different from
    // "Cannot create file".
    EXPECT_EQ(FailureOf([&] { SaveHistoryFile("Z:\\dev\\full", entries); }), "Stream write error");
    EXPECT_EQ(entries, (Entries{"C:\\db\\a.mdb", "C:\\db\\b.mdb"}));
    // An empty history writes nothing, so even there it succeeds.
    EXPECT_EQ(FailureOf([&] { SaveHistoryFile("Z:\\dev\\full", {}); }), "<no failure>");
}

// Stands in for WriteFile: writes the first half for real, reports success
// with that count, and meanwhile tries to open the file as someone else would.
std::string g_short_write_path;
// Zero unless the open inside HalfWrite fails, when it holds that GetLastError code. Both values
// are globals because HalfWrite is passed as a plain function pointer and cannot capture.
DWORD g_open_during_write_error = 0;
BOOL WINAPI HalfWrite(HANDLE h, LPCVOID data, DWORD size, LPDWORD written,
                      LPOVERLAPPED overlapped) {
    // Opens the file as a second program would, while the save is in the middle of writing.
    HANDLE other = CreateFileA(g_short_write_path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        g_open_during_write_error = GetLastError();
    else
        CloseHandle(other);
    // Passes on only half the bytes and reports that smaller count through written, so the caller
    // sees success but a short count.
    return WriteFile(h, data, size / 2, written, overlapped);
}

TEST(HistoryFile, AWriteCutShortIsAStreamWriteErrorAndKeepsWhatReachedTheFile) {
    g_short_write_path = Scratch("short.ini");
    WriteBytes(g_short_write_path, "old content that is replaced\r\n");
    // The list becomes "abcd\r\nefgh\r\n", 12 bytes. The expected "abcd\r\n" is the first 6, which
    // holds only if all 12 go in one call.
    const Entries entries = {"abcd", "efgh"}; // 12 bytes written as 6
    EXPECT_EQ(FailureOf([&] {
                  quillmor::history::detail::SaveHistoryFileWith(g_short_write_path, entries,
                                                                 &HalfWrite);
              }),
              "Stream write error");
    // The old, longer content is gone and exactly the bytes that arrived remain.
    EXPECT_EQ(ReadBytes(g_short_write_path), "abcd\r\n");
    // The outside open failed with a sharing violation, so the file is held unshared for the whole
    // write.
    EXPECT_EQ(g_open_during_write_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(HistoryFile, SameTextIgnoringCaseFollowsTheUserLocale) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Trailing spaces, a trailing backslash or a shorter path all count as different: only case is
    // ignored, with no path normalisation.
    const Case cases[] = {
        {"C:\\DB\\Sales.mdb", "c:\\db\\SALES.MDB", true},
        {"", "", true},
        {"a.mdb", "a.mdb ", false},
        {"a.mdb", "b.mdb", false},
        {"C:\\db\\x.mdb", "db\\x.mdb", false},
        {"C:\\db\\x.mdb", "C:\\db\\x.mdb\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same);
    }
    // Runs only under code page 1252, where these 8-bit bytes are the two cases of one letter. The
    // second check shows that a non-ASCII byte is not matched to a plain 'e'.
    if (GetACP() == 1252) {
        EXPECT_TRUE(SameTextIgnoringCase("C:\\\xc9t\xc9.mdb", "c:\\\xe9t\xe9.mdb"));
        EXPECT_FALSE(SameTextIgnoringCase("C:\\\xe9.mdb", "C:\\e.mdb"));
    }

    History h(SameTextIgnoringCase);
    h.Load({"C:\\DB\\Sales.mdb", "x"});
    // Histmaint given a case-only variant of an existing entry keeps one entry, in the new
    // spelling, at the top; the list stays two long.
    h.Histmaint("c:\\db\\sales.mdb");
    EXPECT_EQ(h.entries(), (Entries{"c:\\db\\sales.mdb", "x"}));
}

} // namespace
