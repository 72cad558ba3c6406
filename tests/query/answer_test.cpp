// Error texts and the rows that an answer of the library becomes.
#include "query/answer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;
using quillmor::query::AnswerRows;
using quillmor::query::ErrorText;
using quillmor::query::ErrorTexts;
using quillmor::query::Row;

namespace {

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
    EXPECT_EQ(ErrorTexts.size(), 15u);
}

// A result array of the given elements; indexes past its end, and elements
// given as nullopt, read as nothing.
quillmor::query::ElementReader ArrayOf(std::vector<std::optional<std::string>> elements,
                                       std::vector<std::int32_t>* asked = nullptr) {
    return [elements = std::move(elements), asked](std::int32_t i) -> std::optional<std::string> {
        if (asked)
            asked->push_back(i);
        if (i < 1 || static_cast<std::size_t>(i) > elements.size())
            return std::nullopt;
        return elements[static_cast<std::size_t>(i) - 1];
    };
}

TEST(AnswerRows, EachKindOfAnswer) {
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
        {"blanks and 8-bit bytes kept", 1, 1, {" PC \xe9 "}, {{"1", " PC \xe9 "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerRows(c.n, c.option, ArrayOf(c.array)), c.rows);
    }
}

TEST(AnswerRows, TheArrayIsReadOnlyForEntryRowsInOrder) {
    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t option;
        std::vector<std::int32_t> asked;
    };
    const Case cases[] = {
        {"entries", 3, 4, {1, 2, 3}},
        {"count option", 3, 8, {}},
        {"zero", 0, 1, {}},
        {"error", -5, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> asked;
        AnswerRows(c.n, c.option, ArrayOf({"a", "b", "c"}, &asked));
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace
