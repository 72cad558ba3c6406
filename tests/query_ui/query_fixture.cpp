#include "tests/query_ui/query_fixture.h"

#include "gui/application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <map>
#include <thread>

namespace quillmor::testing {

namespace {
template <typename F>
bool Get(HMODULE m, const char* name, F& into) {
    into = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
    return into != nullptr;
}
} // namespace

bool QueryDouble::Resolve(HMODULE m) {
    return m && Get(m, "QDouble_SetAnswer", SetAnswer) && Get(m, "QDouble_SetElement", SetElement) &&
           Get(m, "QDouble_SetArrayFate", SetArrayFate) && Get(m, "QDouble_Calls", Calls) &&
           Get(m, "QDouble_LastOption", LastOption) && Get(m, "QDouble_LastDatabase", LastDatabase) &&
           Get(m, "QDouble_LastArrayIn", LastArrayIn) && Get(m, "QDouble_LastArrayOut", LastArrayOut) &&
           Get(m, "QDouble_LastArrayInWasNull", LastArrayInWasNull);
}

void QueryDouble::SetNames(const std::vector<std::string>& names) {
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
    ASSERT_TRUE(CopyDouble("query_ui", windir_));
    database_ = NewFolder("data") + "\\sample.mdb";
    ASSERT_TRUE(WriteFile(database_, std::string(4096, '\0')));

    MainformOptions options;
    const std::string dir = windir_;
    options.getWindowsDirectory = [dir](char* buffer, UINT size) -> UINT {
        if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
        std::memcpy(buffer, dir.c_str(), dir.size() + 1);
        return static_cast<UINT>(dir.size());
    };
    form_ = std::make_unique<Tmainform>(options);
    ASSERT_TRUE(lib_.Resolve(::GetModuleHandleA((windir_ + "\\msldbusr.dll").c_str())))
        << "the window did not bind the query double";
}

void QueryForm::TearDown() { form_.reset(); }

Rows QueryForm::ListRows() const { return ListViewRows(form_->ListView1.Handle(), 2); }

std::vector<SeenDialog> QueryForm::Press(gui::BitButton& b, std::vector<DialogAnswer> boxes) {
    if (boxes.empty()) {
        ::SendMessageA(b.Handle(), BM_CLICK, 0, 0);
        return {};
    }
    return Answering(std::move(boxes), [&] { ::SendMessageA(b.Handle(), BM_CLICK, 0, 0); });
}

std::vector<SeenDialog> QueryForm::Answering(std::vector<DialogAnswer> boxes, const std::function<void()>& act) {
    // Answers each box of the script until it is gone: a click that reaches
    // a box before its modal loop runs is pressed again, not lost.
    std::vector<SeenDialog> seen;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::thread hand([&] {
        std::map<HWND, std::size_t> recorded; // the box and its place in `seen`
        std::map<HWND, int> looks;            // how often a box was seen still filling in
        WindowQuery q;
        q.className = "#32770";
        q.processId = ::GetCurrentProcessId();
        while (!stop) {
            for (HWND w : FindWindows(q)) {
                const auto buttons = ButtonCaptions(w);
                if (buttons.empty()) continue;
                // A box found while it is still being filled in shows no
                // caption on a button, or no text yet: it is read again, for
                // a while, before it is taken as it is.
                const bool filling = std::find(buttons.begin(), buttons.end(), std::string()) != buttons.end() ||
                                     MessageText(w).empty();
                if (!recorded.count(w) && filling && ++looks[w] < 20) continue;
                std::size_t index = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    auto [at, added] = recorded.try_emplace(w, seen.size());
                    if (added) seen.push_back({WindowText(w), MessageText(w), buttons});
                    index = at->second;
                }
                if (index < boxes.size()) PressButton(w, boxes[index].button);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    act();
    stop = true;
    hand.join();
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
