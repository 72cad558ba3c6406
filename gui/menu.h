// The main menu: a menu bar of menus whose items can be added and removed
// while the program runs. Each item has its own command number, reflected to
// the item's onClick by the form.
#pragma once

#include "gui/handles.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class Form;
class MainMenu;

class MenuItem {
public:
    // A caption of "-" makes a separator. "&" marks the access key.
    explicit MenuItem(std::string caption, std::function<void()> onClick = {});
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    const std::string& Caption() const { return caption_; }
    // The shortcut shown beside the item and obeyed while its form is active,
    // e.g. Shortcut(VK_X, FALT); zero key for none.
    void SetShortcut(WORD key, BYTE modifiers);
    WORD ShortcutKey() const { return key_; }
    BYTE ShortcutModifiers() const { return modifiers_; }
    UINT Command() const { return command_; }
    std::function<void()> onClick;

    // Items of a drop-down menu.
    MenuItem* Add(std::unique_ptr<MenuItem> item);
    // Removes (and destroys) item `index`.
    void Delete(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    MenuItem* Item(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    HMENU Handle() const { return menu_.get(); }
    // The text Windows shows: the caption, then a tab and the shortcut's name.
    std::string MenuText() const;

private:
    friend class MainMenu;
    void Rebuild(); // the whole Win32 drop-down, from the items
    // The Win32 entry of `item` at `position` of `menu`.
    static void InsertEntry(HMENU menu, UINT position, const MenuItem& item);
    // The Win32 entry of sub-item `item` made again, after its text or kind changed.
    void ReplaceEntry(const MenuItem& item);
    void SetOwner(MainMenu* owner);
    MenuItem* Find(UINT command);
    std::string caption_;
    WORD key_ = 0;
    BYTE modifiers_ = 0;
    UINT command_;
    UniqueMenu menu_; // the drop-down of an item that has items
    MainMenu* owner_ = nullptr;
    MenuItem* parent_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

// The name of a shortcut as a menu shows it, e.g. "Alt+X", "Ctrl+Shift+F5".
std::string ShortcutText(WORD key, BYTE modifiers);

class MainMenu {
public:
    MainMenu();
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // A menu of the menu bar, e.g. "&File".
    MenuItem* Add(std::unique_ptr<MenuItem> menu);
    HMENU Handle() const { return bar_.get(); }
    // Finds the item of a command number (for WM_COMMAND from the menu or an accelerator).
    MenuItem* FindCommand(UINT command) const;
    // The accelerator table of the items' shortcuts; rebuilt after changes.
    HACCEL Accelerators();
    void Changed(); // redraws the bar and forgets the accelerator table

private:
    friend class Form;
    friend class MenuItem;
    void ReplaceBarEntry(const MenuItem& menu);
    void ItemsChanged(); // forgets the accelerator table
    void CollectAccels(const MenuItem& item, std::vector<ACCEL>& out) const;
    UniqueMenu bar_;
    UniqueAccel accel_;
    Form* form_ = nullptr; // the form that shows the bar
    std::vector<std::unique_ptr<MenuItem>> menus_;
};

} // namespace gui
