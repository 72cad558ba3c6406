// The window under changed system settings: the bulbs' olive background
// never shows on a button whatever the button face colour, and the snapshot
// follows a change of the regional settings that Windows announces. These
// change the user's settings, so they run in a Wine prefix of their own.
#include "tests/query_ui/query_fixture.h"

#include "query/regional_win.h"
#include "query/snapshot.h"

#include <string>
#include <vector>

namespace qt = quillmor::testing;
namespace query = quillmor::query;

namespace {

class Settings : public qt::QueryForm {};

// Puts a system colour back when the test ends.
class FaceColour {
public:
    explicit FaceColour(COLORREF c) : old_(::GetSysColor(COLOR_BTNFACE)) { Set(c); }
    ~FaceColour() { Set(old_); }

private:
    static void Set(COLORREF c) {
        const INT element = COLOR_BTNFACE;
        ::SetSysColors(1, &element, &c);
    }
    COLORREF old_;
};

// The colours of a button drawn into a 24-bit bitmap of its size.
std::vector<COLORREF> DrawnPixels(const gui::BitButton& b) {
    const RECT rc{0, 0, 25, 25};
    gui::Bitmap canvas;
    canvas.SetSize(25, 25, RGB(1, 2, 3));
    gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    std::vector<COLORREF> pixels;
    if (!dc) return pixels;
    {
        gui::SelectGuard s(dc.get(), canvas.Handle());
        b.Paint(dc.get(), rc, false, false, false);
    }
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) pixels.push_back(canvas.Pixel(x, y));
    return pixels;
}

TEST_F(Settings, TheOliveBackgroundNeverShowsWhateverTheFaceColour) {
    lib_.SetResult(0);
    form_->Edit1.SetText(database_);
    Press(form_->but3); // one lit bulb, three unlit
    const COLORREF olive = form_->OffGlyph->Pixel(0, 15);
    ASSERT_EQ(olive, form_->but3.Glyph().Pixel(0, 15));
    const COLORREF faces[] = {RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),
                              RGB(0, 0, 255), RGB(255, 0, 255)};
    for (COLORREF face : faces) {
        SCOPED_TRACE("face " + std::to_string(face));
        FaceColour colour(face);
        for (gui::BitButton* b : Buttons()) {
            const auto pixels = DrawnPixels(*b);
            ASSERT_EQ(pixels.size(), 625u);
            int oliveSeen = 0, faceSeen = 0;
            for (COLORREF p : pixels) {
                oliveSeen += p == olive;
                faceSeen += p == ::GetSysColor(COLOR_BTNFACE);
            }
            EXPECT_EQ(oliveSeen, 0) << "button with tag " << b->tag;
            // The face shows where the background is: round the bulb too.
            EXPECT_GT(faceSeen, 16 * 16 - 60) << "button with tag " << b->tag;
        }
    }
}

// Puts a regional setting back when the test ends.
class RegionalSetting {
public:
    RegionalSetting(LCTYPE type, const char* value) : type_(type) {
        char old[128] = {};
        ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, old, sizeof old);
        old_ = old;
        ::SetLocaleInfoA(LOCALE_USER_DEFAULT, type, value);
    }
    ~RegionalSetting() { ::SetLocaleInfoA(LOCALE_USER_DEFAULT, type_, old_.c_str()); }

private:
    LCTYPE type_;
    std::string old_;
};

TEST_F(Settings, TheSnapshotFollowsAChangeOfTheRegionalSettings) {
    lib_.SetResult(0);
    form_->Edit1.SetText(database_);
    {
        RegionalSetting date(LOCALE_SSHORTDATE, "yyyy'-'MM'-'dd");
        RegionalSetting clock(LOCALE_STIMEFORMAT, "HH.mm.ss");
        RegionalSetting separator(LOCALE_STIME, ".");
        // Windows tells every top-level window.
        ::SendMessageA(form_->Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));

        const auto before = query::CurrentLocalDateTime();
        Press(form_->but1);
        const auto after = query::CurrentLocalDateTime();
        const std::string label = form_->Label1.Text();
        const auto regional = query::ReadRegionalSettings();
        EXPECT_EQ(regional.short_date, "yyyy'-'MM'-'dd");
        EXPECT_TRUE(label == query::SnapshotText(before, regional) || label == query::SnapshotText(after, regional))
            << label;
        char year[8];
        std::snprintf(year, sizeof year, "%04d-", before.year);
        EXPECT_EQ(label.rfind(std::string("Snap Shot at ") + year, 0), 0u) << label;
    }
    // Back to the user's own settings, announced again.
    ::SendMessageA(form_->Handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    const auto before = query::CurrentLocalDateTime();
    Press(form_->but1);
    const auto after = query::CurrentLocalDateTime();
    const auto regional = query::ReadRegionalSettings();
    const std::string label = form_->Label1.Text();
    EXPECT_TRUE(label == query::SnapshotText(before, regional) || label == query::SnapshotText(after, regional))
        << label;
}

} // namespace
