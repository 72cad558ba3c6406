// What the program reads of the result array after the library's answer:
// only the strings the array holds, within their own length; whatever array
// (or none) the library left in UserArray; and every fetched copy freed.
#include "tests/query_ui/query_fixture.h"

#include <objidl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qt = quillmor::testing;

namespace {

using qt::Rows;

class ResultArray : public qt::QueryForm {
protected:
    // Element bytes exactly as the library stores them; nullopt: no string.
    void SetElements(const std::vector<std::optional<std::string>>& elements) {
        lib_.SetElement(0, nullptr, 0);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto index = static_cast<std::int32_t>(i + 1);
            if (elements[i])
                lib_.SetElement(index, elements[i]->data(), static_cast<std::uint32_t>(elements[i]->size()));
            else
                lib_.SetElement(index, nullptr, 0);
        }
    }
    void Query(std::int32_t n) {
        lib_.SetResult(n);
        form_->Edit1.SetText(database_);
        Press(form_->but2);
    }
};

using namespace std::string_literals;

struct ElementCase {
    const char* name;
    std::optional<std::string> bytes;
    std::string text;
};

TEST_F(ResultArray, AnElementGivesItsBytesUpToTheFirstZero) {
    const ElementCase cases[] = {
        {"ZeroTerminated", "ACCOUNTS-PC\0"s, "ACCOUNTS-PC"},
        {"NoZeroWithinItsLength", "FRONTDESK"s, "FRONTDESK"},
        {"OddLength", "ABC"s, "ABC"},
        {"ZeroInTheMiddle", "AB\0CD\0"s, "AB"},
        {"ZeroFirst", "\0HIDDEN"s, ""},
        {"EmptyString", ""s, ""},
        {"NoString", std::nullopt, ""},
        {"AnsiBytesKept", "CAF\xC9-\xE9\xFC\0"s, "CAF\xC9-\xE9\xFC"},
        // 16-bit text is not how the library writes: its bytes are read as they are.
        {"SixteenBitText", "W\0I\0D\0E\0\0\0"s, "W"},
    };
    std::vector<std::optional<std::string>> elements;
    Rows expected;
    for (const ElementCase& c : cases) {
        elements.push_back(c.bytes);
        expected.push_back({std::to_string(expected.size() + 1), c.text});
    }
    SetElements(elements);
    Query(static_cast<std::int32_t>(elements.size()));
    const Rows rows = ListRows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << cases[i].name;
}

struct FateCase {
    const char* name;
    DoubleFate fate;
    std::int32_t n;
    Rows rows;
};

TEST_F(ResultArray, EveryQueryReadsWhatTheLibraryLeftInUserArray) {
    const FateCase cases[] = {
        {"ResizedInPlace", kFateResize, 2, {{"1", "ONE"}, {"2", "TWO"}}},
        {"ReplacedByAnother", kFateReplace, 2, {{"1", "ONE"}, {"2", "TWO"}}},
        {"MoreEntriesThanElements", kFateReplace, 4, {{"1", "ONE"}, {"2", "TWO"}, {"3", ""}, {"4", ""}}},
        {"Null", kFateNull, 2, {{"1", ""}, {"2", ""}}},
        {"NotStrings", kFateNotStrings, 2, {{"1", ""}, {"2", ""}}},
        // Indices 1..n are the library's own: element 0 is never read.
        {"ZeroBased", kFateZeroBased, 2, {{"1", "TWO"}, {"2", ""}}},
    };
    for (const FateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetElements({"ONE\0"s, "TWO\0"s});
        lib_.SetArrayFate(c.fate);
        Query(c.n);
        EXPECT_EQ(ListRows(), c.rows);
        EXPECT_EQ(form_->UserArray.get() == nullptr, c.fate == kFateNull);
        EXPECT_EQ(static_cast<void*>(form_->UserArray.get()), lib_.LastArrayOut());

        // The next query hands over what this one left, null included.
        SAFEARRAY* left = form_->UserArray.get();
        lib_.SetArrayFate(kFateUntouched);
        Query(0);
        EXPECT_EQ(lib_.LastArrayIn(), static_cast<void*>(left));
        EXPECT_EQ(lib_.LastArrayInWasNull() != 0, left == nullptr);
        // A null array stays null until a library puts one there again.
        if (!left) {
            lib_.SetArrayFate(kFateReplace);
            Query(0);
        }
        lib_.SetArrayFate(kFateResize);
    }
}

// Counts the blocks of the OLE task allocator, through which Windows
// allocates strings (with OANOCACHE set, none is kept back in a cache).
class AllocationCounter : public IMallocSpy {
public:
    // IUnknown. The spy lives on the test's stack: no reference counting.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cb) override { return cb; }
    void* STDMETHODCALLTYPE PostAlloc(void* p) override {
        if (p) {
            std::lock_guard<std::mutex> lock(mutex_);
            live_.insert(p);
            ++allocated_;
        }
        return p;
    }
    void* STDMETHODCALLTYPE PreFree(void* p, BOOL) override {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(p);
        return p;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* p, SIZE_T cb, void** newp, BOOL) override {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(p);
        *newp = p;
        return cb;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* p, BOOL) override { return PostAlloc(p); }
    void* STDMETHODCALLTYPE PreGetSize(void* p, BOOL) override { return p; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cb, BOOL) override { return cb; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* p, BOOL) override { return p; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int did) override { return did; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

    std::size_t Allocated() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return allocated_;
    }
    std::size_t Live() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.size();
    }

private:
    mutable std::mutex mutex_;
    std::set<void*> live_;
    std::size_t allocated_ = 0;
};

TEST_F(ResultArray, EveryFetchedCopyIsFreed) {
    std::vector<std::optional<std::string>> names;
    for (int i = 1; i <= 50; ++i) names.push_back("COMPUTER-" + std::to_string(i) + '\0');
    SetElements(names);
    Query(50);
    ASSERT_EQ(ListRows().size(), 50u);

    // The array holds the names now; the next query leaves it as it is, so
    // every string allocated meanwhile is a copy the program fetched.
    lib_.SetArrayFate(kFateUntouched);
    AllocationCounter spy;
    ASSERT_EQ(::CoRegisterMallocSpy(&spy), S_OK);
    Query(50);
    const std::size_t allocated = spy.Allocated(), live = spy.Live();
    ::CoRevokeMallocSpy();

    ASSERT_EQ(ListRows().size(), 50u);
    ASSERT_GE(allocated, 50u) << "the copies of the elements were not seen: is OANOCACHE set?";
    EXPECT_EQ(live, 0u) << "copies left unfreed";
    EXPECT_EQ(form_->UserName.get(), nullptr);
}

} // namespace
