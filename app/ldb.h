// Unit ldb: the main window `mainform` of class Tmainform - its controls and
// menu, its state, and the program's event handlers and plain methods. The
// form wires parts that know nothing of it: the library binding
// (app/binding.h, no window), the history's block of the File menu
// (app/history_menu.h) and the turning of an answer into rows
// (app/query_presenter.h). The unit is split by subject over ldb.cpp
// (layout, start-up and shutdown), ldb_binding.cpp, ldb_query.cpp (a query
// and the option buttons), ldb_history.cpp and ldb_about.cpp.
#pragma once

#include "app/binding.h"
#include "app/mainform_seams.h"
#include "app/sender.h"
#include "gui/controls.h"
#include "gui/dialogs.h"
#include "gui/form.h"
#include "gui/graphics.h"
#include "gui/menu.h"
#include "history/history.h"
#include "query/snapshot.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The file name of the history file, in the Windows directory.
inline constexpr char IniName[] = "quillmor.ini";

namespace quillmor::presenter {
class ShownRows;
}

using quillmor::win::UniqueBstr;
using quillmor::win::UniqueModule;
using quillmor::win::UniqueSafeArray;

class Tmainform : public gui::Form {
public:
    // `seams`: what a test puts in place of the machine; none in the program.
    explicit Tmainform(std::unique_ptr<MainformSeams> seams = nullptr);
    ~Tmainform() override;

    // The layout, in declaration order. Menu items belong to MainMenu1.
    gui::Panel Panel1;
    gui::MainMenu MainMenu1;
    gui::MenuItem* Files;
    gui::StatusBar StatusBar1;
    gui::Panel Panel2;
    gui::MenuItem* Open1;
    gui::MenuItem* Close1;
    gui::GroupBox GroupBox1;
    gui::ListView ListView1;
    gui::Panel Panel3;
    gui::BitButton selbtn;
    gui::Edit Edit1;
    gui::Label Label1;
    gui::Panel Panel4;
    gui::BitButton but1;
    gui::BitButton but3;
    gui::BitButton but4;
    gui::BitButton but2;
    gui::Label Label2;
    gui::Label Label3;
    gui::Label Label4;
    gui::Label Label5;
    gui::MenuItem* Help1;
    gui::MenuItem* About1;
    gui::BitButton BitBtn1;
    gui::ImageList ImageList1;
    gui::OpenDialog OpenDialog1;
    gui::BitButton BitBtn2;

    // Main window state. Every field starts zeroed.
    std::unique_ptr<char[]> DLLPathZ;   // 255 bytes: DLLFile, zero-terminated
    UniqueModule DLLHandle;             // the bound library
    std::string GetUsersName;           // the entry point to resolve
    std::string DBName;                 // the database last queried
    int32_t Option = 0;                 // 0 none, or 1, 2, 4, 8
    UniqueSafeArray UserArray;          // the result array, by address to the library
    SAFEARRAYBOUND ArrayBound{};        // cElements 1, lLbound 1
    UniqueBstr UserName;                // the element last fetched
    int32_t UserIndex = 0;              // index of the element being fetched
    std::string WinDir;                 // the Windows directory, ending in a backslash
    std::string IniFile;                // WinDir + IniName
    std::string DLLFile;                // WinDir + DLLName
    UINT WinDirLen = 0;                 // 255, then the length Windows gave
    HRESULT DestroyResult = S_OK;       // of destroying UserArray
    std::unique_ptr<gui::Bitmap> OffGlyph;  // the unlit bulb
    int32_t BaseMenuIndex = 0;          // File-menu index of "E&xit"
    std::string SelectedFile;           // on its way into the path box
    std::unique_ptr<quillmor::history::History> History;  // most recent first
    bool OptionSelected = false;        // a bulb is lit

    // Methods, in declaration order.
    void DoMain();
    bool DLLexists();
    void UnLoadDLL();
    void DestroySafeArray();
    void selbtnClick(TObject Sender);
    void FormCreate(TObject Sender);
    void RB1Click(TObject Sender);
    void Refresh1Click(TObject Sender);
    void Open1Click(TObject Sender);
    void About1Click(TObject Sender);
    void Additems(const std::string& caption, const std::string& subItem);
    void FormClose(TObject Sender, gui::CloseAction& Action);
    void Turnbuttonsoff();
    void AddHistory();
    void HistoryItemClick(TObject Sender);
    void ClearHistory1Click(TObject Sender);
    void Close1Click(TObject Sender);
    void Histmaint(const std::string& path);
    void Edit1Change(TObject Sender);
    bool LoadDLLandCreateSafe();

    // True once shutdown has begun releasing what the window holds: from then
    // on no event handler runs.
    bool Released() const { return released_; }

    // The user's regional date and time settings, for the snapshot label: read
    // for the first answer, and again for the next answer after Windows
    // announces a change of settings.
    quillmor::query::RegionalSettings Regional;

protected:
    // Binds a handler to an event: it runs with `sender` unless the window's
    // resources have been released (UnLoadDLL lets messages through while it
    // releases the library). Menu entries made at run time bind through it too.
    std::function<void()> Handler(void (Tmainform::*method)(TObject), TObject sender);

private:
    // The failed start: tells why, then "Terminating Application", and asks
    // the application to end once its event loop runs.
    void FailStart();
    // Fills ImageList1 with the bulbs: image 0 unlit, image 1 lit.
    void LoadBulbs();
    void ReadRegional();
    // The result list: emptied, or showing `shown_` (a virtual list, which
    // asks for the texts of the rows that it shows).
    void ClearList();
    void ShowRows();

    std::unique_ptr<MainformSeams> seams_;
    // Shared with the list's text source: the rows live as long as the list
    // may ask for them, whichever of the two lets go first.
    std::shared_ptr<quillmor::presenter::ShownRows> shown_;
    bool released_ = false;
    bool regionalRead_ = false; // Regional holds the settings in force
};

// The main window of the program, made by the program entry.
extern Tmainform* mainform;
