// The main window's construction from its layout, start-up and shutdown.
#include "app/ldb.h"

#include "app/file_exists.h"
#include "app/layouts/mainform.h"
#include "app/program_bitmap.h"
#include "app/session_end.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "history/history_file_win.h"
#include "resources/resource_ids.h"

Tmainform* mainform = nullptr;

namespace {
namespace layout = quillmor::layouts::mainform;
using quillmor::layouts::Make;

gui::FormArgs WindowArgs() {
    gui::FormArgs a;
    a.caption = layout::kCaption;
    a.outerWidth = layout::kOuterWidth;
    a.outerHeight = layout::kOuterHeight;
    a.minOuterWidth = layout::kMinOuterWidth;
    a.minOuterHeight = layout::kMinOuterHeight;
    a.border = gui::BorderStyle::Sizeable;
    a.icon = ::LoadIconA(gui::Application::Get().Instance(), MAKEINTRESOURCEA(IDI_QUILLMOR));
    // Each control is made where the layout puts it, for the client area
    // that the menu bar leaves; the window lays itself out once, when its
    // menu bar has come.
    a.holdLayout = true;
    return a;
}

// The main window's container made from a container's item of its layout;
// the window itself for none. Each container is made before the controls on
// it, so it is whole when it is asked for.
gui::Container* ContainerOf(Tmainform* form, const layout::Item* item) {
    if (item == layout::kWindow) return form;
    if (item == &layout::Panel1) return &form->Panel1;
    if (item == &layout::GroupBox1) return &form->GroupBox1;
    if (item == &layout::Panel2) return &form->Panel2;
    if (item == &layout::Panel3) return &form->Panel3;
    if (item == &layout::Panel4) return &form->Panel4;
    return nullptr; // a child window without a parent: its creation fails
}

// Where the layout's items of the main window go, for quillmor::layouts::Make.
auto On(Tmainform* form) {
    return [form](const layout::Item* parent) { return ContainerOf(form, parent); };
}

auto Bevel(gui::BevelKind kind) {
    return [kind](gui::Panel::Args& a) { a.bevel = kind; };
}

// The one label that stays black whatever the window-text colour.
void Black(gui::Label::Args& a) { a.color = RGB(0, 0, 0); }

void FixedSize(gui::Label::Args& a) { a.autoSize = false; }

// The bulbs and the database button show their glyph alone; their caption
// names them for screen readers and automation.
void GlyphOnly(gui::BitButton::Args& a) { a.captionShown = false; }

// The Close kind makes a close request of its form when clicked.
void CloseKind(gui::BitButton::Args& a) {
    a.kind = gui::BitButton::Kind::Close;
    a.glyph = ProgramBitmap(IDB_CLOSE_KIND);
}

void Columns(gui::ListView::Args& a) {
    a.columns = {{"#", layout::kNumberColumnWidth}, {"Computer Name", layout::kNameColumnWidth}};
    // Rows come from the answer as the list shows them: a click to 255 rows
    // costs what a click to one does, and a faulty count costs nothing.
    a.ownerData = true;
}

gui::OpenDialog::Args OpenArgs() {
    gui::OpenDialog::Args a;
    a.title = layout::kOpenTitle;
    a.filter = layout::kOpenFilter;
    a.defaultExt = layout::kOpenDefaultExt;
    return a;
}

std::unique_ptr<gui::MenuItem> Item(const char* caption) {
    return std::make_unique<gui::MenuItem>(caption);
}

// The size of the buffer that Windows fills with its directory.
constexpr UINT kWinDirBufferSize = 255;
} // namespace

Tmainform::Tmainform(std::unique_ptr<MainformSeams> seams)
    : gui::Form(WindowArgs()),
      Panel1(Make<gui::Panel>(On(this), layout::Panel1)),
      Files(MainMenu1.Add(Item(layout::kFileMenu))),
      StatusBar1(Make<gui::StatusBar>(On(this), layout::StatusBar1)),
      Panel2(Make<gui::Panel>(On(this), layout::Panel2, Bevel(gui::BevelKind::Raised))),
      Open1(Files->Add(Item(layout::kOpenItem))),
      Close1(Files->Add(Item(layout::kExitItem))),
      GroupBox1(Make<gui::GroupBox>(On(this), layout::GroupBox1)),
      ListView1(Make<gui::ListView>(On(this), layout::ListView1, Columns)),
      Panel3(Make<gui::Panel>(On(this), layout::Panel3)),
      selbtn(Make<gui::BitButton>(On(this), layout::selbtn, GlyphOnly)),
      Edit1(Make<gui::Edit>(On(this), layout::Edit1)),
      Label1(Make<gui::Label>(On(this), layout::Label1, FixedSize)),
      Panel4(Make<gui::Panel>(On(this), layout::Panel4, Bevel(gui::BevelKind::Lowered))),
      but1(Make<gui::BitButton>(On(this), layout::but1, GlyphOnly)),
      but3(Make<gui::BitButton>(On(this), layout::but3, GlyphOnly)),
      but4(Make<gui::BitButton>(On(this), layout::but4, GlyphOnly)),
      but2(Make<gui::BitButton>(On(this), layout::but2, GlyphOnly)),
      Label2(Make<gui::Label>(On(this), layout::Label2, Black)),
      Label3(Make<gui::Label>(On(this), layout::Label3)),
      Label4(Make<gui::Label>(On(this), layout::Label4)),
      Label5(Make<gui::Label>(On(this), layout::Label5)),
      Help1(MainMenu1.Add(Item(layout::kHelpMenu))),
      About1(Help1->Add(Item(layout::kAboutItem))),
      BitBtn1(Make<gui::BitButton>(On(this), layout::BitBtn1)),
      // The bulbs are 16-colour pictures: 16-bit colour holds them exactly.
      ImageList1(16, 16, ILC_COLOR16),
      OpenDialog1(OpenArgs()),
      BitBtn2(Make<gui::BitButton>(On(this), layout::BitBtn2, CloseKind)),
      seams_(std::move(seams)) {
    for (gui::BitButton* b : {&but1, &but2, &but3, &but4}) b->onClick = Handler(&Tmainform::RB1Click, b);
    if (::FindResourceA(gui::Application::Get().Instance(), MAKEINTRESOURCEA(IDB_SELECT),
                        MAKEINTRESOURCEA(2) /*RT_BITMAP*/))
        selbtn.SetGlyph(ProgramBitmap(IDB_SELECT));

    ListView1.SetTabStop(false);
    LoadBulbs();
    // The regional settings are read for the first answer, and again for
    // the next one after Windows announces a change.
    onSettingChange = [this] { regionalRead_ = false; };

    selbtn.onClick = Handler(&Tmainform::selbtnClick, &selbtn);
    Edit1.onChange = Handler(&Tmainform::Edit1Change, &Edit1);
    BitBtn1.onClick = Handler(&Tmainform::Refresh1Click, &BitBtn1);
    Open1->onClick = Handler(&Tmainform::Open1Click, Open1);
    Close1->onClick = Handler(&Tmainform::Close1Click, Close1);
    About1->onClick = Handler(&Tmainform::About1Click, About1);
    onClose = [this](gui::CloseAction& action) {
        // A close request that arrives while shutdown releases the library
        // changes nothing: that shutdown closes the window already.
        if (released_) {
            action = gui::CloseAction::None;
            return;
        }
        FormClose(this, action);
    };
    EndWithTheSession(*this);
    SetMenu(&MainMenu1);
    ReleaseLayout();
    SetActiveControl(&Edit1);
    gui::Application::Get().SetMainForm(this);

    FormCreate(this);
    Show();
}

Tmainform::~Tmainform() {
    // Whatever messages the teardown brings reach no handler.
    released_ = true;
    SetMenu(nullptr);
}

std::function<void()> Tmainform::Handler(void (Tmainform::*method)(TObject), TObject sender) {
    return [this, method, sender] {
        if (!released_) (this->*method)(sender);
    };
}

void Tmainform::FormCreate(TObject) {
    // The Windows directory. Windows gives 0 when it cannot say, and the
    // size it needs when the path does not fit the buffer; either way the
    // program cannot know where its files lie, so the start fails cleanly.
    WinDirLen = kWinDirBufferSize;
    WinDir.assign(WinDirLen, '\0');
    WinDirLen = seams_ ? seams_->WindowsDirectory(WinDir.data(), WinDirLen)
                       : ::GetWindowsDirectoryA(WinDir.data(), WinDirLen);
    if (WinDirLen == 0) {
        WinDir.clear();
        gui::ShowMessage("Cannot find the Windows directory.");
        FailStart();
    } else if (WinDirLen >= kWinDirBufferSize) {
        WinDir.clear();
        gui::ShowMessage("The path of the Windows directory is longer than 254 characters.");
        FailStart();
    } else {
        WinDir.resize(WinDirLen);
        // A root directory such as C:\ keeps its single backslash.
        if (WinDir.back() != '\\') WinDir += '\\';
        IniFile = WinDir + IniName;
        DLLFile = WinDir + DLLName;
        if (!LoadDLLandCreateSafe()) FailStart();
    }

    // OffGlyph: an empty bitmap holding image 0 of ImageList1, the unlit bulb.
    OffGlyph = std::make_unique<gui::Bitmap>();
    ImageList1.GetBitmap(0, *OffGlyph);
    Turnbuttonsoff();

    Close1->SetShortcut('X', FALT);
    Option = 0;

    // Letter case is ignored by the rules of the user's locale.
    History = std::make_unique<quillmor::history::History>(quillmor::history::SameTextIgnoringCase);

    // The index of "E&xit", the last fixed item of the File menu.
    BaseMenuIndex = Files->Count() - 1;

    // A file that exists but cannot be read is reported here as the event
    // loop reports a failed handler; the window still opens, with the
    // history empty and the File menu holding its fixed items.
    if (FileExists(IniFile)) {
        gui::Application::Get().Guard([this] {
            History->Load(quillmor::history::LoadHistoryFile(IniFile, quillmor::history::kMaxEntries));
            AddHistory();
        });
    }
}

void Tmainform::FailStart() {
    gui::ShowMessage("Terminating Application");
    gui::Application::Get().Terminate();
}

void Tmainform::FormClose(TObject, gui::CloseAction& Action) {
    // Only "&No" keeps the window; its own close box answers as "&Yes".
    if (!gui::Confirm("Terminate this application?")) {
        Action = gui::CloseAction::None;
        return;
    }

    // OffGlyph is freed below, once the history has been written: a write
    // that fails abandons the close, and the option buttons then still
    // need it.
    // A failed write is raised to the error report and abandons the close:
    // History and everything below stay as they are, and the next close
    // asks and writes again.
    quillmor::history::SaveHistoryFile(IniFile, History->entries());
    History.reset();

    OffGlyph.reset();

    // From here on UnLoadDLL lets messages through to a window whose array
    // and library are gone: no handler may run any more.
    released_ = true;
    DestroySafeArray();
    UnLoadDLL();
    // The close action stays as it came: the window closes and the application ends.
}

void Tmainform::Close1Click(TObject) { Close(); }
