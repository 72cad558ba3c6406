// The base of every control: a real Win32 child window, so screen readers and
// automation read its text. Positions are pixels in the parent's client area,
// at 96 dots per inch, never scaled. Defined over control.cpp (the window,
// its text, font and state), window_table.cpp (the table of windows and the
// subclass that binds each to its object), layout.cpp (docking and anchors)
// and container.cpp (children, tab order, reflected notifications).
#pragma once

#include "gui/font.h"
#include "gui/handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace gui {

class Container;

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

// Docking: the control sticks to that side of its parent and spans its width
// (Top, Bottom), or fills what the docked controls leave (Fill).
enum class Dock { None, Top, Bottom, Fill };

// Anchors: which edges of the parent the control keeps its distance to.
// Left+Top (the default) keeps position and size; Left+Top+Right widens with
// the parent; Top+Right moves with the right edge.
struct Anchors {
    bool left = true, top = true, right = false, bottom = false;
};

// What every control's creation description holds; Control::ApplyArgs
// applies it all, once the window exists.
struct ControlArgs {
    Bounds bounds;
    Dock dock = Dock::None;
    Anchors anchors;
    int tabOrder = 0;
    std::string hint; // the tooltip; empty: none
    int tag = 0;      // Control::tag
};

class Form;

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    HWND Handle() const { return hwnd_; }
    // The form the control stands in (itself for a form), or null.
    Form* ParentForm();
    // The object of one of this layer's windows, or null for any other window.
    static Control* FromHandle(HWND hwnd);

    void SetBounds(const Bounds& b);
    Bounds GetBounds() const; // position in the parent's client area
    void SetDock(Dock d);

    // Window text. SetText replaces it only when it differs (compared exactly).
    virtual void SetText(const std::string& text);
    std::string Text() const;

    void SetVisible(bool visible);
    void SetFocus();
    bool Focused() const;

    // Whether Tab stops at the control (its place in the tab order is ControlArgs::tabOrder).
    void SetTabStop(bool stop);

    // A tooltip over the control, shown when non-empty. The event loop hands
    // the tooltip the mouse's messages for the control (no subclass: under
    // Wine a comctl32 subclass asks the server for a window property on
    // every message of the window).
    void SetHint(const std::string& hint);
    bool HasHint() const { return hinted_; }

    // The number of the screen's cursor table that the pointer takes over the
    // control; 0 (or a number without an entry) shows the default arrow.
    void SetCursor(int cursorNumber) { cursor_ = cursorNumber; }

    void SetFont(const FontSpec& font);
    const FontSpec& Font() const { return font_; }

    // Free use by the program (the option buttons carry their option code).
    int tag = 0;

protected:
    Control() = default;
    // Creates the child window and subclasses it so its messages reach HandleMessage.
    // Throws quillmor::win::Failure when Windows cannot create the window.
    void CreateChild(Container* parent, const char* className, const std::string& text, DWORD style,
                     DWORD exStyle, const Bounds& b);
    // Binds a window to this object by subclassing it: its messages reach
    // HandleMessage, and what that leaves goes on to the procedure the window
    // had before (DefaultProc). A window of this layer is bound once.
    void Attach(HWND hwnd);
    // The common settings of a control's creation description: anchors, tab
    // order, docking, hint and tag.
    void ApplyArgs(const ControlArgs& args);
    // Messages of the control's own window; return DefaultProc(...) for the rest.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);

    // Notifications that the parent reflects back to the control that raised them.
    friend class Container;
    virtual void OnCommand(WORD /*code*/) {}
    virtual LRESULT OnNotify(NMHDR* /*hdr*/) { return 0; }
    virtual bool OnDrawItem(DRAWITEMSTRUCT* /*dis*/) { return false; }
    // WM_CTLCOLOR*: a brush for the background, or null for the default.
    virtual HBRUSH OnCtlColor(HDC dc);

    HWND hwnd_ = nullptr;
    Container* parent_ = nullptr;

private:
    friend class Form;
    // The window procedure of every window of this layer: the message goes
    // to the object's HandleMessage; a failure that escapes becomes the error report.
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    // The one way a window and its object part: the object forgets the
    // window and takes no more of its messages (when either goes first).
    void Detach();
    // Gives the window its font; `redraw` when it may already show text.
    void ApplyFont(bool redraw = true);
    void RecordMargins(); // distances to the parent's right and bottom edges
    void Place(const Bounds& b); // moves without touching the recorded margins
    // The procedure beneath this layer's, and whether it takes UTF-16.
    WNDPROC original_ = nullptr;
    bool unicode_ = false;
    int rightMargin_ = 0, bottomMargin_ = 0;
    Dock dock_ = Dock::None;
    Anchors anchors_;
    FontSpec font_;
    int cursor_ = 0;
    int tabOrder_ = 0;
    bool hinted_ = false; // the form's tooltip has a tool for it
};

// A control that holds others: reflects their notifications to them and lays
// them out (docking and anchoring) when its size changes.
class Container : public Control {
public:
    ~Container() override;
    // Lays the children out again; called on every size change. Does
    // nothing while the form holds its layout (FormArgs::holdLayout).
    void Realign();
    // Realign, then the same in every container below, parents first.
    void RealignTree();

protected:
    friend class Control;
    // The part of the client area that docked children share (inside a bevel).
    virtual RECT AlignArea() const;
    // Puts a child just made in its place in the tab order (Windows walks the
    // tab order in z-order), the others being in order already.
    void PlaceInTabOrder(Control* c);
    void AddChild(Control* c);
    void RemoveChild(Control* c);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Reflects WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR* to the child;
    // true when handled (result in *result).
    bool Reflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

private:
    std::vector<Control*> children_; // in creation order, which is the docking order
};

} // namespace gui
