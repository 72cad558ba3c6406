// Not a test: opens the sample form with glyphs, rows and a hint for a look
// at it on the display (a screenshot), and runs until it is closed. The
// session-end test runs it as a program of its own.
#include "tests/gui/sample_form.h"

#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/graphics.h"
#include "gui/menu.h"

int main() {
    gui::Application& app = gui::Application::Get();
    app.Initialize(::GetModuleHandleA(nullptr));
    app.SetTitle("Quillmor");
    guitest::SampleForm form;
    gui::MainMenu menu;
    auto* files = menu.Add(std::make_unique<gui::MenuItem>("&File"));
    files->Add(std::make_unique<gui::MenuItem>("&Select Database"));
    files->Add(std::make_unique<gui::MenuItem>("E&xit", [&] { form.Close(); }))->SetShortcut('X', FALT);
    menu.Add(std::make_unique<gui::MenuItem>("&Help"))->Add(std::make_unique<gui::MenuItem>("&About"));
    form.SetMenu(&menu);

    gui::Bitmap bulb;
    bulb.SetSize(16, 16, RGB(123, 123, 0));
    {
        gui::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
        gui::SelectGuard sel(dc.get(), bulb.Handle());
        gui::UniqueBrush black(::CreateSolidBrush(RGB(0, 0, 0))), white(::CreateSolidBrush(RGB(255, 255, 255)));
        RECT o{4, 3, 11, 12}, i{5, 4, 10, 11}, base{6, 12, 9, 15};
        ::FillRect(dc.get(), &o, black.get());
        ::FillRect(dc.get(), &i, white.get());
        ::FillRect(dc.get(), &base, black.get());
    }
    for (auto& b : form.options) b->SetGlyph(bulb);
    form.select->SetGlyph(bulb);
    form.select->SetHint("Select Database");
    form.snapshot->SetText("Snapshot taken 12/15/2025 10:42:00 PM");
    form.list->SetRows(2, [](int row, int column) {
        static const char* const rows[2][2] = {{"1", "ALPHA"}, {"2", "BRAVO"}};
        return std::string(rows[row][column]);
    });
    form.edit->SetText("C:\\data\\sales.mdb");
    // As the program does: the session's end ends it at once, and a close
    // request asks first.
    form.onEndSession = [] { ::TerminateProcess(::GetCurrentProcess(), 0); };
    form.onClose = [](gui::CloseAction& action) {
        if (!gui::Confirm("Terminate this application?")) action = gui::CloseAction::None;
    };
    form.Show();
    app.Run();
    return 0;
}
