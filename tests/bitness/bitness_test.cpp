// A 32-bit client and a 64-bit one share a database: the fixture tool of the
// other Windows build holds the sample's user locks from its own process,
// and this build's msldbusr.dll must see exactly those as connected, and see
// one go when its user leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/msldbusr/support.h"
#include "tests/support/win_driver.h"

namespace {

namespace qt = quillmor::testing;
using quillmor::test::FixtureProcess;
using quillmor::test::Library;
using quillmor::test::ResultArray;

constexpr int kConnected = 2;
constexpr int kCountOnly = 8;
constexpr int kBits = sizeof(void*) * 8;

TEST(AcrossBitness, TheLibrarySeesUserLocksHeldByTheOtherBuildsProcess) {
    const std::string other = qt::WinePath(QUILLMOR_OTHER_LDBFIXTURE);
    if (!qt::PathExists(other))
        GTEST_SKIP() << "the " QUILLMOR_OTHER_BUILD " tree is not built (scripts/build.sh "
                     << QUILLMOR_OTHER_BUILD << "): no " << other;
    if (const char* why = std::getenv("QUILLMOR_NO_32BIT"); why && kBits == 64)
        GTEST_SKIP() << "this machine runs no 32-bit programs, so no i686 fixture tool: " << why;
    Library library;
    ASSERT_TRUE(library.loaded());

    const std::string database = quillmor::test::scratch_folder("shared") + "\\orders.mdb";
    FixtureProcess fixture(other, "sample \"" + database + "\"");
    ASSERT_TRUE(fixture.started()) << other;
    std::string line;
    ASSERT_TRUE(fixture.next_line(line, 20000) && line == "ready") << line;

    SCOPED_TRACE(std::to_string(kBits) + "-bit library, " QUILLMOR_OTHER_BUILD " fixture tool");
    {
        ResultArray users;
        ASSERT_EQ(library(users.address(), database.c_str(), kConnected), 2);
        EXPECT_EQ(users.names(), (std::vector<std::string>{"ACCOUNTS-PC", "WAREHOUSE-2"}));
        EXPECT_EQ(library(users.address(), database.c_str(), kCountOnly), 2);
    }

    ASSERT_TRUE(fixture.command("release 1", "released 1"));
    ResultArray users;
    ASSERT_EQ(library(users.address(), database.c_str(), kConnected), 1);
    EXPECT_EQ(users.names(), std::vector<std::string>{"WAREHOUSE-2"});
    EXPECT_EQ(fixture.stop(), 0);
}

#if defined(__i386__)
// The 32-bit program calls the export as stdcall: the callee takes its 12
// bytes of arguments off the stack. An export of another convention (cdecl
// leaves them) returns the right answer and leaves the caller's stack 12
// bytes off, which a caller with a frame pointer survives unseen. Called
// here with the stack pointer read on both sides of the call.
struct StdcallOutcome {
    std::int32_t result;
    long left_on_stack; // bytes; 0 when the callee cleaned up as stdcall does
};

StdcallOutcome CallAsStdcall(FARPROC fn, SAFEARRAY** users, const char* database, std::int32_t option) {
    std::int32_t result = option;
    void* u = users;
    const void* d = database;
    unsigned long before = 0, after = 0;
    asm volatile("movl %%esp, %%esi\n\t"
                 "pushl %%eax\n\t"
                 "pushl %%edx\n\t"
                 "pushl %%ecx\n\t"
                 "call *%%ebx\n\t"
                 "movl %%esp, %%edi\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "+a"(result), "+c"(u), "+d"(d), "=&S"(before), "=&D"(after)
                 : "b"(fn)
                 : "memory", "cc");
    return {result, static_cast<long>(before) - static_cast<long>(after)};
}

TEST(ThirtyTwoBitExport, TakesItsArgumentsOffTheStackAsStdcall) {
    const std::string path = quillmor::test::program_folder() + "msldbusr.dll";
    const HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    const FARPROC fn = GetProcAddress(module, "LDBUser_GetUsers");
    ASSERT_NE(fn, nullptr) << "no LDBUser_GetUsers in " << path;
    const std::string database = quillmor::test::scratch_folder("stdcall") + "\\orders.mdb";
    {
        // A sample whose lock file records three computers: the whole answer
        // comes back, and the stack as it was.
        FixtureProcess fixture("sample \"" + database + "\"");
        ASSERT_TRUE(fixture.started());
        std::string line;
        ASSERT_TRUE(fixture.next_line(line, 20000) && line == "ready") << line;
        ResultArray users;
        const StdcallOutcome out = CallAsStdcall(fn, users.address(), database.c_str(), kConnected);
        EXPECT_EQ(out.left_on_stack, 0) << "LDBUser_GetUsers left " << out.left_on_stack
                                       << " bytes on the caller's stack: not stdcall";
        EXPECT_EQ(out.result, 2);
        EXPECT_EQ(fixture.stop(), 0);
    }
    FreeLibrary(module);
}
#endif

} // namespace
