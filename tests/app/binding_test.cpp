// The library binding without a window: the path buffer, loading, the entry
// point through its declared prototype, the result array, and the release of
// every reference, with the test doubles of the library in folders of the
// test's own.
#include "app/binding.h"
#include "tests/doubles/double_api.h"
#include "tests/support/win_driver.h"

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;
namespace binding = quillmor::binding;

// What the binding told, in order.
struct Told {
    std::vector<std::string> messages;
    binding::Tell tell = [this](const std::string& m) { messages.push_back(m); };
};

// A copy of double `name` as msldbusr.dll in a new folder: its own path, so
// that whether it is still loaded is asked of that file alone.
std::string DoubleCopy(const std::string& name) {
    const std::string dir = qt::NewFolder("binding-" + name);
    EXPECT_TRUE(qt::CopyDouble(name, dir)) << name;
    return dir + "\\msldbusr.dll";
}

template <typename F>
F Export(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

TEST(BindingPath, HoldsAtMost254CharactersAndZeroFillsTheRest) {
    struct Case {
        const char* name;
        std::size_t length;
        bool fits;
    } cases[] = {
        {"an empty path", 0, true},
        {"a short path", 20, true},
        {"254 characters, the zero in the last byte", 254, true},
        {"255 characters leave no room for the zero", 255, false},
        {"a longer path", 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string given = c.length ? "C:\\" + std::string(c.length - 3, 'd') : "";
        Told told;
        const auto buffer = binding::PathBuffer(given, told.tell);
        if (!c.fits) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(told.messages, std::vector<std::string>{given + " is longer than 254 characters."});
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(told.messages.empty());
        EXPECT_EQ(std::string(buffer.get(), given.size()), given);
        for (std::size_t i = given.size(); i < binding::kPathBufferSize; ++i)
            ASSERT_EQ(buffer[i], '\0') << "byte " << i;
    }
}

// The whole way of a working library: loaded, its entry point called through
// the declared prototype into the array the binding made, and every
// reference released, also one the library's users took beside the binding.
TEST(Binding, BindsCallsAndReleasesAWorkingLibrary) {
    const std::string path = DoubleCopy("getusers");
    Told told;
    quillmor::win::UniqueModule library = binding::Load(path.c_str(), told.tell);
    ASSERT_TRUE(library);
    ASSERT_TRUE(binding::Resolve(library.get(), GetUsersFunc, told.tell));
    EXPECT_EQ(reinterpret_cast<void*>(GetUsers),
              reinterpret_cast<void*>(::GetProcAddress(library.get(), "LDBUser_GetUsers")));

    SAFEARRAYBOUND bound{};
    quillmor::win::UniqueSafeArray array = binding::CreateResultArray(bound, told.tell);
    ASSERT_TRUE(array);
    EXPECT_EQ(bound.lLbound, 1);
    EXPECT_EQ(bound.cElements, 1u);
    VARTYPE type = VT_EMPTY;
    ::SafeArrayGetVartype(array.get(), &type);
    EXPECT_EQ(type, VT_BSTR);
    LONG low = 0, high = 0;
    ::SafeArrayGetLBound(array.get(), 1, &low);
    ::SafeArrayGetUBound(array.get(), 1, &high);
    EXPECT_EQ(::SafeArrayGetDim(array.get()), 1u);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 1);

    // A prototype that did not match the library's (its calling convention
    // above all, on 32-bit Windows) would leave the stack or the arguments
    // wrong here.
    const char* names[] = {"PC-ONE", "PC-TWO"};
    Export<TDouble_SetAnswer>(library.get(), "Double_SetAnswer")(2, 2, names);
    SAFEARRAY* users = array.get();
    EXPECT_EQ(GetUsers(&users, "C:\\db\\sales.mdb", 4), 2);
    EXPECT_EQ(Export<TDouble_CallCount>(library.get(), "Double_CallCount")(), 1);
    EXPECT_EQ(Export<TDouble_LastOption>(library.get(), "Double_LastOption")(), 4);
    EXPECT_STREQ(Export<TDouble_LastDatabase>(library.get(), "Double_LastDatabase")(), "C:\\db\\sales.mdb");
    ::SafeArrayGetUBound(array.get(), 1, &high);
    EXPECT_EQ(high, 2) << "the library resized the array it was given";

    EXPECT_EQ(binding::DestroyResultArray(array), S_OK);
    EXPECT_FALSE(array);

    // A second reference, as a hook or the library itself may take.
    ASSERT_NE(::LoadLibraryA(path.c_str()), nullptr);
    int released = 0;
    binding::Release(library.release(), [&] { ++released; });
    EXPECT_EQ(released, 2) << "each reference let go of";
    EXPECT_EQ(::GetModuleHandleA(path.c_str()), nullptr) << "the library is gone from the process";
    EXPECT_EQ(GetUsers, nullptr);
    EXPECT_TRUE(told.messages.empty());
}

// What the user is told when a step fails, and what the binding holds then.
TEST(Binding, TellsWhatFailedAndHoldsNothingOfIt) {
    Told missing;
    const std::string nowhere = qt::NewFolder("binding-none") + "\\msldbusr.dll";
    EXPECT_FALSE(binding::Load(nowhere.c_str(), missing.tell));
    EXPECT_EQ(missing.messages, std::vector<std::string>{"Could not obtain DLL handle"});

    // A working library first, so that a failed resolve is seen to forget
    // the entry point it had.
    Told told;
    const std::string working = DoubleCopy("getusers");
    quillmor::win::UniqueModule first = binding::Load(working.c_str(), told.tell);
    ASSERT_TRUE(binding::Resolve(first.get(), GetUsersFunc, told.tell));
    ASSERT_NE(GetUsers, nullptr);

    const std::string lacking = DoubleCopy("nofunc");
    quillmor::win::UniqueModule second = binding::Load(lacking.c_str(), told.tell);
    ASSERT_TRUE(second) << "the library without the entry point loads";
    EXPECT_FALSE(binding::Resolve(second.get(), GetUsersFunc, told.tell));
    EXPECT_EQ(GetUsers, nullptr);
    // The message names the entry point the program looks for, whatever
    // name the caller asked for.
    EXPECT_FALSE(binding::Resolve(second.get(), "LDBUser_Other", told.tell));
    EXPECT_EQ(told.messages, (std::vector<std::string>{"Can't locate function LDBUser_GetUsers",
                                                        "Can't locate function LDBUser_GetUsers"}));

    binding::Release(second.release(), {});
    binding::Release(first.release(), {});
    EXPECT_EQ(::GetModuleHandleA(lacking.c_str()), nullptr);
    EXPECT_EQ(::GetModuleHandleA(working.c_str()), nullptr);
}

} // namespace
