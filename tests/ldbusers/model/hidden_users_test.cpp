// Who is in a database: the one value of every answer (who_is_in.h), and the
// opens it rests on matched to the right file (by device and inode, never
// the inode alone), with Samba's view read within its bound. Linux; the
// parts with other processes' files as root.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ldbusers/model/host_names.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/modes/watch.h"
#include "ldbusers/model/who_is_in.h"
#include "tests/ldbusers/system.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/watch_process.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

lf::UserRow row(int record, const char* computer, bool connected) {
    lf::UserRow r;
    r.record = record;
    r.computer = computer;
    r.login = "Admin";
    r.connected = connected;
    return r;
}

// What a look saw of the lock file and the database: `opens` Samba
// clients with the lock file open, each by a session of its own (smbd
// process 100, 101, ...) on the machine `openers` names; the sessions of
// `holders` hold user locks in Samba's table; `readers` processes of this
// machine have it open holding none; the database open by a Samba client
// sharing nothing when `exclusive`, its share mode not known when nothing.
std::optional<lu::OpenHandles> seen(std::optional<int> opens, std::vector<std::string> openers = {},
                                    std::vector<std::string> holders = {},
                                    std::optional<bool> exclusive = false, int readers = 0) {
    if (!opens)
        return std::nullopt;
    lu::OpenHandles h;
    for (int n = 0; n < *opens; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const std::string who = at < openers.size() ? openers[at] : "";
        h.lock_file.samba_opens.push_back({100 + n, who, false});
        if (std::find(holders.begin(), holders.end(), who) != holders.end() && !who.empty())
            h.samba_locks.push_back({0, who, 100 + n});
    }
    h.lock_file.count = *opens + readers;
    h.lock_file.local = h.lock_file.readers = readers;
    if (exclusive.value_or(false)) {
        h.database.count = 1;
        h.database.exclusive = true;
        h.database.samba_opens.push_back({99, "192.0.2.5", true});
    } else if (!exclusive) {
        h.database.count = h.database.local = 1;
    }
    return h;
}

lu::User by_open(std::string address, std::string host = {}, int record = 0,
                 std::string computer = {}) {
    lu::User u;
    u.known_by = address.empty() ? lu::KnownBy::Open : lu::KnownBy::SambaOpen;
    u.address = std::move(address);
    u.host = std::move(host);
    u.record = record;
    u.computer = std::move(computer);
    u.login = record > 0 ? "Admin" : "";
    return u;
}

} // namespace

TEST(WhoIsIn, HeldLocksClientsNoLockExplainsAndAnExclusiveOpen) {
    const std::vector<lf::UserRow> rows = {row(1, "PC-1", true), row(2, "WAREHOUSE-2", false),
                                           row(3, "PC-3", false)};
    const std::vector<lf::UserRow> nobody = {row(1, "PC-1", false), row(2, "WAREHOUSE-2", false)};
    // 192.0.2.7 is warehouse-2.branch.test; 192.0.2.8 has no name.
    const lu::HostNameOf hosts = [](const std::string& a) -> std::optional<std::string> {
        if (a == "192.0.2.7")
            return "Warehouse-2.branch.test";
        return std::nullopt;
    };
    struct Case {
        const char* what;
        std::vector<lf::UserRow> rows;
        std::optional<lu::OpenHandles> handles;
        int count;
        std::vector<lu::User> open_users;
        int readers = 0;
    };
    const Case cases[] = {
        {"a held lock, its open", rows, seen(1, {"192.0.2.9"}, {"192.0.2.9"}), 1, {}},
        {"opens not known: the locks alone", rows, seen(std::nullopt), 1, {}},
        {"nobody, nothing open", nobody, seen(0), 0, {}},
        // A process of this machine that holds no user lock is a reader.
        {"a lock file open by a reader, no Samba", nobody, seen(0, {}, {}, false, 1), 0, {}, 1},
        {"a leased client beside a locking one", rows,
         seen(2, {"192.0.2.9", "192.0.2.8"}, {"192.0.2.9"}), 2, {by_open("192.0.2.8")}},
        {"the leased client's name is a record's computer, in another case", rows,
         seen(2, {"192.0.2.7", "192.0.2.9"}, {"192.0.2.9"}), 2,
         {by_open("192.0.2.7", "Warehouse-2.branch.test", 2, "WAREHOUSE-2")}},
        {"Samba names the client, no address", nobody, seen(1, {"warehouse-2"}), 1,
         {by_open("warehouse-2", "warehouse-2", 2, "WAREHOUSE-2")}},
        {"a name that is no record's", nobody, seen(1, {"frontdesk"}), 1,
         {by_open("frontdesk", "frontdesk")}},
        {"an exclusive open, nobody else", nobody, seen(0, {}, {}, true), 1,
         {[] { auto u = by_open("192.0.2.5"); u.exclusive = true; return u; }()}},
        {"an exclusive open with a lock held is that user", rows, seen(1, {"192.0.2.9"}, {"192.0.2.9"}, true), 1, {}},
        {"fewer opens than locks", rows, seen(0), 1, {}},
    };
    for (const Case& c : cases) {
        const lu::WhoIsIn w = lu::who_is_in(c.rows, true, c.handles, {}, std::nullopt, hosts);
        EXPECT_EQ(w.count(), c.count) << c.what;
        EXPECT_EQ(w.by_open(), c.open_users) << c.what;
        EXPECT_EQ(w.readers, c.readers) << c.what;
    }
    EXPECT_EQ(lu::user_name(by_open("192.0.2.8")), "192.0.2.8");
    EXPECT_EQ(lu::user_name(by_open("192.0.2.7", "warehouse-2", 2, "WAREHOUSE-2")),
              "WAREHOUSE-2");
}

// Samba names a file by its device and inode; a file of another file
// system with the same inode number is another file.
TEST(UsersIn, SambasOpenOfTheSameInodeOnAnotherDeviceIsAnotherFile) {
    const std::string folder = lt::scratch_folder("users_in_device");
    const std::string db = lt::in_folder(folder, "orders.mdb");
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    lu::SambaView view;
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    view.opens.push_back({device + 1, inode, "/elsewhere/orders.mdb", 42, 0});
    view.locks.push_back({device + 1, inode, "/elsewhere/orders.mdb", 42, 0x10000001, 1});
    view.machines[42] = "192.0.2.9";
    auto h = lu::snapshot_with_samba_view(view)->of(db, db);
    if (!h)
        GTEST_SKIP() << "only root sees every process's descriptors";
    EXPECT_EQ(h->database, lu::FileOpens{});
    EXPECT_TRUE(h->samba_locks.empty());
    // The same inode on the same device is this file: Samba's open of it
    // counts, as Samba lists it, whatever smbd's descriptors.
    view.opens[0].device = device;
    view.locks[0].device = device;
    h = lu::snapshot_with_samba_view(view)->of(db, db);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database, (lu::FileOpens{1, true, {"192.0.2.9"}, {"192.0.2.9"}, {{42, "192.0.2.9", true}}}));
    EXPECT_EQ(h->samba_locks, (std::vector<lu::SambaUserLock>{{1, "192.0.2.9", 42}}));
}

namespace {

// A tmpfs mounted on a folder for the test, unmounted when it goes.
class Tmpfs {
  public:
    explicit Tmpfs(const std::string& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~Tmpfs() {
        if (mounted_)
            umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string at_;
    bool mounted_ = false;
};

} // namespace

// Two fresh tmpfs give their first files the same inode number: a process
// holding the database of one holds nothing of the other.
TEST(UsersIn, AHolderOfTheSameInodeOnAnotherFileSystemDoesNotCount) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting and seeing every process's descriptors take root";
    const std::string folder = lt::scratch_folder("users_in_tmpfs");
    Tmpfs one(folder + "/one"), other(folder + "/other");
    if (!one.mounted() || !other.mounted())
        GTEST_SKIP() << "this machine lets no tmpfs be mounted here";
    const std::string held = folder + "/one/orders.mdb", idle = folder + "/other/orders.mdb";
    for (const std::string& db : {held, idle})
        lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    struct stat a {}, b {};
    ASSERT_EQ(stat(held.c_str(), &a), 0);
    ASSERT_EQ(stat(idle.c_str(), &b), 0);
    ASSERT_NE(a.st_dev, b.st_dev);
    if (a.st_ino != b.st_ino)
        GTEST_SKIP() << "the two file systems gave different inode numbers";
    lt::Child holder(lt::holder_program(), {"alone", held});
    std::string line;
    ASSERT_TRUE(holder.next_line(line) && line == "ready");
    // One snapshot for both, as one look of a run has.
    const auto snapshot = lu::open_files_snapshot("");
    auto h = snapshot->of(held, "");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database.count, 1);
    h = snapshot->of(idle, "");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database.count, 0);
    // And as a user meets it: one in use, the other not.
    auto r = lt::run_ldbusers({"--format=json", idle});
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["in_use"], false) << r.out;
    r = lt::run_ldbusers({"--format=json", held});
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["in_use"], true) << r.out;
}

// Samba's view is asked for when an smbd process holds a file; an
// smbstatus that never answers must not keep the answer past its bound.
TEST(UsersIn, AnSmbstatusThatHangsStillGivesAnAnswerWithinTheBound) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("users_in_smbstatus");
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    {
        std::ofstream fake(bin + "/smbstatus");
        fake << "#!/bin/sh\nexec sleep 600\n";
    }
    fs::permissions(bin + "/smbstatus", fs::perms::owner_all);
    // A process named smbd holds the lock file open.
    fs::create_symlink(lt::holder_program(), bin + "/smbd");
    const std::string db = folder + "/orders.mdb", lock = folder + "/orders.ldb";
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}}));
    lt::Child smbd(bin + "/smbd", {"hold", lock, "1"});
    std::string line;
    ASSERT_TRUE(smbd.next_line(line) && line == "ready");
    const char* path = std::getenv("PATH");
    const auto r = lt::run_ldbusers({"--count", db}, "", 40000,
                                    {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    // The held lock is counted; that Samba's view could not be had is
    // said, and the count's status says it may be incomplete.
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_NE(r.err.find("smbstatus did not answer in time"), std::string::npos) << r.err;
    EXPECT_LT(r.seconds, 20.0);
}

// smbd may hold one client's open of a file by more than one descriptor
// (a second one while it answers a lease or checks the file): where
// Samba's view is read, its list of its clients' opens counts them, and
// the descriptors of other processes count beside it.
TEST(UsersIn, SambasListCountsItsOpensNotSmbdsDescriptors) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("users_in_smbd_fds");
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    fs::create_symlink(lt::holder_program(), bin + "/smbd");
    const std::string db = folder + "/orders.mdb", lock = folder + "/orders.ldb";
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}}));
    // Two descriptors of smbd's on the lock file, no lock held.
    std::vector<std::unique_ptr<lt::Child>> smbd;
    for (int n = 0; n < 2; ++n) {
        smbd.push_back(std::make_unique<lt::Child>(bin + "/smbd", std::vector<std::string>{"hold", lock}));
        std::string line;
        ASSERT_TRUE(smbd.back()->next_line(line) && line == "ready");
    }
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    lu::SambaView view;
    view.opens.push_back({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                          "/share/orders.ldb", 42, 0});
    view.machines[42] = "192.0.2.9";
    auto h = lu::snapshot_with_samba_view(view)->of(db, lock);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->lock_file.count, 1);
    EXPECT_EQ(h->lock_file.openers, std::vector<std::string>{"192.0.2.9"});
    // Another program's descriptor is an open of its own.
    lt::Holder other(lock, {});
    ASSERT_TRUE(other.ready());
    h = lu::snapshot_with_samba_view(view)->of(db, lock);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->lock_file.count, 2);
}

// Natively, a process with the lock file open and no lock held (another
// ldbusers, a backup, `cat`) is a reader, not a user: the watch tells
// nothing of it, and the user who comes after it is the first event.
TEST(WhoIsIn, TheWatchTellsNothingOfAReaderOfTheLockFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("users_in_watch");
    const std::string db = folder + "/orders.mdb", lock = folder + "/orders.ldb";
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}}));
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.1", db});
    ASSERT_TRUE(watch.started());
    lt::Holder reader(lock, {});
    ASSERT_TRUE(reader.ready());
    // A reader as a backup has one, beside it: its count is 0 in every answer.
    const std::string json = lt::run_ldbusers({"--count", "--format=json", db}).out;
    EXPECT_EQ(nlohmann::json::parse(json, nullptr, false)["users"], 0) << json;
    EXPECT_EQ(nlohmann::json::parse(json, nullptr, false)["readers"], 1) << json;
    EXPECT_EQ(lt::run_ldbusers({"--count", db}).out, "0\n");
    // Ten looks of the watch go by before the user comes.
    struct timespec pause {1, 0};
    nanosleep(&pause, nullptr);
    lt::Holder user(lock, {1});
    ASSERT_TRUE(user.ready());
    std::string line;
    ASSERT_TRUE(watch.line(line));
    EXPECT_EQ(nlohmann::json::parse(line, nullptr, false)["event"], "in-use") << line;
    ASSERT_TRUE(watch.line(line));
    auto e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(e["event"], "connected") << line;
    EXPECT_EQ(e["record"], 1) << line;
    EXPECT_FALSE(e.contains("known_by")) << line;
    EXPECT_EQ(watch.stop(), 0);
    EXPECT_EQ(watch.errors().find("no user lock is held"), std::string::npos) << watch.errors();
}

// Samba 4.17's `smbstatus --json -B`, trimmed: the byte-range locks come
// with each file's device and inode and each lock's smbd process, type
// ("R" or "W"), start and size.
TEST(UsersIn, SambasByteRangeLocksAreReadAndOnlyUserLocksAreRecords) {
    const char* text = R"({"sessions": {"1": {"server_id": {"pid": "16803"}, "remote_machine": "127.0.0.2"}},
      "open_files": {},
      "byte_range_locks": {"/srv/share/orders.ldb": {"fileid": {"devid": 65024, "inode": 10953603, "extid": 0},
        "file_name": "orders.ldb", "server_id": {"pid": "16803"},
        "locks": [{"server_id": {"pid": "16803"}, "type": "W", "flavour": "Windows", "start": 268435457, "size": 1},
                  {"server_id": {"pid": "16803"}, "type": "R", "flavour": "Windows", "start": 268435711, "size": 1},
                  {"server_id": {"pid": "16803"}, "type": "W", "flavour": "Windows", "start": 268435712, "size": 1},
                  {"server_id": {"pid": "16803"}, "type": "W", "flavour": "Windows", "start": 268435456, "size": 1},
                  {"server_id": {"pid": "16803"}, "type": "W", "flavour": "Windows", "start": 268435458, "size": 2},
                  {"server_id": {"pid": "16803"}, "type": "X", "start": 268435459, "size": 1},
                  {"server_id": {"pid": "16803"}, "type": "W", "start": "many", "size": 1}]}}})";
    const auto view = lu::parse_samba_status(text);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->locks.size(), 5u);
    EXPECT_EQ(view->locks[0], (lu::SambaLock{65024, 10953603, "/srv/share/orders.ldb", 16803, 268435457, 1}));
    EXPECT_EQ(view->locks[1], (lu::SambaLock{65024, 10953603, "/srv/share/orders.ldb", 16803, 268435711, 1}));
    struct Case {
        std::uint64_t start, size;
        std::optional<int> record;
    };
    const Case cases[] = {{0x10000001, 1, 1}, {0x100000FF, 1, 255}, {0x10000100, 1, {}},
                          {0x10000000, 1, {}}, {0x10000002, 2, {}}, {1, 1, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(lu::user_lock_slot(c.start, c.size), c.record) << c.start << "+" << c.size;
}

// The watch's events of users known by their open: one comes, one named by
// a record goes, the lines as a log's reader meets them.
TEST(UsersIn, TheWatchsEventsOfUsersKnownByTheirOpen) {
    lu::WatchState before, after;
    before["/srv/a.mdb"] = {true, {}, {by_open("192.0.2.7", "warehouse-2", 2, "WAREHOUSE-2")}};
    after["/srv/a.mdb"] = {true, {}, {by_open("192.0.2.8"), by_open("")}};
    const auto events = lu::diff(before, after);
    ASSERT_EQ(events.size(), 3u);
    const lu::TextOf text{[](std::string_view s) { return std::string(s); },
                          [](std::string_view s) { return std::string(s); }};
    const std::string lines[] = {
        R"({"time":"T","event":"disconnected","database":"/srv/a.mdb","record":2,"computer":"WAREHOUSE-2","login":"Admin","known_by":"samba-open"})",
        R"({"time":"T","event":"connected","database":"/srv/a.mdb","record":null,"computer":"192.0.2.8","login":null,"known_by":"samba-open"})",
        R"({"time":"T","event":"connected","database":"/srv/a.mdb","record":null,"computer":null,"login":null,"known_by":"open"})",
    };
    for (std::size_t n = 0; n < events.size(); ++n)
        EXPECT_EQ(lu::event_line(events[n], "T", lu::Format::Json, text, "\n"), lines[n] + "\n");
    EXPECT_EQ(lu::event_line(events[1], "T", lu::Format::Table, text, "\n"),
              "T                          connected          -  192.0.2.8        - (open)         /srv/a.mdb\n");
    // The same users at the next look: nothing to tell.
    EXPECT_TRUE(lu::diff(after, after).empty());
}

// A hidden client on an IPv6 address (Samba names it "::1") is named from
// the hosts file as one on IPv4 is: its record where a record's computer is
// its host name. In a mount namespace of the test's own, whose /etc/hosts
// names ::1 warehouse-2; the machine's own stays as it is.
TEST(WhoIsIn, AHiddenClientOnIPv6IsNamedByItsHostName) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a mount namespace of its own takes root";
    const std::string folder = lt::scratch_folder("users_in_ipv6");
    const std::string hosts = folder + "/hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n::1 warehouse-2.branch.test warehouse-2\n";
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
            _exit(3);
        lu::OpenHandles h;
        h.lock_file.count = 1;
        h.lock_file.samba_opens = {{7, "::1", false}};
        const auto who = lu::who_is_in({row(1, "PC-1", false), row(2, "WAREHOUSE-2", false)}, true, h,
                                       {}, std::nullopt, lu::host_name_of);
        const std::string said = who.users.size() == 1
                                     ? std::to_string(who.users[0].record) + " " + who.users[0].host
                                     : "no user";
        const bool written = write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 4);
    }
    close(answer[1]);
    char buffer[256] = {};
    const ssize_t n = read(answer[0], buffer, sizeof buffer - 1);
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              "2 warehouse-2.branch.test");
}

// Samba 4.17 lists a lock file deleted while a client holds it and the new
// one made in its place under one name, with one device and inode (the
// last file's): both opens and both locks are kept, each with its smbd
// process and the path, for the snapshot to tell which file each is of.
TEST(UsersIn, SambasTwoFilesOfOneNameKeepEveryOpenAndLock) {
    const char* text = R"({"sessions": {"1": {"server_id": {"pid": "7974"}, "remote_machine": "127.0.0.1"},
                                         "2": {"server_id": {"pid": "7975"}, "remote_machine": "127.0.0.2"}},
      "open_files": {"/srv/share/x.ldb": {"fileid": {"devid": 65024, "inode": 11386951, "extid": 0},
        "opens": {"7974/3": {"server_id": {"pid": "7974"}, "sharemode": {"hex": "0x00000007"}},
                  "7975/3": {"server_id": {"pid": "7975"}, "sharemode": {"hex": "0x00000007"}}}}},
      "byte_range_locks": {"/srv/share/x.ldb": {"fileid": {"devid": 65024, "inode": 11386951, "extid": 0},
        "locks": [{"server_id": {"pid": "7974"}, "type": "W", "start": 268435457, "size": 1},
                  {"server_id": {"pid": "7975"}, "type": "W", "start": 268435457, "size": 1}]}}})";
    const auto view = lu::parse_samba_status(text);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->opens, (std::vector<lu::SambaOpen>{{65024, 11386951, "/srv/share/x.ldb", 7974, 7},
                                                        {65024, 11386951, "/srv/share/x.ldb", 7975, 7}}));
    EXPECT_EQ(view->locks, (std::vector<lu::SambaLock>{{65024, 11386951, "/srv/share/x.ldb", 7974, 268435457, 1},
                                                        {65024, 11386951, "/srv/share/x.ldb", 7975, 268435457, 1}}));
}
