/*
 * Sets up the main window for each query test inside the test's own process. Each test gets a
 * fresh Windows directory holding a copy of the "getusers" double, a zero-filled 4096-byte
 * database file, and a window whose Windows-directory lookup answers that folder. Once the window
 * exists, Resolve binds the double's control exports in the module the window loaded, so lib_
 * drives the same library instance the window calls. Press and Answering click buttons and answer
 * the boxes that appear, and GlyphIs and LitCount read the bulbs by comparing glyph pixels with
 * ImageList1.
 */
#include "tests/query_ui/query_fixture.h"

#include "gui/application.h"

#include <chrono>
#include <cstring>

namespace quillmor::testing {

namespace {
template <typename F>
bool Get(HMODULE m, const char* name, F& into) {
    // The cast goes through void* to turn the FARPROC from GetProcAddress into the pointer type F.
    into = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
    return into != nullptr;
}
} // namespace

bool QueryDouble::Resolve(HMODULE m) {
    // The && chain stops at the first export not found, so later pointers stay null; a null module
    // fails before any lookup.
    return m && Get(m, "Double_SetResult", SetResult) && Get(m, "Double_SetElement", SetElement) &&
           Get(m, "Double_SetArrayFate", SetArrayFate) && Get(m, "Double_CallCount", Calls) &&
           Get(m, "Double_LastOption", LastOption) && Get(m, "Double_LastDatabase", LastDatabase) &&
           Get(m, "Double_LastArrayIn", LastArrayIn) &&
           Get(m, "Double_LastArrayOut", LastArrayOut) &&
           Get(m, "Double_LastArrayInWasNull", LastArrayInWasNull);
}

void QueryDouble::SetNames(const std::vector<std::string>& names) {
    // Element 0 is set to no string; the names start at element 1.
    SetElement(0, nullptr, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        SetElement(static_cast<std::int32_t>(i + 1), names[i].c_str(),
                   static_cast<std::uint32_t>(names[i].size() + 1));
}

void QueryForm::SetUpTestSuite() {
    gui::Application& app = gui::Application::Get();
    app.Initialize(::GetModuleHandleA(nullptr));
    app.SetTitle("Quillmor");
}

void QueryForm::SetUp() {
    windir_ = NewFolder("windir");
    ASSERT_TRUE(CopyDouble("getusers", windir_));
    database_ = NewFolder("data") + "\\sample.mdb";
    ASSERT_TRUE(WriteFile(database_, std::string(4096, '\0')));

    MainformOptions options;
    const std::string dir = windir_;
    // Follows the GetWindowsDirectory contract. When the buffer is too small it writes nothing and
    // returns the size needed, zero included: a 10-character folder with size 10 returns 11.
    // Otherwise it copies the zero too and returns the length without it.
    options.getWindowsDirectory = [dir](char* buffer, UINT size) -> UINT {
        if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
        std::memcpy(buffer, dir.c_str(), dir.size() + 1);
        return static_cast<UINT>(dir.size());
    };
    form_ = std::make_unique<Tmainform>(options);
    // Comes after the window is made, because GetModuleHandleA finds only a module already loaded,
    // here the one the window loaded from windir_.
    ASSERT_TRUE(lib_.Resolve(::GetModuleHandleA((windir_ + "\\msldbusr.dll").c_str())))
        << "the window did not bind the recording double";
}

void QueryForm::TearDown() { form_.reset(); }

Rows QueryForm::ListRows() const { return ListViewRows(form_->ListView1.Handle(), 2); }

std::vector<SeenDialog> QueryForm::Press(gui::BitButton& b, std::vector<DialogAnswer> boxes) {
    if (boxes.empty()) {
        ::SendMessageA(b.Handle(), BM_CLICK, 0, 0);
        return {};
    }
    // With boxes to answer, the click runs inside Answering so that a driver is already watching
    // when the modal box opens during SendMessage.
    return Answering(std::move(boxes), [&] { ::SendMessageA(b.Handle(), BM_CLICK, 0, 0); });
}

std::vector<SeenDialog> QueryForm::Answering(std::vector<DialogAnswer> boxes, const std::function<void()>& act) {
    DialogDriver driver(std::move(boxes));
    // SendMessage returns only after the click handler and any modal box it showed have finished.
    act();
    // Every box the action showed has been answered and is gone by now.
    std::vector<SeenDialog> seen = driver.Finish(std::chrono::milliseconds(0));
    // Every box belongs to the main window: no taskbar button of its own, never behind it.
    for (const SeenDialog& box : seen)
        EXPECT_EQ(box.owner, form_->Handle()) << "the box \"" << box.text << "\" has another owner";
    return seen;
}

void QueryForm::TypeChar(char c) {
    ::SendMessageA(form_->Edit1.Handle(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

std::vector<gui::BitButton*> QueryForm::Buttons() const {
    return {&form_->but1, &form_->but2, &form_->but3, &form_->but4};
}

bool QueryForm::GlyphIs(const gui::Bitmap& glyph, int i) const {
    gui::Bitmap image;
    form_->ImageList1.GetBitmap(i, image);
    // Any glyph that is not 16 by 16 counts as no match.
    if (glyph.Width() != 16 || glyph.Height() != 16) return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (glyph.Pixel(x, y) != image.Pixel(x, y)) return false;
    return true;
}

int QueryForm::LitCount() const {
    int lit = 0;
    for (gui::BitButton* b : Buttons()) {
        if (GlyphIs(b->Glyph(), 1))
            ++lit;
        else if (!GlyphIs(b->Glyph(), 0))
            return -1;
    }
    return lit;
}

} // namespace quillmor::testing
