// An smbd started with a configuration of its own (`smbd -s FILE`, as NAS
// systems and second instances run it) and ldbusers given none: Samba's
// view is read with the configuration that smbd's command line names, so
// that a lone leased client and an exclusive open are seen; and where the
// view cannot be had, or is another server's, smbd's own descriptors count
// and the answer says what it could not see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;

namespace {

// orders.mdb with its lock file of two records, and alone.mdb with none.
void make_database(const lt::SambaServer& server) {
    lt::write_database(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4),
                       {{"PC-1", "Admin"}, {"PC-2", "Admin"}});
    lt::write_file(server.file("alone.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
}

nlohmann::json json_of(const lt::Result& r) {
    return nlohmann::json::parse(r.out, nullptr, false);
}

} // namespace

TEST(SambaOwnConfig, AnSmbdStartedWithItsOwnConfigurationIsAskedWithIt) {
    SKIP_WITHOUT_SAMBA();
    for (const char* flag : {"-s", "--configfile"}) {
        SCOPED_TRACE(flag);
        lt::SambaServer server(std::string("own_config") + (flag[1] == 's' ? "_s" : "_long"), "", "",
                               true, flag);
        ASSERT_EQ(server.failure(), "");
        make_database(server);
        lt::SmbClient client(server);
        ASSERT_TRUE(client.ready());
        const std::string db = server.file("orders.mdb"), alone = server.file("alone.mdb");

        // A lone client under a lease: its lock stays on its machine.
        ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
        auto r = lt::run_ldbusers({"--count", db});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "1\n");
        r = lt::run_ldbusers({"--count", "--format=json", db});
        auto j = json_of(r);
        EXPECT_EQ(j["users"], 1) << r.out;
        EXPECT_EQ(j["in_use"], true) << r.out;
        EXPECT_EQ(j["opens"], 1) << r.out;
        EXPECT_EQ(j["clients"], nlohmann::json::array({"127.0.0.1"})) << r.out;
        EXPECT_FALSE(j.contains("unseen")) << r.out;
        r = lt::run_ldbusers({"--wait-empty", "--timeout=0.6", "--interval=0.2", db});
        EXPECT_EQ(r.code, 3) << r.err;
        ASSERT_EQ(client.ask("close l"), "closed l");

        // A database kept to itself over SMB makes no lock file.
        ASSERT_EQ(client.ask("open x alone.mdb rw - none"), "opened x none");
        r = lt::run_ldbusers({"--format=json", alone});
        j = json_of(r);
        EXPECT_EQ(j["in_use"], true) << r.out;
        EXPECT_EQ(j["exclusive"], true) << r.out;
        EXPECT_EQ(j["users"], 1) << r.out;
        r = lt::run_ldbusers({"--wait-empty", "--timeout=0.6", "--interval=0.2", alone});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("an exclusive open of the database (127.0.0.1)"), std::string::npos)
            << r.err;
        ASSERT_EQ(client.ask("close x"), "closed x");
    }
}

// Where Samba's view of the smbd that holds the files cannot be had, the
// descriptors of smbd count (one user for the lone leased client) and the
// answer names its blind spot: json's "unseen", a line on standard error,
// and --count's own exit status.
TEST(SambaOwnConfig, WithoutSambasViewSmbdsDescriptorsCountAndTheBlindSpotIsSaid) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("own_config_blind", "", "", true, "-s");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    // Another configuration, of a server that does not run: its smbstatus
    // answers for that one, listing none of this server's opens.
    lt::SambaServer other("own_config_other", "", "", false);
    const std::string bin = fs::path(server.config()).parent_path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/smbstatus") << "#!/bin/sh\necho 'Unable to initialize messaging context' >&2\nexit 1\n";
    fs::permissions(bin + "/smbstatus", fs::perms::owner_all);
    const std::string empty = fs::path(server.config()).parent_path() / "empty";
    fs::create_directories(empty);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    const std::string db = server.file("orders.mdb");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> env;
        const char* reason; // json's "unseen"
        const char* says;   // on standard error
    };
    const Case cases[] = {
        {"another server's configuration", {"--samba-config=" + other.config()}, {},
         "smbstatus-other-server", "smbstatus answered for another server"},
        {"smbstatus failing", {}, {"PATH=" + bin}, "smbstatus-failed", "smbstatus failed"},
        {"smbstatus missing", {}, {"PATH=" + empty}, "smbstatus-missing",
         "smbstatus is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--count", "--format=json", db});
        auto r = lt::run_ldbusers(args, "", 60000, c.env);
        EXPECT_EQ(r.code, 8) << r.err;
        const auto j = json_of(r);
        EXPECT_EQ(j["users"], 1) << r.out;
        EXPECT_EQ(j["in_use"], true) << r.out;
        EXPECT_EQ(j["unseen"], nlohmann::json::array({c.reason})) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        args = c.options;
        args.insert(args.end(), {"--count", db});
        r = lt::run_ldbusers(args, "", 60000, c.env);
        EXPECT_EQ(r.out, "1\n");
        EXPECT_EQ(r.code, 8) << r.err;
    }
}
