// The platform-free readers of Samba's output and the rules of --check, on
// text shaped as Debian's samba 4.17 prints it.
#include <gtest/gtest.h>

#include "ldbusers/samba/samba_check.h"
#include "ldbusers/samba/samba_config.h"
#include "ldbusers/samba/samba_status.h"

namespace lu = quillmor::ldbusers;

namespace {

// smbstatus --json with one client: a lease on the lock file, an open of
// the database that shares nothing.
constexpr const char* kStatus = R"json({"timestamp": "2026-12-17T14:30:08", "version": "4.17.12-Debian",
 "sessions": {"1328017367": {"session_id": "1328017367", "server_id": {"pid": "22598", "task_id": "0"},
   "uid": 0, "username": "root", "remote_machine": "ACCOUNTS-PC", "hostname": "ipv4:10.1.2.3:47202"}},
 "tcons": {"2994578112": {"service": "data", "server_id": {"pid": "22598"}, "machine": "ACCOUNTS-PC"}},
 "open_files": {
  "/srv/data/orders.ldb": {"service_path": "/srv/data", "filename": "orders.ldb",
   "fileid": {"devid": 65024, "inode": 10953398, "extid": 0},
   "opens": {"22598/3": {"server_id": {"pid": "22598"}, "uid": 0,
     "sharemode": {"hex": "0x00000007", "READ": true, "WRITE": true, "DELETE": true, "text": "RWD"},
     "caching": {"hex": "0x00000007", "text": "RWH"},
     "oplock": {"LEASE": true, "text": "LEASE(RWH)"}}}},
  "/srv/data/orders.mdb": {"service_path": "/srv/data", "filename": "orders.mdb",
   "fileid": {"devid": 65024, "inode": 10953400, "extid": 0},
   "opens": {"22598/5": {"server_id": {"pid": "22598"},
     "sharemode": {"hex": "0x00000000", "text": ""}, "caching": {"hex": "0x00000000", "text": ""},
     "oplock": {}}}}}})json";

} // namespace

TEST(SambaStatus, ReadsEachOpenWithItsShareModeAndMachine) {
    const auto view = lu::parse_samba_status(kStatus);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->opens.size(), 2u);
    const lu::SambaOpen lease{65024, 10953398, "/srv/data/orders.ldb", 22598, 7};
    const lu::SambaOpen alone{65024, 10953400, "/srv/data/orders.mdb", 22598, 0};
    EXPECT_EQ(view->opens[0], lease);
    EXPECT_EQ(view->opens[1], alone);
    EXPECT_TRUE(lu::shares_reading(lease));
    EXPECT_FALSE(lu::shares_reading(alone));
    EXPECT_EQ(view->machines.at(22598), "ACCOUNTS-PC");
}

TEST(SambaStatus, UntrustedTextGivesNothingOrLeavesOutWhatIsMisshapen) {
    const char* nothing[] = {"", "not json", "[1,2]", "{\"open_files\": ", "\"text\""};
    for (const char* text : nothing)
        EXPECT_FALSE(lu::parse_samba_status(text)) << text;
    // Each of these opens lacks something it needs, or has it in the wrong shape.
    const char* left_out[] = {
        R"({"open_files": {"/a": {"fileid": {"devid": 1}, "opens": {"1/1": {"server_id": {"pid": "1"}, "sharemode": {"hex": "0x7"}}}}}})",
        R"({"open_files": {"/a": {"fileid": {"devid": 1, "inode": 2}, "opens": {"1/1": {"server_id": {"pid": "x1"}, "sharemode": {"hex": "0x7"}}}}}})",
        R"({"open_files": {"/a": {"fileid": {"devid": 1, "inode": 2}, "opens": {"1/1": {"server_id": {"pid": -4}, "sharemode": {"hex": "0x7"}}}}}})",
        R"({"open_files": {"/a": {"fileid": {"devid": 1, "inode": 2}, "opens": {"1/1": {"server_id": {"pid": "1"}, "sharemode": {"hex": "7"}}}}}})",
        R"({"open_files": {"/a": {"fileid": {"devid": 1, "inode": 2}, "opens": {"1/1": {"server_id": {"pid": "1"}, "sharemode": {"hex": "0x1234567890"}}}}}})",
        R"({"open_files": {"/a": {"fileid": {"devid": 1, "inode": 2}, "opens": [1]}}})",
        R"({"open_files": {"/a": {"fileid": "1:2", "opens": {}}}, "sessions": [], "tcons": 3})",
    };
    for (const char* text : left_out) {
        const auto view = lu::parse_samba_status(text);
        ASSERT_TRUE(view) << text;
        EXPECT_TRUE(view->opens.empty()) << text;
    }
}

namespace {

constexpr const char* kTestparm = R"(# Global parameters
[global]
	kernel oplocks = No
	locking = Yes
	oplocks = Yes
	posix locking = Yes
	read only = Yes
	smb2 leases = Yes
	veto oplock files = 

[data]
	path = /srv/data
	read only = No

[deep]
	path = /srv/data/accounts/
	veto oplock files = /*.tmp/*.LDB/*.laccdb/

[nolocks]
	path = /srv/nolocks
	posix locking = No

[homes]
	browseable = No
)";

} // namespace

TEST(SambaConfig, TheShareWithTheLongestPathOnAFolderBoundaryHoldsTheFile) {
    const auto config = lu::parse_testparm(kTestparm);
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/data/orders.mdb", "data"},
        {"/srv/data/accounts/orders.mdb", "deep"},
        {"/srv/data/accounts", "deep"},
        {"/srv/data/accountsold/orders.mdb", "data"},
        {"/srv/database/orders.mdb", nullptr},
        {"/srv/nolocks/a/b.mdb", "nolocks"},
        {"/home/ann/orders.mdb", nullptr},
    };
    for (const auto& [path, share] : cases) {
        const lu::SambaShare* found = lu::share_holding(config, path);
        EXPECT_EQ(found ? found->name : std::string("(none)"), share ? share : "(none)") << path;
    }
    const lu::SambaShare& data = *lu::share_holding(config, "/srv/data/x");
    EXPECT_EQ(config.value(data, "read only"), "No");
    EXPECT_EQ(config.value(data, "posix locking"), "Yes");
    EXPECT_EQ(config.value(data, "no such thing", "dflt"), "dflt");
}

TEST(SambaConfig, NameListsMatchWildcardsIgnoringCase) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/*.ldb/*.laccdb/", "orders.ldb", true},
        {"/*.ldb/*.laccdb/", "ORDERS.LACCDB", true},
        {"/*.ldb/*.laccdb/", "orders.mdb", false},
        {"/*.ldb/*.laccdb/", "orders.ldb.bak", false},
        {"/orders.ldb/", "orders.ldb", true},
        {"/orders.ldb/", "stock.ldb", false},
        {"/*.l?b/", "a.ldb", true},
        {"/*/", "anything", true},
        {"", "orders.ldb", false},
        {"//", "orders.ldb", false},
    };
    for (const auto& [list, name, matches] : cases)
        EXPECT_EQ(lu::in_name_list(list, name), matches) << list << " " << name;
}

TEST(SambaCheck, ShareSettingsGiveOneFindingEach) {
    const auto config = lu::parse_testparm(kTestparm);
    struct Case {
        const char* share;
        const char* lock_file;
        std::vector<lu::Severity> severities;
        const char* says; // in the last finding
    };
    using S = lu::Severity;
    const Case cases[] = {
        {"data", "orders.ldb", {S::Ok, S::Warning}, "add to the share: veto oplock files = /*.ldb/*.laccdb/"},
        {"deep", "orders.ldb", {S::Ok, S::Ok}, "grants no oplock or lease on orders.ldb"},
        {"deep", "orders.laccdb", {S::Ok, S::Ok}, "grants no oplock or lease"},
        {"nolocks", "x.ldb", {S::Error, S::Warning}, "oplocks and leases on lock files"},
    };
    for (const Case& c : cases) {
        const lu::SambaShare* share = nullptr;
        for (const auto& s : config.shares)
            if (s.name == c.share)
                share = &s;
        ASSERT_TRUE(share);
        const auto findings = lu::check_share_settings(config, *share, c.lock_file);
        std::vector<S> severities;
        for (const auto& f : findings)
            severities.push_back(f.severity);
        EXPECT_EQ(severities, c.severities) << c.share;
        ASSERT_FALSE(findings.empty());
        EXPECT_NE(findings.back().text.find(c.says), std::string::npos) << findings.back().text;
    }
    EXPECT_EQ(lu::veto_line("/*.tmp/"), "veto oplock files = /*.tmp/*.ldb/*.laccdb/");
    EXPECT_EQ(lu::veto_line("/*.LDB/"), "veto oplock files = /*.LDB/*.laccdb/");
    EXPECT_EQ(lu::finding_line({S::Error, "x"}), "error: x");
    EXPECT_EQ(lu::worst({{S::Ok, ""}, {S::Warning, ""}, {S::Ok, ""}}), S::Warning);
}
