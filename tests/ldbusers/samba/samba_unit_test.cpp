// The platform-free readers of Samba's output and the rules of --check, on
// text shaped as Debian's samba 4.17 prints it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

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

// The expected opens follow open_files order, lock file first. Each matches the fileid's devid and
// inode, the open_files key, the server_id pid, and the sharemode hex as a number: "0x00000007"
// gives 7 and "0x00000000" gives 0.
TEST(SambaStatus, ReadsEachOpenWithItsShareModeAndMachine) {
    const auto view = lu::parse_samba_status(kStatus);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->opens.size(), 2u);
    const lu::SambaOpen lease{65024, 10953398, "/srv/data/orders.ldb", 22598, 7};
    const lu::SambaOpen alone{65024, 10953400, "/srv/data/orders.mdb", 22598, 0};
    EXPECT_EQ(view->opens[0], lease);
    EXPECT_EQ(view->opens[1], alone);
    // shares_reading is true for share mode 7 and false for 0, so the database's open, which has
    // no share flags, is the one judged not to share reading.
    EXPECT_TRUE(lu::shares_reading(lease));
    EXPECT_FALSE(lu::shares_reading(alone));
    // The machine name is looked up through the session whose server_id pid, 22598, is the open's
    // pid.
    EXPECT_EQ(view->machines.at(22598), "ACCOUNTS-PC");
}

TEST(SambaStatus, UntrustedTextGivesNothingOrLeavesOutWhatIsMisshapen) {
    // Empty text, text that is not JSON, a top-level array, JSON cut off mid-object, and a bare
    // string all give no result at all.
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
    // The text is still an object, so the parse succeeds; only the misshapen open is dropped,
    // leaving the list empty.
    for (const char* text : left_out) {
        const auto view = lu::parse_samba_status(text);
        ASSERT_TRUE(view) << text;
        EXPECT_TRUE(view->opens.empty()) << text;
    }
}

namespace {

// Globals as testparm prints them, then shares: [deep] lies inside [data]'s folder and is written
// with a trailing slash, and [homes] has no path.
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
    // The longest matching folder wins, so accounts/orders.mdb goes to [deep]. "accountsold" and
    // "/srv/database" only share leading characters, not a folder boundary, and a share's own
    // folder counts as held; a path-less [homes] holds nothing.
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
    // value looks in the share first and then in [global]: "read only" comes from the share's No
    // over the global Yes, and "posix locking" from [global]; the third argument is returned when
    // neither has the key.
    const lu::SambaShare& data = *lu::share_holding(config, "/srv/data/x");
    EXPECT_EQ(config.value(data, "read only"), "No");
    EXPECT_EQ(config.value(data, "posix locking"), "Yes");
    EXPECT_EQ(config.value(data, "no such thing", "dflt"), "dflt");
}

TEST(SambaConfig, NameListsMatchWildcardsIgnoringCase) {
    // Lists are slash-separated names with * and ? wildcards, matched against the whole name and
    // ignoring case, so "orders.ldb.bak" fails "*.ldb"; an empty list and "//", which holds only
    // empty entries, match nothing.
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
    // The posix-locking finding comes first and the oplock finding last. [data] inherits an empty
    // veto list with oplocks on, hence the warning; [deep]'s "*.LDB" covers orders.ldb because
    // case is ignored; [nolocks] has posix locking = No, hence the error.
    const Case cases[] = {
        {"data", "orders.ldb", {S::Ok, S::Warning}, "add to the share: veto oplock files = /*.ldb/*.laccdb/"},
        {"deep", "orders.ldb", {S::Ok, S::Ok}, "grants no oplock or lease on orders.ldb"},
        {"deep", "orders.laccdb", {S::Ok, S::Ok}, "grants no oplock or lease"},
        {"nolocks", "x.ldb", {S::Error, S::Warning}, "oplocks and leases on lock files"},
    };
    for (const Case& c : cases) {
        // The loop keeps the last share with that name; the ASSERT stops the case when none
        // matches, before the dereference below.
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
        // Checked before findings.back(), which would be undefined on an empty vector.
        ASSERT_FALSE(findings.empty());
        EXPECT_NE(findings.back().text.find(c.says), std::string::npos) << findings.back().text;
    }
    EXPECT_EQ(lu::veto_line("/*.tmp/"), "veto oplock files = /*.tmp/*.ldb/*.laccdb/");
    EXPECT_EQ(lu::veto_line("/*.LDB/"), "veto oplock files = /*.LDB/*.laccdb/");
    EXPECT_EQ(lu::finding_line({S::Error, "x"}), "error: x");
    // worst returns the highest severity in the list: Warning over two Oks.
    EXPECT_EQ(lu::worst({{S::Ok, ""}, {S::Warning, ""}, {S::Ok, ""}}), S::Warning);
}

namespace {

// Several shares over /srv/db, as testparm prints them: the vetoing one
// first, then one that grants leases, one through a link, one whose path
// names itself (%S) or doubles a slash, and ones that serve nothing that
// can be known (available = no, a folder by the client).
constexpr const char* kShares = R"(# Global parameters
[global]
	case sensitive = Auto
	fake oplocks = No
	oplocks = Yes
	read only = Yes
	veto oplock files = 
	write list = 

[vetoed]
	path = /srv/db
	read only = No
	veto oplock files = /*.ldb/*.laccdb/

[leased]
	path = /srv/db
	read only = No

[linked]
	path = /srv/link-to-db/
	read only = No

[db]
	path = /srv/%S
	read only = No

[doubled]
	path = /srv//db
	read only = No

[gone]
	available = No
	path = /srv/db

[per_user]
	path = /srv/%U
	read only = No

[elsewhere]
	path = /srv/dbx

[homes]
	path = /srv//home/%S/
)";

// Throws instead of returning null, so a misspelt name fails the test with the name in the
// message.
const lu::SambaShare& share_named(const lu::SambaConfig& config, const std::string& name) {
    for (const lu::SambaShare& s : config.shares)
        if (s.name == name)
            return s;
    throw std::runtime_error("no share " + name);
}

} // namespace

// Every share that serves a folder is found, in the configuration's order,
// its folder resolved as smbd does: %S, doubled slashes, links (here by a
// table standing in for the file system).
TEST(SambaConfig, EveryShareServingAFolderIsFoundWithItsFolderResolved) {
    const auto config = lu::parse_testparm(kShares);
    // Stands in for resolving links on disk: the link maps to /srv/db, "/srv/missing" resolves to
    // "", and every other folder stays as it is.
    const lu::ResolveFolder resolve = [](const std::string& folder) -> std::string {
        if (folder == "/srv/link-to-db")
            return "/srv/db";
        return folder == "/srv/missing" ? "" : folder;
    };
    std::vector<std::string> names;
    for (const lu::SambaShare* s : lu::shares_serving(config, "/srv/db/orders.mdb", resolve))
        names.push_back(s->name);
    // Configuration order is kept. [db]'s %S becomes its own name and [doubled]'s "//" collapses,
    // so both serve /srv/db. [gone] is unavailable, [per_user] depends on the client, and [homes]'
    // %S never means "homes".
    EXPECT_EQ(names, (std::vector<std::string>{"vetoed", "leased", "linked", "db", "doubled"}));
    names.clear();
    // Unresolved, the link serves its own name alone.
    for (const lu::SambaShare* s : lu::shares_serving(config, "/srv/db/orders.mdb"))
        names.push_back(s->name);
    // Without a resolver, /srv/link-to-db is compared as written and does not contain the file.
    EXPECT_EQ(names, (std::vector<std::string>{"vetoed", "leased", "db", "doubled"}));
    // [elsewhere]'s /srv/dbx is only a leading part of "/srv/dbxy", not a folder of it.
    EXPECT_TRUE(lu::shares_serving(config, "/srv/dbxy/orders.mdb", resolve).empty());
    // share_folder drops a trailing slash, gives "" for an unavailable share, and leaves a
    // client-dependent %U as written.
    const std::pair<const char*, const char*> folders[] = {
        {"db", "/srv/db"},         {"doubled", "/srv/db"}, {"linked", "/srv/link-to-db"},
        {"gone", ""},              {"per_user", "/srv/%U"},
    };
    for (const auto& [share, folder] : folders)
        EXPECT_EQ(lu::share_folder(config, share_named(config, share)), folder) << share;
    // %U and %m name the client's user or machine; a bare % at the end does not.
    EXPECT_TRUE(lu::depends_on_client("/srv/%U"));
    EXPECT_TRUE(lu::depends_on_client("/home/%m/x"));
    EXPECT_FALSE(lu::depends_on_client("/srv/100%"));
    EXPECT_FALSE(lu::depends_on_client("/srv/db"));
    EXPECT_EQ(lu::share_holding(config, "/srv/dbx/a.mdb", resolve)->name, "elsewhere");
    // [homes] serves each user's folder under the user's name: %S is the
    // user's, never "homes".
    const lu::SambaShare* homes = lu::homes_share(config);
    ASSERT_TRUE(homes);
    // For [homes], the doubled slash and the trailing slash are removed but %S is kept, to be
    // filled in per user.
    EXPECT_EQ(lu::share_folder(config, *homes), "/srv/home/%S");
    EXPECT_TRUE(lu::shares_serving(config, "/srv/home/homes/a.mdb", resolve).empty());
    // homes_folder puts the user's name in place of %S.
    EXPECT_EQ(lu::homes_folder(config, *homes, "ann", "/home/ann"), "/srv/home/ann");
    // A [homes] with no path serves the given home folder, normalised: "/home//ann/" gives
    // "/home/ann".
    const auto own_home = lu::parse_testparm("[homes]\n\tread only = No\n");
    EXPECT_EQ(lu::homes_folder(own_home, own_home.shares.at(0), "ann", "/home//ann/"), "/home/ann");
    // %m depends on the client's machine, so no single folder can be named and the result is "".
    const auto per_machine = lu::parse_testparm("[homes]\n\tpath = /srv/%m/%S\n");
    EXPECT_EQ(lu::homes_folder(per_machine, per_machine.shares.at(0), "ann", "/home/ann"), "");
    EXPECT_FALSE(lu::homes_share(lu::parse_testparm("[homes]\n\tavailable = No\n")));
}

// smbd grants what fake oplocks promise whatever else is set, and matches
// veto oplock files in the share's letter case.
TEST(SambaCheck, OplocksAreJudgedAsSmbdGrantsThem) {
    using S = lu::Severity;
    struct Case {
        const char* settings;
        const char* lock_file;
        S severity; // of the oplock finding, the last
        const char* says;
    };
    const Case cases[] = {
        {"\tfake oplocks = Yes\n\tveto oplock files = /*.ldb/\n", "orders.ldb", S::Warning,
         "has fake oplocks = yes: Samba tells every client that asks that it holds an oplock, "
         "several clients at once and whatever veto oplock files says: a client may keep its user "
         "lock on its own machine, unseen here and by the others; set in the share: fake oplocks = "
         "no"},
        {"\tfake oplocks = Yes\n\toplocks = No\n", "orders.ldb", S::Warning,
         "set in the share: fake oplocks = no"},
        {"\tfake oplocks = Yes\n", "orders.ldb", S::Warning,
         "set in the share: fake oplocks = no, and add: veto oplock files = /*.ldb/*.laccdb/"},
        {"\tcase sensitive = Yes\n\tveto oplock files = /*.LDB/\n", "orders.ldb", S::Warning,
         "grants oplocks and leases on lock files: a client alone in a database may keep its user "
         "lock on its own machine, unseen here; add to the share: veto oplock files = "
         "/*.LDB/*.ldb/*.laccdb/"},
        {"\tcase sensitive = Yes\n\tveto oplock files = /*.ldb/\n", "orders.ldb", S::Ok,
         "grants no oplock or lease on orders.ldb"},
        {"\tcase sensitive = Auto\n\tveto oplock files = /*.LDB/\n", "orders.ldb", S::Ok,
         "grants no oplock or lease on orders.ldb"},
        {"\tveto oplock files = /*.LDB/\n", "Orders.LDB", S::Ok, "grants no oplock or lease"},
        {"\toplocks = No\n", "orders.ldb", S::Ok, "grants no oplock or lease on orders.ldb"},
    };
    for (const Case& c : cases) {
        // [global] turns fake oplocks off, so only a case's own line turns it on; shares.at(0) is
        // [data], the only share.
        const auto config =
            lu::parse_testparm(std::string("[global]\n\tfake oplocks = No\n[data]\n\tpath = /srv/data\n") +
                               c.settings);
        const auto findings = lu::check_share_settings(config, config.shares.at(0), c.lock_file);
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings.back().severity, c.severity) << c.settings;
        EXPECT_NE(findings.back().text.find(c.says), std::string::npos) << findings.back().text;
        // A case that warns must not also carry a finding claiming that no oplock is granted.
        if (c.severity != S::Ok)
            for (const auto& f : findings)
                EXPECT_EQ(f.text.find("grants no oplock"), std::string::npos) << f.text;
    }
    // Passing true matches case-sensitively, so "*.LDB" no longer covers .ldb and *.ldb is added
    // as well.
    EXPECT_EQ(lu::veto_line("/*.LDB/", true), "veto oplock files = /*.LDB/*.ldb/*.laccdb/");
    EXPECT_TRUE(lu::in_name_list("/*.LDB/", "orders.ldb"));
    EXPECT_FALSE(lu::in_name_list("/*.LDB/", "orders.ldb", true));
    EXPECT_TRUE(lu::in_name_list("/*.LDB/", "orders.LDB", true));
}

// Who may make the lock file through a share: read only, overridden by the
// write list; a read list on a writable share.
TEST(SambaCheck, WhoMayMakeTheLockFileIsWhomSmbdLetsWrite) {
    struct Case {
        const char* settings;
        bool anyone_writes;
        std::vector<std::string> writers;
        const char* says; // "" for no finding
    };
    // Read only with no write list: nobody writes. A write list lets its plain names write, while
    // its groups (@...) are named only in the text. force user makes that one account the writer.
    // Quoted entries keep their spaces. A read list takes its members off a writable share unless
    // they are also in the write list.
    const Case cases[] = {
        {"\tread only = Yes\n", false, {},
         "share [data] is read only: its users cannot make the lock file, so each can only open "
         "the database alone"},
        {"\tread only = Yes\n\twrite list = ann @staff\n", true, {"ann"},
         "share [data] is read only but for its write list (ann, @staff): only they can make the "
         "lock file; any other of its users can only open the database alone"},
        {"\tread only = Yes\n\twrite list = @staff\n\tforce user = files\n", true, {"files"},
         "is read only but for its write list (@staff)"},
        {"\tread only = No\n\tvalid users = ann, bob\n", true, {"ann", "bob"}, ""},
        {"\tread only = Yes\n\twrite list = \"@domain users\" \"ann b\"\n", true, {"ann b"},
         "is read only but for its write list (@domain users, ann b)"},
        {"\tread only = No\n\tread list = bob carl\n\twrite list = carl\n", true, {},
         "share [data]'s read list (bob) cannot make the lock file: each of them can only open "
         "the database alone"},
    };
    for (const Case& c : cases) {
        // [global] says read only = Yes, so only a case's own line can make [data] writable.
        const auto config =
            lu::parse_testparm(std::string("[global]\n\tread only = Yes\n[data]\n\tpath = /srv/data\n") +
                               c.settings);
        const lu::ShareAccess access = lu::share_access(config, config.shares.at(0));
        EXPECT_EQ(access.anyone_writes, c.anyone_writes) << c.settings;
        EXPECT_EQ(access.writers, c.writers) << c.settings;
        // An empty `says` expects no finding; otherwise exactly one finding, a warning.
        if (*c.says == '\0') {
            EXPECT_TRUE(access.findings.empty()) << c.settings;
        } else {
            ASSERT_EQ(access.findings.size(), 1u) << c.settings;
            EXPECT_EQ(access.findings[0].severity, lu::Severity::Warning);
            EXPECT_NE(access.findings[0].text.find(c.says), std::string::npos)
                << access.findings[0].text;
        }
    }
}

// A lock file read under other letters than its database's: only a
// case-sensitive share's clients lock another file.
TEST(SambaCheck, ALockFileInOtherLettersIsAnotherFileOnlyOnACaseSensitiveShare) {
    // Only with case sensitive = Yes, and a lock file of the same stem in other letters, is there
    // a finding; the expected name keeps the database's stem and a lower-case extension:
    // "Sales.accdb" gives "Sales.laccdb". A different stem or a non-lock extension gives none.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"Yes", "Inventory.mdb", "INVENTORY.ldb", "Inventory.ldb"},
        {"Yes", "Sales.accdb", "sales.LACCDB", "Sales.laccdb"},
        {"Yes", "Inventory.mdb", "Inventory.ldb", nullptr},
        {"Yes", "Inventory.mdb", "Other.ldb", nullptr},
        {"Yes", "Inventory.mdb", "INVENTORY.mdb", nullptr},
        {"Auto", "Inventory.mdb", "INVENTORY.ldb", nullptr},
        {"No", "Inventory.mdb", "INVENTORY.ldb", nullptr},
    };
    for (const auto& [sensitive, database, found, expected] : cases) {
        const auto config = lu::parse_testparm(std::string("[data]\n\tpath = /srv/data\n\tcase sensitive = ") +
                                               sensitive + "\n");
        const auto f = lu::check_lock_file_case(config, config.shares.at(0), database, found);
        // check_lock_file_case gives an empty optional when the letters cannot lead clients to
        // another file.
        ASSERT_EQ(f.has_value(), expected != nullptr) << sensitive << " " << found;
        if (f)
            EXPECT_EQ(f->text, std::string("share [data] has case sensitive = yes: its clients make "
                                           "and lock '") +
                                   expected + "', not '" + found + "', which is read as the lock file");
    }
}
