// The base of every control: a real Win32 child window, so screen readers and
// automation read its text. Positions are pixels in the parent's client area,
// at 96 dots per inch, never scaled.
#pragma once

#include "gui/handles.h"

#include <windows.h>

#include <string>
#include <vector>

namespace gui {

class Container;

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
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

// The window font of a control: "MS Sans Serif", character height in pixels.
struct FontSpec {
    std::string face = "MS Sans Serif";
    int height = 11; // 8 points at 96 dpi
    bool bold = false;
    bool underline = false;
    COLORREF color = CLR_INVALID; // CLR_INVALID: the system window-text colour
};

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    HWND Handle() const { return hwnd_; }
    Container* Parent() const { return parent_; }

    void SetBounds(const Bounds& b);
    Bounds GetBounds() const; // position in the parent's client area
    void SetDock(Dock d);
    Dock GetDock() const { return dock_; }
    void SetAnchors(Anchors a);
    Anchors GetAnchors() const { return anchors_; }

    // Window text. SetText replaces it only when it differs (compared exactly).
    void SetText(const std::string& text);
    std::string Text() const;

    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;

    // Tab order among the siblings, from 0; controls that are no tab stop are skipped.
    void SetTabOrder(int order);
    void SetTabStop(bool stop);

    // A tooltip over the control, shown when non-empty.
    void SetHint(const std::string& hint);

    // The number of the screen's cursor table that the pointer takes over the
    // control; 0 (or a number without an entry) shows the default arrow.
    void SetCursor(int cursorNumber) { cursor_ = cursorNumber; }
    int CursorNumber() const { return cursor_; }

    void SetFont(const FontSpec& font);
    const FontSpec& Font() const { return font_; }

    // Free use by the program (the option buttons carry their option code).
    int tag = 0;

protected:
    Control() = default;
    // Creates the child window and subclasses it so its messages reach HandleMessage.
    void CreateChild(Container* parent, const char* className, const std::string& text, DWORD style,
                     DWORD exStyle, const Bounds& b);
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
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    WNDPROC original_ = nullptr;
    Dock dock_ = Dock::None;
    Anchors anchors_;
    FontSpec font_;
    UniqueFont hfont_;
    int cursor_ = 0;
    int tabOrder_ = 0;
    std::string hint_;
};

// A control that holds others: reflects their notifications to them and lays
// them out (docking and anchoring) when its size changes.
class Container : public Control {
public:
    const std::vector<Control*>& Children() const { return children_; }
    // Lays the children out again; called on every size change.
    void Realign();

protected:
    friend class Control;
    void AddChild(Control* c);
    void RemoveChild(Control* c);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    // Reflects WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR* to the child;
    // true when handled (result in *result).
    bool Reflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

private:
    std::vector<Control*> children_;
    int designWidth_ = 0, designHeight_ = 0; // client size when anchors were taken
};

} // namespace gui
