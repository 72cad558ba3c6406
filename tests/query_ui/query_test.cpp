// A query as the user starts it in the main window: the answer's rows, the
// snapshot label, the failed path tests, and the bulbs of the option buttons.
#include "tests/query_ui/query_fixture.h"

#include "msldbusr/api.h"
#include "query/answer.h"
#include "query/regional_win.h"
#include "query/snapshot.h"

#include <climits>
#include <string>
#include <vector>

namespace qt = quillmor::testing;
namespace query = quillmor::query;

namespace {

using qt::Rows;

class Query : public qt::QueryForm {
protected:
    // Maps the option tags 1, 2 and 4 to but1, but2 and but3; 8, like any other value, gives but4.
    gui::BitButton& ButtonOf(int option) {
        switch (option) {
        case 1: return form_->but1;
        case 2: return form_->but2;
        case 4: return form_->but3;
        default: return form_->but4;
        }
    }
    // Names a database and presses the button of `option`.
    void QueryWith(int option, const std::string& path) {
        form_->Edit1.SetText(path);
        Press(ButtonOf(option));
    }
    // The label after a query answered between `before` and `after`.
    bool IsSnapshotOf(const std::string& label, const query::DateTime& before,
                      const query::DateTime& after) {
        // The label may carry the time from before or after a clock tick during the press, so both
        // are accepted. The regional settings are read at check time.
        const auto regional = query::ReadRegionalSettings();
        return label == query::SnapshotText(before, regional) ||
               label == query::SnapshotText(after, regional);
    }
};

// --- The rows of an answer ---------------------------------------------------

struct AnswerCase {
    const char* name;
    int option;
    std::int32_t n;
    std::vector<std::string> names; // what the library put in the array
    Rows rows;
    bool labelSet;
};

// Each case names the option pressed, the count the library returns, the names it leaves in the
// array, and the rows expected. Counts of zero or above stamp the label; negative counts are
// errors and do not.
std::vector<AnswerCase> AnswerCases() {
    std::vector<AnswerCase> cases = {
        {"ThreeUnderOption1", 1, 3, {"ACCOUNTS-PC", "FRONTDESK", "WAREHOUSE-2"},
         {{"1", "ACCOUNTS-PC"}, {"2", "FRONTDESK"}, {"3", "WAREHOUSE-2"}}, true},
        {"ThreeUnderOption2", 2, 3, {"A", "B", "C"}, {{"1", "A"}, {"2", "B"}, {"3", "C"}}, true},
        {"OneUnderOption4", 4, 1, {"BROKEN-PC"}, {{"1", "BROKEN-PC"}}, true},
        {"FiveUnderOption8IsACount", 8, 5, {"A", "B", "C", "D", "E"}, {{"5", " Users"}}, true},
        {"OneUnderOption8", 8, 1, {"A"}, {{"1", " Users"}}, true},
        {"MinusFifteen", 1, -15, {}, {{"Err=-15", "Unknown Error"}}, false},
        {"MinusSixteen", 2, -16, {}, {{"Err=-16", "Unknown Error"}}, false},
        {"MostNegative", 4, INT32_MIN, {}, {{"Err=-2147483648", "Unknown Error"}}, false},
    };
    // A zero answer gives the row "0", " Users" under each of the four options.
    for (int option : {1, 2, 4, 8})
        cases.push_back({"Zero", option, 0, {}, {{"0", " Users"}}, true});
    // Errors -1 to -14 take their text from ErrorText and alternate the option: odd k gives 1 + 1
    // = 2, even k gives 1. Beyond -14 the text is "Unknown Error", as the fixed cases above show.
    for (std::int32_t k = 1; k <= 14; ++k)
        cases.push_back(
            {"Error",
             1 + (k % 2),
             -k,
             {},
             {{"Err=-" + std::to_string(k), std::string(quillmor::msldbusr::ErrorText(-k))}},
             false});
    return cases;
}

TEST_F(Query, EachAnswerGivesItsRowsAndStampsTheLabelUnlessAnError) {
    for (const AnswerCase& c : AnswerCases()) {
        SCOPED_TRACE(std::string(c.name) + " option " + std::to_string(c.option) + " n " + std::to_string(c.n));
        // A good answer first, so that the label holds a time to keep.
        lib_.SetNames({"FIRST"});
        lib_.SetResult(1);
        QueryWith(1, database_);
        const std::string earlier = form_->Label1.Text();
        ASSERT_EQ(earlier.rfind("Snap Shot at ", 0), 0u) << earlier;

        lib_.SetNames(c.names);
        lib_.SetResult(c.n);
        // The two readings bracket the press, so IsSnapshotOf can accept the stamp from either
        // one.
        const auto before = query::CurrentLocalDateTime();
        Press(ButtonOf(c.option));
        const auto after = query::CurrentLocalDateTime();

        EXPECT_EQ(ListRows(), c.rows);
        // The option and database the double recorded show what the window actually passed to the
        // library.
        EXPECT_EQ(lib_.LastOption(), c.option);
        EXPECT_EQ(std::string(lib_.LastDatabase()), database_);
        if (c.labelSet)
            EXPECT_TRUE(IsSnapshotOf(form_->Label1.Text(), before, after)) << form_->Label1.Text();
        else
            EXPECT_EQ(form_->Label1.Text(), earlier);
        // DBName holds the path of the last query even after an error answer.
        EXPECT_EQ(form_->DBName, database_);
    }
}

TEST_F(Query, AnErrorAsTheFirstAnswerLeavesTheLabelEmpty) {
    lib_.SetResult(-14);
    QueryWith(2, database_);
    // With no earlier good answer the label was never stamped, and an error leaves it empty.
    EXPECT_EQ(ListRows(), (Rows{{"Err=-14", "Can't find the LDB file - Database not in use"}}));
    EXPECT_EQ(form_->Label1.Text(), "");
}

TEST_F(Query, TheSecondAnswerReplacesTheFirst) {
    lib_.SetNames({"A", "B", "C"});
    lib_.SetResult(3);
    QueryWith(1, database_);
    lib_.SetNames({"Z"});
    lib_.SetResult(1);
    Press(form_->but1);
    EXPECT_EQ(ListRows(), (Rows{{"1", "Z"}}));
    // The double counts every call, so 2 means both presses reached the library.
    EXPECT_EQ(lib_.Calls(), 2);
}

TEST_F(Query, ThePathGoesToTheLibraryExactlyAsTyped) {
    // Wildcards take part in the existence test, and the path is not
    // normalised on its way to the library.
    const std::string folder = database_.substr(0, database_.rfind('\\'));
    // Each path names the existing file in a different form: letter case, a wildcard, and a "."
    // step.
    for (const std::string& path : {folder + "\\SAMPLE.MDB", folder + "\\*.mdb", folder + "\\.\\sample.mdb"}) {
        SCOPED_TRACE(path);
        lib_.SetResult(0);
        QueryWith(2, path);
        EXPECT_EQ(std::string(lib_.LastDatabase()), path);
        EXPECT_EQ(form_->DBName, path);
        EXPECT_EQ(ListRows(), (Rows{{"0", " Users"}}));
    }
}

// --- Failed path tests -------------------------------------------------------

struct PathCase {
    const char* name;
    std::string path; // relative to the data folder where it starts with "\"
    bool empty;
};

TEST_F(Query, APathThatFailsItsTestIsReportedAndChangesNothing) {
    const std::string folder = database_.substr(0, database_.rfind('\\'));
    // The "Blanks" path is three spaces, and its message quotes it unchanged.
    const PathCase cases[] = {
        {"EmptyBox", "", true},
        {"MissingFile", folder + "\\missing.mdb", false},
        {"Directory", folder, false},
        {"Blanks", "   ", false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first lights option 4 with a good answer, so the failed press has a lit bulb,
        // a stamped label and a DBName that it must leave alone.
        lib_.SetNames({"KEPT"});
        lib_.SetResult(1);
        QueryWith(4, database_);
        const std::string label = form_->Label1.Text();
        const int calls = lib_.Calls();

        form_->Edit1.SetText(c.path);
        // Focus moves to but2 first, so the Focused check below shows the failure returning focus
        // to the path box.
        form_->but2.SetFocus();
        auto seen = Press(form_->but2, {{"Quillmor", "OK"}});

        ASSERT_EQ(seen.size(), 1u);
        // An empty box gets its own message; any other failing path is quoted inside "File ...
        // does not exist."
        EXPECT_EQ(seen[0].text, c.empty ? std::string(" No Database File specified.")
                                        : "File " + c.path + " does not exist.");
        EXPECT_EQ(seen[0].buttons, (std::vector<std::string>{"OK"}));
        EXPECT_EQ(lib_.Calls(), calls) << "the library was called";
        EXPECT_EQ(form_->Label1.Text(), label);
        EXPECT_EQ(form_->DBName, database_);
        EXPECT_EQ(LitCount(), 0);
        // The failure clears Option and OptionSelected as well as putting the bulbs out.
        EXPECT_EQ(form_->Option, 0);
        EXPECT_FALSE(form_->OptionSelected);
        EXPECT_TRUE(form_->Edit1.Focused());
    }
}

TEST_F(Query, RefreshAfterTheFileWentAwayKeepsTheRowsOfTheLastAnswer) {
    lib_.SetNames({"A", "B"});
    lib_.SetResult(2);
    QueryWith(1, database_);
    const std::string label = form_->Label1.Text();
    ASSERT_TRUE(::DeleteFileA(database_.c_str()));

    // BitBtn1 is Refresh; it tests the path again before calling the library.
    auto seen = Press(form_->BitBtn1, {{"Quillmor", "OK"}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "File " + database_ + " does not exist.");
    EXPECT_EQ(ListRows(), (Rows{{"1", "A"}, {"2", "B"}}));
    EXPECT_EQ(form_->Label1.Text(), label);
    EXPECT_EQ(LitCount(), 0);
    // The call count stays 1, so Refresh did not reach the library.
    EXPECT_EQ(lib_.Calls(), 1);
    // No bulb is lit any more: an edit of the path leaves the rows too.
    TypeChar('x');
    EXPECT_EQ(ListRows().size(), 2u);
}

// --- The bulbs ---------------------------------------------------------------

TEST_F(Query, AfterStartAllBulbsAreOutAndRefreshDoesNothing) {
    EXPECT_EQ(LitCount(), 0);
    // OffGlyph holds the unlit bulb, image 0.
    EXPECT_TRUE(GlyphIs(*form_->OffGlyph, 0));
    EXPECT_EQ(form_->Option, 0);
    form_->Edit1.SetText(database_);
    Press(form_->BitBtn1);
    EXPECT_EQ(lib_.Calls(), 0);
    EXPECT_TRUE(ListRows().empty());
}

TEST_F(Query, OneBulbIsLitAtMostAndTheLightMovesToTheButtonPressed) {
    lib_.SetResult(0);
    form_->Edit1.SetText(database_);
    const int tags[] = {1, 2, 4, 8};
    const auto buttons = Buttons();
    for (int pass = 0; pass < 2; ++pass) {
        // Button indices, not tags. The repeated 1 presses the already lit button, which must
        // query again. The second pass starts from the state the first pass left.
        for (std::size_t i : {2u, 0u, 3u, 1u, 1u}) {
            SCOPED_TRACE("button " + std::to_string(i + 1));
            const int calls = lib_.Calls();
            Press(*buttons[i]);
            EXPECT_EQ(lib_.Calls(), calls + 1) << "pressing a button queries, the lit one too";
            EXPECT_EQ(lib_.LastOption(), tags[i]);
            EXPECT_EQ(form_->Option, tags[i]);
            EXPECT_TRUE(form_->OptionSelected);
            EXPECT_EQ(LitCount(), 1);
            EXPECT_TRUE(GlyphIs(buttons[i]->Glyph(), 1));
            // Lighting one button leaves the unlit bulb itself as it was.
            EXPECT_TRUE(GlyphIs(*form_->OffGlyph, 0));
        }
    }
}

TEST_F(Query, EachButtonOwnsItsGlyph) {
    lib_.SetResult(0);
    QueryWith(2, database_);
    // The four option buttons, each with a glyph of its own, one of them lit:
    // without them the comparisons below would have nothing to compare.
    const auto buttons = Buttons();
    ASSERT_EQ(buttons.size(), 4u);
    ASSERT_EQ(LitCount(), 1);
    ASSERT_TRUE(GlyphIs(form_->but2.Glyph(), 1));
    // Five handles, the four glyphs and OffGlyph, must be non-null and pairwise distinct.
    std::vector<HBITMAP> handles;
    for (gui::BitButton* b : buttons) handles.push_back(b->Glyph().Handle());
    handles.push_back(form_->OffGlyph->Handle());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        ASSERT_NE(handles[i], nullptr) << i;
        for (std::size_t j = i + 1; j < handles.size(); ++j) EXPECT_NE(handles[i], handles[j]) << i << " " << j;
    }
}

TEST_F(Query, AnEditWhileABulbIsLitEmptiesTheListAndPutsTheBulbOut) {
    lib_.SetNames({"A", "B"});
    lib_.SetResult(2);
    QueryWith(1, database_);
    const std::string label = form_->Label1.Text();
    ASSERT_EQ(ListRows().size(), 2u);

    // The typed character edits the path box while but1 is lit.
    TypeChar('x');
    EXPECT_TRUE(ListRows().empty());
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(form_->Option, 0);
    // The label keeps the time of the last answer even though the list is emptied.
    EXPECT_EQ(form_->Label1.Text(), label);

    // The edit cleared the option: Refresh does nothing now.
    Press(form_->BitBtn1);
    EXPECT_EQ(lib_.Calls(), 1);
}

TEST_F(Query, RefreshRepeatsTheQueryOfTheLitOption) {
    lib_.SetNames({"A"});
    lib_.SetResult(1);
    QueryWith(4, database_);
    lib_.SetNames({"A", "B"});
    lib_.SetResult(2);
    // Refresh reuses the lit option 4 and the path already in the box.
    Press(form_->BitBtn1);
    EXPECT_EQ(lib_.Calls(), 2);
    EXPECT_EQ(lib_.LastOption(), 4);
    EXPECT_EQ(ListRows(), (Rows{{"1", "A"}, {"2", "B"}}));
    EXPECT_TRUE(GlyphIs(form_->but3.Glyph(), 1));
}

TEST_F(Query, AButtonWithAnEmptyPathBoxClearsTheListAndLightsNothing) {
    lib_.SetNames({"A"});
    lib_.SetResult(1);
    QueryWith(1, database_);
    // An empty box makes the press fail after the list has been cleared.
    form_->Edit1.SetText("");
    auto seen = Press(form_->but3, {{"Quillmor", "OK"}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, " No Database File specified.");
    EXPECT_TRUE(ListRows().empty());
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(Query, TheBulbsStillWorkAfterACloseWasAbandoned) {
    // The history file cannot be created: the close fails after the question.
    ASSERT_TRUE(::CreateDirectoryA((windir_ + "\\quillmor.ini").c_str(), nullptr));
    lib_.SetResult(0);
    QueryWith(2, database_);
    // The close asks Confirm first, answered Yes; then a box reports that the file cannot be
    // created.
    auto seen = Answering({{"Confirm", "&Yes"}, {"Quillmor", "OK"}}, [&] { form_->Close(); });
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[1].text.rfind("Cannot create file ", 0), 0u) << seen[1].text;
    // The window was not released, so the close was abandoned and the form lives on.
    ASSERT_FALSE(form_->Released());

    // The window runs on: the buttons reset and light as before.
    Press(form_->but1);
    EXPECT_EQ(LitCount(), 1);
    EXPECT_TRUE(GlyphIs(form_->but1.Glyph(), 1));
    EXPECT_TRUE(GlyphIs(form_->but2.Glyph(), 0));
    TypeChar('x');
    // Typing still puts the bulb out.
    EXPECT_EQ(LitCount(), 0);
    // OffGlyph must still exist and still hold image 0 after the close was abandoned.
    ASSERT_TRUE(form_->OffGlyph);
    EXPECT_TRUE(GlyphIs(*form_->OffGlyph, 0));
}

} // namespace
