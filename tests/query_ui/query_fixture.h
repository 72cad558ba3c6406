// The main window in the test's own process, bound to the recording stand-in
// for msldbusr.dll in a Windows directory of the test's own, with a real
// database file to name. Shared by the query tests.
#pragma once

#include "app/ldb.h"
#include "tests/doubles/double_api.h"
#include "tests/support/mainform_options.h"
#include "tests/support/win_driver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmor::testing {

using Rows = std::vector<std::vector<std::string>>;

// The double's control exports, resolved in the module the window loaded.
struct QueryDouble {
    TDouble_SetResult SetResult = nullptr;
    TDouble_SetElement SetElement = nullptr;
    TDouble_SetArrayFate SetArrayFate = nullptr;
    TDouble_CallCount Calls = nullptr;
    TDouble_LastOption LastOption = nullptr;
    TDouble_LastDatabase LastDatabase = nullptr;
    TDouble_LastArrayIn LastArrayIn = nullptr;
    TDouble_LastArrayOut LastArrayOut = nullptr;
    TDouble_LastArrayInWasNull LastArrayInWasNull = nullptr;

    bool Resolve(HMODULE m);
    // Elements 1..names.size() hold the names as zero-terminated 8-bit text.
    void SetNames(const std::vector<std::string>& names);
};

class QueryForm : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The rows of the result list, read from the list view itself.
    Rows ListRows() const;
    // Presses a button as a click does (BM_CLICK); boxes it shows are
    // answered by `boxes`, if given, and returned in order.
    std::vector<SeenDialog> Press(gui::BitButton& b, std::vector<DialogAnswer> boxes = {});
    // Runs `act`, answering the boxes it shows as Press does.
    std::vector<SeenDialog> Answering(std::vector<DialogAnswer> boxes, const std::function<void()>& act);
    // Types one character into the path box (WM_CHAR, as a key does).
    void TypeChar(char c);
    // The option buttons, top to bottom.
    std::vector<gui::BitButton*> Buttons() const;
    // True when the glyph holds exactly image `i` of ImageList1.
    bool GlyphIs(const gui::Bitmap& glyph, int i) const;
    // How many option buttons show the lit bulb; -1 when one shows neither bulb.
    int LitCount() const;

    std::string windir_;
    std::string database_; // an existing file
    std::unique_ptr<Tmainform> form_;
    QueryDouble lib_;
};

} // namespace quillmor::testing
