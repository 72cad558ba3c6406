// The controls of this layer, each a real Win32 child window. Each has a
// creation description (Args) with the designed values, and typed event
// members. Each kind is defined in a file of its own: panel.cpp,
// group_box.cpp, label.cpp, bevel.cpp, edit.cpp, bit_button.cpp,
// list_view.cpp, status_bar.cpp.
#pragma once

#include "gui/control.h"
#include "gui/graphics.h"

#include <functional>
#include <string>

namespace gui {

enum class BevelKind { None, Lowered, Raised };

// A panel: a plain container with an optional bevel and no caption.
class Panel : public Container {
public:
    struct Args : ControlArgs {
        BevelKind bevel = BevelKind::None;
    };
    Panel(Container* parent, const Args& args);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    RECT AlignArea() const override;

private:
    BevelKind bevel_;
};

// A group box: a captioned frame that holds controls.
class GroupBox : public Container {
public:
    struct Args : ControlArgs {
        std::string caption;
    };
    GroupBox(Container* parent, const Args& args);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// A static label, on one line: a text longer than a fixed-size label is cut
// at its right edge, never wrapped. Auto-sized labels take the size of their text.
class Label : public Control {
public:
    struct Args : ControlArgs {
        std::string caption;
        bool autoSize = true;
        FontSpec font;                // the window's default font unless set
        COLORREF color = CLR_INVALID; // text colour; CLR_INVALID: window text
    };
    Label(Container* parent, const Args& args);
    std::function<void()> onClick;

    // Sets the text and, for an auto-sized label, its size.
    void SetText(const std::string& text) override;

protected:
    void OnCommand(WORD code) override;
    HBRUSH OnCtlColor(HDC dc) override;

private:
    void AutoSize();
    COLORREF color_;
    bool autoSize_;
};

// A bevel: a lowered rectangular frame drawn around other controls.
class Bevel : public Control {
public:
    struct Args : ControlArgs {};
    Bevel(Container* parent, const Args& args);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
};

// A one-line edit box. onChange fires only when the text really changes:
// a key typed, text pasted or deleted, or SetText with a different text.
class Edit : public Control {
public:
    struct Args : ControlArgs {
        std::string text;
    };
    Edit(Container* parent, const Args& args);
    void SetText(const std::string& text) override;
    std::function<void()> onChange;

protected:
    void OnCommand(WORD code) override;

private:
    void CheckChange(); // fires onChange when the text differs from the last seen
    std::string lastText_;
};

// A bitmap button: a push button with a caption and/or a glyph whose
// bottom-left pixel's colour is drawn transparent, so the face shows through.
// A glyph button may keep its caption undrawn: the caption is still its
// window text, the name that screen readers and automation give it.
class BitButton : public Control {
public:
    // The library kinds: Close makes a close request of its form when clicked;
    // Ok gives its form the modal result Ok. Their glyphs are the program's,
    // given in Args like any other.
    enum class Kind { Custom, Close, Ok };
    struct Args : ControlArgs {
        std::string caption;
        Kind kind = Kind::Custom;
        Bitmap glyph; // the button keeps a copy of its own; empty: none
        bool captionShown = true; // false: the caption names the button but is not drawn
        bool isDefault = false; // Enter clicks it
        bool isCancel = false;  // Esc clicks it
        int modalResult = 0;
    };
    BitButton(Container* parent, const Args& args);

    // Replaces the glyph (the button keeps its own copy) and redraws.
    void SetGlyph(const Bitmap& glyph);
    // The button's own glyph, to draw into in place.
    Bitmap& Glyph() { return glyph_; }
    void RedrawGlyph();
    void Click(); // as if the user clicked it
    std::function<void()> onClick;

    // Draws the button's face, glyph and caption into `dc` within `rc`.
    void Paint(HDC dc, const RECT& rc, bool pressed, bool focused, bool disabled) const;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnCommand(WORD code) override;
    bool OnDrawItem(DRAWITEMSTRUCT* dis) override;

private:
    Kind kind_;
    bool default_, cancel_, captionShown_;
    int modalResult_;
    Bitmap glyph_;
};

// A report-style list view with columns.
class ListView : public Control {
public:
    struct Column {
        std::string caption;
        int width;
    };
    struct Args : ControlArgs {
        std::vector<Column> columns;
        // An owner-data (virtual) list: it holds no rows of its own, only
        // their count, and asks SetRows' text source for the texts of the
        // rows that it shows. A list that is none shows no rows.
        bool ownerData = false;
    };
    ListView(Container* parent, const Args& args);

    // The text of an owner-data list's row (from 0) in a column (from 0),
    // asked for whenever the list or anyone reading it through its messages
    // needs it. It must not throw.
    using RowText = std::function<std::string(int row, int column)>;

    // The most rows an owner-data list takes. The control itself accepts any
    // int as its count, but every change of the selection costs time in
    // proportion to the count under Wine (about a tenth of a second at this
    // count, seconds at ten times as many), and past INT_MAX divided by the
    // row height the rows' positions overflow (the last rows can no longer
    // be scrolled to, and End never returns).
    static constexpr int kMaxOwnerDataRows = 100000;

    // Owner data: the list shows `count` rows, their texts from `text`, the
    // first row at the top and none selected. False, and the list empty,
    // when the list is no owner-data list or the count lies outside
    // 0..kMaxOwnerDataRows.
    bool SetRows(int count, RowText text);
    // No rows (an owner-data list forgets its text source too).
    void Clear();
    int Count() const;

protected:
    LRESULT OnNotify(NMHDR* hdr) override;

private:
    void DeleteAll(); // Clear without holding the drawing back
    bool ownerData_ = false;
    RowText text_;
};

// A status bar docked at the bottom, with a size grip; no panels, no text.
class StatusBar : public Control {
public:
    struct Args : ControlArgs {};
    StatusBar(Container* parent, const Args& args);
};

} // namespace gui
