// The existence test on real files of a scratch folder.
#include "app/file_exists.h"
#include "tests/support/win_driver.h"
#include "win/unique_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qt = quillmor::testing;

namespace {

// Sets the last-write time of a file to midday of 1 January of `year`, UTC.
bool SetYear(const std::string& path, WORD year) {
    // The structure starts zeroed, so minutes, seconds and milliseconds are zero and only the
    // year, 1 January and hour 12 are set.
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = 1;
    st.wDay = 1;
    st.wHour = 12;
    FILETIME ft{};
    // A failed conversion returns false before the file is opened; every row ignores the result,
    // so a failure there shows up only as a wrong expectation.
    if (!::SystemTimeToFileTime(&st, &ft)) return false;
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. The handle is tested as a boolean
    // before use, so a file that will not open gives false without calling SetFileTime.
    const quillmor::win::UniqueFile h(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                    nullptr));
    // The two null arguments leave the creation and last-access times as they were; only the
    // last-write time changes.
    return h && ::SetFileTime(h.get(), nullptr, nullptr, &ft) != FALSE;
}

struct Case {
    const char* name;
    // Makes what the row needs in `dir` and gives the path to test.
    std::function<std::string(const std::string& dir)> make;
    bool exists;
};

// Each row runs in the folder NewFolder makes from the row's own name, so the rows that all write
// t.mdb write it into their own folders.
const Case kCases[] = {
    {"PlainFile", [](const std::string& d) { qt::WriteFile(d + "\\a.mdb", "x"); return d + "\\a.mdb"; }, true},
    {"EmptyFile", [](const std::string& d) { qt::WriteFile(d + "\\e.mdb", ""); return d + "\\e.mdb"; }, true},
    {"Missing", [](const std::string& d) { return d + "\\none.mdb"; }, false},
    {"EmptyPath", [](const std::string&) { return std::string(); }, false},
    {"Directory",
     [](const std::string& d) {
         ::CreateDirectoryA((d + "\\sub.mdb").c_str(), nullptr);
         // The directory has a name like a database file, so the expected false requires
         // FileExists to turn down directories, not just names that match.
         return d + "\\sub.mdb";
     },
     false},
    {"MissingFolder", [](const std::string& d) { return d + "\\nofolder\\a.mdb"; }, false},
    {"WildcardMatchesFile",
     [](const std::string& d) {
         qt::WriteFile(d + "\\w1.mdb", "x");
         // "?" stands for exactly one character, so w?.mdb matches w1.mdb; the expected true means
         // the path is taken as a search pattern, not as a literal name.
         return d + "\\w?.mdb";
     },
     true},
    {"WildcardMatchesNothing", [](const std::string& d) { return d + "\\*.none"; }, false},
    // A search of "folder\*" finds "." first: a directory.
    {"WildcardFirstFindsDirectory",
     [](const std::string& d) {
         qt::WriteFile(d + "\\f.mdb", "x");
         // f.mdb gives the search a file it could find, yet the row still expects false, because
         // the first match decides the result.
         return d + "\\*";
     },
     false},
    {"WrittenIn1980",
     [](const std::string& d) {
         qt::WriteFile(d + "\\t.mdb", "x");
         // The MS-DOS year field holds 0 to 127 counted from 1980, so 1980 + 127 = 2107 is the
         // last year that fits; 1980 and 2107 are the edges that still count as existing.
         SetYear(d + "\\t.mdb", 1980);
         return d + "\\t.mdb";
     },
     true},
    {"WrittenIn2107",
     [](const std::string& d) {
         qt::WriteFile(d + "\\t.mdb", "x");
         SetYear(d + "\\t.mdb", 2107);
         return d + "\\t.mdb";
     },
     true},
    // Before 1980 and after 2107 no MS-DOS date holds the time.
    {"WrittenIn1979",
     [](const std::string& d) {
         qt::WriteFile(d + "\\t.mdb", "x");
         SetYear(d + "\\t.mdb", 1979);
         return d + "\\t.mdb";
     },
     false},
    {"WrittenIn2108",
     [](const std::string& d) {
         qt::WriteFile(d + "\\t.mdb", "x");
         SetYear(d + "\\t.mdb", 2108);
         return d + "\\t.mdb";
     },
     false},
    {"WrittenIn2109",
     [](const std::string& d) {
         qt::WriteFile(d + "\\t.mdb", "x");
         SetYear(d + "\\t.mdb", 2109);
         // 2109 checks a year beyond the first one out of range, so that a test of 2108 alone is
         // not enough to pass.
         return d + "\\t.mdb";
     },
     false},
    {"TrailingBlankIsAnotherName",
     [](const std::string& d) {
         qt::WriteFile(d + "\\b.mdb", "x");
         return d + "\\b.mdb ";
     },
     true /* Windows drops trailing blanks of a name in a search, as for every file API */},
};

class FileExistsCase : public ::testing::TestWithParam<Case> {};

TEST_P(FileExistsCase, AsTheSearchFindsIt) {
    const std::string dir = qt::NewFolder(GetParam().name);
    const std::string path = GetParam().make(dir);
    // The path is streamed into the failure message, so a failing row shows what was tested.
    EXPECT_EQ(FileExists(path), GetParam().exists) << path;
}

// Each row's name becomes the test's name, so it must stay letters and digits only.
INSTANTIATE_TEST_SUITE_P(Paths, FileExistsCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

} // namespace
