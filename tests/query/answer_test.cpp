// Error texts and the rows that an answer of the library becomes.
#include "msldbusr/api.h"
#include "query/answer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;
using quillmor::msldbusr::ErrorText;
using quillmor::msldbusr::kErrorTexts;
using quillmor::query::AllRows;
using quillmor::query::ElementRange;
using quillmor::query::ResultRows;
using quillmor::query::Row;

namespace {

// Codes -1 to -14 each map to their own text. Every other value falls back to "Unknown Error": -15
// and below, zero, the positive codes and both int32 limits. The texts for -9 and -11 differ only
// in the case of one letter, so each one is compared exactly.
TEST(ErrorTexts, EveryCodeHasItsText) {
    struct Case {
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {-1, "Can't open the LDB file"},
        {-2, "No user connected"},
        {-3, "Can't create an Array"},
        {-4, "Can't redimension Array"},
        {-5, "Invalid argument passed"},
        {-6, "Memory allocation error"},
        {-7, "Bad index"},
        {-8, "Out of memory"},
        {-9, "Invalid Argument"},
        {-10, "LDB is suspected as corrupted"},
        {-11, "Invalid argument"},
        {-12, "Unable to read MDB file"},
        {-13, "Can't open the MDB file"},
        {-14, "Can't find the LDB file - Database not in use"},
        {-15, "Unknown Error"},
        {-16, "Unknown Error"},
        {-1000, "Unknown Error"},
        {INT32_MIN, "Unknown Error"},
        {INT32_MIN + 1, "Unknown Error"},
        {0, "Unknown Error"},
        {1, "Unknown Error"},
        {15, "Unknown Error"},
        {INT32_MAX, "Unknown Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        EXPECT_EQ(ErrorText(c.code), c.text);
    }
    // The table's size is fixed here too, so an entry added or removed without updating the cases
    // above fails.
    EXPECT_EQ(kErrorTexts.size(), 15u);
}

// A result array of the given elements at 1..size; elements given as
// nullopt read as nothing.
struct Array {
    // Element i of the array is elements[i - 1]. A nullopt entry stands for an element whose
    // string cannot be read.
    std::vector<std::optional<std::string>> elements;
    // An empty array gives the range {1, 0}, with upper below lower, which is how the cases below
    // describe having no array at all.
    ElementRange Range() const { return {1, static_cast<std::int32_t>(elements.size())}; }
    // The reader captures this, so the Array must outlive every use of the reader. When asked is
    // given, each index requested is appended in order, including ones outside 1..size, which read
    // as nullopt.
    quillmor::query::ElementReader Reader(std::vector<std::int32_t>* asked = nullptr) const {
        return [this, asked](std::int32_t i) -> std::optional<std::string> {
            if (asked) asked->push_back(i);
            if (i < 1 || static_cast<std::size_t>(i) > elements.size()) return std::nullopt;
            return elements[static_cast<std::size_t>(i) - 1];
        };
    }
};

// Builds the rows for answer n under the given option with the default row limit, then collects
// every row through AllRows.
std::vector<Row> RowsOf(std::int32_t n, std::int32_t option, const Array& array) {
    return AllRows(ResultRows(n, option, array.Range(), array.Reader()));
}

// A negative n becomes one row "Err=n" with its error text. Zero becomes one row "0", " Users"
// under any option, and option 8 turns a positive n into that same count row. Otherwise there are
// n rows numbered from 1, each holding element i up to its first zero byte, or empty text when the
// element is missing. For example, n = 3 over {"PC1"} gives 1 PC1, 2 empty, 3 empty.
TEST(ResultRows, EachKindOfAnswer) {
    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t option;
        std::vector<std::optional<std::string>> array;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"three users", 3, 2, {"PC1", "PC2", "PC3"}, {{"1", "PC1"}, {"2", "PC2"}, {"3", "PC3"}}},
        {"only the first n elements", 1, 1, {"A", "B"}, {{"1", "A"}}},
        {"count option", 5, 8, {"A"}, {{"5", " Users"}}},
        {"count of one still says Users", 1, 8, {}, {{"1", " Users"}}},
        {"no users under any option", 0, 1, {"stale"}, {{"0", " Users"}}},
        {"no users, count option", 0, 8, {}, {{"0", " Users"}}},
        {"error with its text",
         -14,
         1,
         {"stale"},
         {{"Err=-14", "Can't find the LDB file - Database not in use"}}},
        {"first error", -1, 4, {}, {{"Err=-1", "Can't open the LDB file"}}},
        {"unknown error", -16, 2, {}, {{"Err=-16", "Unknown Error"}}},
        {"most negative code", INT32_MIN, 2, {}, {{"Err=-2147483648", "Unknown Error"}}},
        {"error under the count option", -2, 8, {}, {{"Err=-2", "No user connected"}}},
        {"text stops at the first zero byte",
         2,
         1,
         {"PC1\0junk"s, "\0"s},
         {{"1", "PC1"}, {"2", ""}}},
        {"element without a string", 2, 1, {std::nullopt, "PC2"}, {{"1", ""}, {"2", "PC2"}}},
        {"more users than the array holds", 3, 1, {"PC1"}, {{"1", "PC1"}, {"2", ""}, {"3", ""}}},
        {"no array at all", 2, 4, {}, {{"1", ""}, {"2", ""}}},
        {"blanks and 8-bit bytes kept", 1, 1, {" PC \xe9 "}, {{"1", " PC \xe9 "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowsOf(c.n, c.option, Array{c.array}), c.rows);
    }
}

// The indexes read run from max(1, lower) to min(n, upper) in ascending order, and none are read
// for count, zero, error or over-limit answers. For example, range {0, 2} with n = 3 reads only 1
// and 2.
TEST(ResultRows, TheArrayIsReadOnlyForEntryRowsWhereItHoldsElementsInOrder) {
    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t option;
        ElementRange range;
        std::int32_t maxRows;
        std::vector<std::int32_t> asked;
    };
    const Case cases[] = {
        {"entries", 3, 4, {1, 3}, ResultRows::kUnlimited, {1, 2, 3}},
        {"fewer entries than elements", 2, 1, {1, 3}, ResultRows::kUnlimited, {1, 2}},
        {"count option", 3, 8, {1, 3}, ResultRows::kUnlimited, {}},
        {"zero", 0, 1, {1, 3}, ResultRows::kUnlimited, {}},
        {"error", -5, 1, {1, 3}, ResultRows::kUnlimited, {}},
        {"far more entries than elements", INT32_MAX, 1, {1, 3}, ResultRows::kUnlimited, {1, 2, 3}},
        {"zero-based array: element 0 is never read", 3, 1, {0, 2}, ResultRows::kUnlimited, {1, 2}},
        {"an array far from 1", INT32_MAX, 1, {INT32_MAX - 1, INT32_MAX}, ResultRows::kUnlimited,
         {INT32_MAX - 1, INT32_MAX}},
        {"no array", 5, 1, {1, 0}, ResultRows::kUnlimited, {}},
        {"more entries than the list shows", 4, 1, {1, 3}, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> asked;
        const Array array{{"a", "b", "c"}};
        // The rows are built and dropped without calling At or Text, so asked records only what
        // ResultRows reads by itself. The range is passed apart from the array, and the case
        // ending at INT32_MAX checks that the walk stops there without wrapping.
        ResultRows(c.n, c.option, c.range, array.Reader(&asked), c.maxRows);
        EXPECT_EQ(asked, c.asked);
    }
}

// At takes a 0-based index, so At(INT32_MAX - 1) is row 2147483647. In Text, column 0 is the row
// number and column 1 is the text. A negative row or a column past 1 gives nullopt from At and ""
// from Text.
TEST(ResultRows, ACountFarPastTheArrayGivesEmptyRowsOnDemand) {
    const Array array{{"ONLY-PC"}};
    const ResultRows rows(INT32_MAX, 2, array.Range(), array.Reader());
    ASSERT_EQ(rows.Count(), INT32_MAX);
    EXPECT_EQ(rows.At(0), (Row{"1", "ONLY-PC"}));
    EXPECT_EQ(rows.At(1), (Row{"2", ""}));
    EXPECT_EQ(rows.At(INT32_MAX - 1), (Row{"2147483647", ""}));
    EXPECT_EQ(rows.Text(INT32_MAX - 1, 0), "2147483647");
    EXPECT_EQ(rows.Text(0, 1), "ONLY-PC");
    EXPECT_EQ(rows.At(-1), std::nullopt);
    EXPECT_EQ(rows.Text(-1, 0), "");
    EXPECT_EQ(rows.Text(0, 2), "");
}

// A listing holds at most maxRows rows. With a limit of 2, n = 2 lists both rows, but n = 3
// becomes the single row "3", "Too many users to list". Count and error answers stay one row under
// any limit, even 0.
TEST(ResultRows, TheListsLimitAndNoRows) {
    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t option;
        std::int32_t maxRows;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"at the limit", 2, 1, 2, {{"1", "PC1"}, {"2", ""}}},
        {"one past it", 3, 1, 2, {{"3", "Too many users to list"}}},
        {"the largest answer", INT32_MAX, 4, 100000, {{"2147483647", "Too many users to list"}}},
        {"a count is one row whatever the limit", 5, 8, 2, {{"5", " Users"}}},
        {"an error too", -3, 1, 0, {{"Err=-3", "Can't create an Array"}}},
    };
    const Array array{{"PC1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllRows(ResultRows(c.n, c.option, array.Range(), array.Reader(), c.maxRows)), c.rows);
    }
    // A default-constructed ResultRows has no rows, so At and Text answer as they do for any index
    // out of range.
    const ResultRows none;
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.At(0), std::nullopt);
    EXPECT_EQ(none.Text(0, 0), "");
}

} // namespace
