// Bitmap buttons: the glyph's transparent colour, the library kinds, and the
// keys that click a button (Alt+letter, Enter).
#include "tests/gui/sample_form.h"
#include "tests/support/win_driver.h"

#include "gui/application.h"
#include "gui/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace qt = quillmor::testing;

using guitest::SampleForm;

// A 24-bit image of w x h, filled with `background`, with a black outlined
// white square in the middle (the shape of the bulbs).
gui::Bitmap MakeGlyph(int w, int h, COLORREF background) {
    // For a 16x16 glyph the outer rectangle covers 4..11 on each axis and the inner 5..10, since
    // FillRect leaves out the right and bottom edges: a one-pixel black outline around a 6x6 white
    // square.
    gui::Bitmap b;
    b.SetSize(w, h, background);
    gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    // Declared after dc, so it is destroyed before the memory DC.
    gui::SelectGuard sel(dc.get(), b.Handle());
    gui::UniqueBrush black(::CreateSolidBrush(RGB(0, 0, 0))), white(::CreateSolidBrush(RGB(255, 255, 255)));
    RECT outer{w / 4, h / 4, w - w / 4, h - h / 4}, inner{w / 4 + 1, h / 4 + 1, w - w / 4 - 1, h - h / 4 - 1};
    ::FillRect(dc.get(), &outer, black.get());
    ::FillRect(dc.get(), &inner, white.get());
    return b;
}

// The button drawn into a bitmap of its own size, as pixels.
struct Picture {
    // Pixels are stored row after row, so (x, y) lies at y * w + x.
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    COLORREF at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
    // The number of pixels exactly equal to c.
    int count(COLORREF c) const {
        int n = 0;
        for (COLORREF p : px) n += p == c;
        return n;
    }
};

// Draws through draw into a bitmap first filled with magenta, so any pixel left magenta shows
// where the drawing did not reach.
template <typename Draw>
Picture Capture(int w, int h, Draw draw) {
    gui::Bitmap target;
    target.SetSize(w, h, RGB(255, 0, 255));
    {
        gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
        gui::SelectGuard sel(dc.get(), target.Handle());
        draw(dc.get());
    }
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.px.push_back(target.Pixel(x, y));
    return p;
}

struct GlyphCase {
    const char* name;
    int glyphW, glyphH;
    COLORREF background; // the bottom-left pixel's colour
    int buttonW, buttonH;
    const char* caption;
    bool viaPrintClient; // through the window procedure, else the draw routine
    bool pressed;
};

// Each case but the second draws through WM_PRINTCLIENT; the second calls Paint directly with the
// button pressed.
const GlyphCase kGlyphCases[] = {
    {"olive bulb on an option button", 16, 16, RGB(123, 123, 0), 25, 25, "", true, false},
    {"olive bulb, pressed", 16, 16, RGB(123, 123, 0), 25, 25, "", false, true},
    {"white-backed select glyph", 30, 25, RGB(255, 255, 255), 41, 36, "", true, false},
    {"glyph beside a caption", 16, 16, RGB(123, 123, 0), 75, 25, "&Refresh", true, false},
};

TEST(BitButton, GlyphBackgroundIsTransparentAndTheFaceShowsThrough) {
    SampleForm form;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    for (const GlyphCase& c : kGlyphCases) {
        SCOPED_TRACE(c.name);
        // Each case makes a fresh button on panel1 at the same place, destroyed at the end of its
        // pass.
        auto args = guitest::At<gui::BitButton::Args>(100, 60, c.buttonW, c.buttonH);
        args.caption = c.caption;
        gui::BitButton button(form.panel1.get(), args);
        button.SetGlyph(MakeGlyph(c.glyphW, c.glyphH, c.background));
        Picture pic = Capture(c.buttonW, c.buttonH, [&](HDC dc) {
            if (c.viaPrintClient) {
                ::SendMessageA(button.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            } else {
                RECT r{0, 0, c.buttonW, c.buttonH};
                button.Paint(dc, r, c.pressed, false, false);
            }
        });
        // Magenta left over means the button did not paint its whole client area, and the pixel
        // checks below would then mean little.
        ASSERT_EQ(pic.count(RGB(255, 0, 255)), 0) << "the button drew its whole face";
        // Skipped when the background is the face colour or white, since those colours show on a
        // button anyway.
        if (c.background != face && c.background != RGB(255, 255, 255)) {
            EXPECT_EQ(pic.count(c.background), 0) << "no pixel of the glyph's background colour";
        }
        // The 16x16 glyph's outline alone holds 28 black pixels; more than four shows the glyph
        // was drawn at all.
        EXPECT_GT(pic.count(RGB(0, 0, 0)), 4) << "the glyph's outline is drawn";
        // Where the glyph's corner lies, the face shows.
        if (!c.caption[0]) {
            // A glyph alone stands in the middle (one pixel down and right when pressed).
            const int shift = c.pressed ? 1 : 0;
            // For the 16x16 glyph on a 25x25 button, left and top are (25 - 16) / 2 = 4, or 5 when
            // pressed; one pixel in from the glyph's corner lies in its background, outside the
            // outline that starts at glyph pixel 4.
            const int left = (c.buttonW - c.glyphW) / 2 + shift, top = (c.buttonH - c.glyphH) / 2 + shift;
            EXPECT_EQ(pic.at(left + 1, top + 1), face) << "top-left of the glyph";
            EXPECT_EQ(pic.at(left + 1, top + c.glyphH - 2), face) << "bottom-left of the glyph";
            // The white inside of the square is drawn, unless white is the transparent colour.
            const COLORREF inside = c.background == RGB(255, 255, 255) ? face : RGB(255, 255, 255);
            // The glyph's centre, e.g. glyph pixel (8, 8), lies inside the white square; for the
            // 30x25 white-backed glyph, pixel (15, 12) is white but transparent, so the face
            // shows.
            EXPECT_EQ(pic.at(left + c.glyphW / 2, top + c.glyphH / 2), inside);
        }
    }
}

TEST(BitButton, SetGlyphKeepsACopyOfItsOwn) {
    SampleForm form;
    // Both buttons get the same source bitmap; the checks below show that each holds a copy of its
    // own.
    gui::Bitmap shared = MakeGlyph(16, 16, RGB(123, 123, 0));
    form.options[0]->SetGlyph(shared);
    form.options[1]->SetGlyph(shared);
    // Drawing into one button's glyph changes neither the source nor the other button.
    {
        gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
        // Draws into option 0's glyph through its handle; (8, 8) lies inside the white square, so
        // white is what the others must still show.
        gui::SelectGuard sel(dc.get(), form.options[0]->Glyph().Handle());
        ::SetPixel(dc.get(), 8, 8, RGB(255, 255, 0));
    }
    EXPECT_EQ(form.options[0]->Glyph().Pixel(8, 8), RGB(255, 255, 0));
    EXPECT_EQ(form.options[1]->Glyph().Pixel(8, 8), RGB(255, 255, 255));
    EXPECT_EQ(shared.Pixel(8, 8), RGB(255, 255, 255));
    EXPECT_NE(form.options[0]->Glyph().Handle(), shared.Handle());
}

TEST(BitButton, CaptionIsTheWindowTextAScreenReaderReads) {
    SampleForm form;
    // The access-key ampersand stays in the window text.
    EXPECT_EQ(qt::WindowText(form.refresh->Handle()), "&Refresh");
    EXPECT_EQ(qt::WindowText(form.closeButton->Handle()), "&Close");
}

// A glyph button whose caption only names it: the name is its window text,
// yet it paints exactly as the same button without a caption, in every state
// it is drawn in.
TEST(BitButton, UndrawnCaptionNamesTheButtonAndLeavesItsPictureAlone) {
    SampleForm form;
    auto args = guitest::At<gui::BitButton::Args>(100, 60, 41, 36);
    args.glyph = MakeGlyph(30, 25, RGB(255, 255, 255));
    // Created before the caption is set, so plain has no caption, and named differs from it only
    // in caption and captionShown.
    gui::BitButton plain(form.panel1.get(), args);
    args.caption = "Select Database";
    args.captionShown = false;
    gui::BitButton named(form.panel1.get(), args);
    EXPECT_EQ(qt::WindowText(named.Handle()), "Select Database");
    EXPECT_EQ(qt::WindowText(plain.Handle()), "");

    const struct {
        const char* name;
        bool pressed, focused, disabled;
    } states[] = {{"up", false, false, false}, {"pressed", true, false, false},
                  {"focused", false, true, false}, {"disabled", false, false, true}};
    for (const auto& st : states) {
        SCOPED_TRACE(st.name);
        const RECT r{0, 0, 41, 36};
        // Both buttons are drawn through Paint in each state; equal pixel vectors show the hidden
        // caption leaves no mark.
        const Picture a = Capture(41, 36, [&](HDC dc) { plain.Paint(dc, r, st.pressed, st.focused, st.disabled); });
        const Picture b = Capture(41, 36, [&](HDC dc) { named.Paint(dc, r, st.pressed, st.focused, st.disabled); });
        EXPECT_TRUE(a.px == b.px) << "the name shows on the button";
    }
    // Again, this time through each button's window procedure.
    const Picture a = Capture(41, 36, [&](HDC dc) {
        ::SendMessageA(plain.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
    const Picture b = Capture(41, 36, [&](HDC dc) {
        ::SendMessageA(named.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
    EXPECT_TRUE(a.px == b.px) << "the name shows on the button through its window procedure";
}

class ButtonKeys : public ::testing::Test {
protected:
    // When a test ends with the application Terminated, Run is called before the next test starts.
    void TearDown() override {
        if (gui::Application::Get().Terminated()) gui::Application::Get().Run();
    }
};

TEST_F(ButtonKeys, AltLetterClicksTheButtonOfThatAccessKey) {
    SampleForm form;
    int refreshes = 0, closes = 0;
    form.refresh->onClick = [&] { ++refreshes; };
    form.onClose = [&](gui::CloseAction& a) {
        ++closes;
        // None keeps the form open, so both cases run on the same visible form.
        a = gui::CloseAction::None;
    };
    form.Show();
    ASSERT_TRUE(qt::PumpUntil([&] { return form.edit->Focused(); }));
    struct Case {
        const char* name;
        WORD letter;
        int refreshes, closes;
    } cases[] = {{"Alt+R: Refresh", 'R', 1, 0}, {"Alt+C: the Close kind makes a close request", 'C', 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qt::TypeKeys({VK_MENU}, c.letter);
        EXPECT_TRUE(qt::PumpUntil([&] { return refreshes == c.refreshes && closes == c.closes; }));
        // The quiet span after the wait catches a second click that would arrive late.
        qt::PumpQuietSpan();
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(closes, c.closes);
    }
    EXPECT_TRUE(form.Visible()) << "the close handler said None";
}

TEST_F(ButtonKeys, EnterClicksTheFocusedButtonElseTheDefaultOne) {
    SampleForm form;
    int selects = 0, refreshes = 0;
    form.select->onClick = [&] { ++selects; };
    form.refresh->onClick = [&] { ++refreshes; };
    form.Show();
    ASSERT_TRUE(qt::PumpUntil([&] { return form.edit->Focused(); }));
    // With no default button set, Enter in the path box clicks neither button.
    qt::TypeKeys({}, VK_RETURN);
    qt::PumpQuietSpan();
    EXPECT_EQ(selects + refreshes, 0) << "no default button: Enter in the path box clicks nothing";

    form.select->SetFocus();
    qt::TypeKeys({}, VK_RETURN);
    EXPECT_TRUE(qt::PumpUntil([&] { return selects == 1; })) << "Enter on a focused button clicks it";

    form.SetDefaultButton(form.refresh.get());
    form.edit->SetFocus();
    qt::TypeKeys({}, VK_RETURN);
    EXPECT_TRUE(qt::PumpUntil([&] { return refreshes == 1; })) << "Enter elsewhere clicks the default button";
    // DM_GETDEFID reports the default button's control id, with DC_HASDEFID in the high word.
    EXPECT_EQ(::SendMessageA(form.Handle(), DM_GETDEFID, 0, 0),
              MAKELRESULT(::GetDlgCtrlID(form.refresh->Handle()), DC_HASDEFID));
    // Still 1: Enter in the path box went only to the default button.
    EXPECT_EQ(selects, 1);
}

TEST_F(ButtonKeys, CloseKindClickMakesOneCloseRequest) {
    SampleForm form;
    form.Show();
    int closes = 0;
    form.onClose = [&](gui::CloseAction& a) {
        ++closes;
        a = gui::CloseAction::None;
    };
    ::PostMessageA(form.closeButton->Handle(), BM_CLICK, 0, 0);
    // A posted BM_CLICK is handled only once messages are pumped; the close request must come once
    // and, after the quiet span, still only once.
    EXPECT_TRUE(qt::PumpUntil([&] { return closes == 1; }));
    qt::PumpQuietSpan();
    EXPECT_EQ(closes, 1);
}

} // namespace
