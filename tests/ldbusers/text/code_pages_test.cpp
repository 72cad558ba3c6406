// Names in a lock file's code page, as ldbusers prints them, natively and
// under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/office_fixture.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

TEST(Ldbusers, NamesInACodePageComeOutAsUtf8) {
    const std::string folder = lt::scratch_folder("codepage");
    // "ПРИЕМНАЯ" and "Иван" in Windows-1251, as such a client records them.
    const std::string reception = "\xCF\xD0\xC8\xC5\xCC\xCD\xC0\xDF";
    const std::string ivan = "\xC8\xE2\xE0\xED";
    lt::write_file(lt::in_folder(folder, "my orders.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "my orders.ldb"), lf::make_lock_file({{reception, ivan}}));
    const std::string utf8_csv = "database,record,computer,login,connected,suspect\r\n"
                                 "my orders.mdb,1,ПРИЕМНАЯ,Иван,no,no\r\n";
    for (const char* name : {"1251", "cp1251", "CP1251", "windows-1251", "Windows-1251"}) {
        SCOPED_TRACE(name);
        const lt::Result r =
            lt::run_ldbusers({"--encoding", name, "--format", "csv", "my orders.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, utf8_csv);
    }
    const lt::Result json =
        lt::run_ldbusers({"--encoding=1251", "--format=json", "my orders.mdb"}, folder);
    EXPECT_NE(json.out.find(R"("computer":"ПРИЕМНАЯ","login":"Иван")"), std::string::npos)
        << json.out;
    // The same bytes read as Windows-1252: other letters, but every byte one.
    const lt::Result western =
        lt::run_ldbusers({"--encoding", "1252", "--format", "csv", "my orders.mdb"}, folder);
    EXPECT_EQ(western.out, "database,record,computer,login,connected,suspect\r\n"
                           "my orders.mdb,1,ÏÐÈÅÌÍÀß,Èâàí,no,no\r\n");
    // Without --encoding: the system's ANSI code page on Windows,
    // Windows-1252 on Linux.
#ifdef _WIN32
    const std::string system = std::to_string(GetACP());
#else
    const std::string system = "1252";
#endif
    const lt::Result by_default = lt::run_ldbusers({"--format", "csv", "my orders.mdb"}, folder);
    EXPECT_EQ(by_default.code, 0);
    EXPECT_EQ(by_default.out,
              lt::run_ldbusers({"--encoding", system, "--format", "csv", "my orders.mdb"}, folder)
                  .out);
}

// Names in double-byte code pages, one with a byte that begins no character:
// that byte alone becomes U+FFFD, in both worlds, by any name of the code page.
TEST(Ldbusers, ABadByteInADoubleByteNameSpoilsOnlyItself) {
    const std::string folder = lt::scratch_folder("double_byte");
    lt::write_file(lt::in_folder(folder, "db.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    struct Case {
        std::vector<std::string> encodings;
        std::string computer; // "経理-PC" or "中文-PC", the login cut after a lead byte
        std::string login;
        std::string csv_row;
    };
    const Case cases[] = {
        {{"932", "shift_jis", "SJIS", "cp932", "windows-31j"},
         "\x8c\x6f\x97\x9d-PC",
         "\x8e\x52\x93\x63\x93",
         "db.mdb,1,経理-PC,山田\uFFFD,no,no\r\n"},
        {{"936", "gbk", "gb2312", "windows-936"},
         "\xd6\xd0\xce\xc4-PC",
         "\xd5\xc5\xd6 \xc8\xfd",
         "db.mdb,1,中文-PC,张\uFFFD 三,no,no\r\n"},
    };
    for (const Case& c : cases) {
        lt::write_file(lt::in_folder(folder, "db.ldb"), lf::make_lock_file({{c.computer, c.login}}));
        for (const std::string& encoding : c.encodings) {
            SCOPED_TRACE(encoding);
            const lt::Result r =
                lt::run_ldbusers({"--encoding", encoding, "--format=csv", "db.mdb"}, folder);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + c.csv_row);
        }
    }
}
