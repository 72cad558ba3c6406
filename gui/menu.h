// The main menu: a menu bar of menus whose items can be added and removed
// while the program runs. Each item has its own command number, reflected to
// the item's onClick by the form.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class MenuItem {
public:
    // A caption of "-" makes a separator. "&" marks the access key.
    explicit MenuItem(std::string caption, std::function<void()> onClick = {});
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
    MenuItem* Item(int index) const { return items_[index].get(); }
    HMENU Handle() const { return menu_; }

private:
    friend class MainMenu;
    void Rebuild(); // the Win32 menu after a change
    std::string caption_;
    WORD key_ = 0;
    BYTE modifiers_ = 0;
    UINT command_;
    HMENU menu_ = nullptr;
    class MainMenu* owner_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

class MainMenu {
public:
    MainMenu();
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // A menu of the menu bar, e.g. "&File".
    MenuItem* Add(std::unique_ptr<MenuItem> menu);
    HMENU Handle() const { return bar_; }
    // Finds the item of a command number (for WM_COMMAND from the menu or an accelerator).
    MenuItem* FindCommand(UINT command) const;
    // The accelerator table of the items' shortcuts; rebuilt after changes.
    HACCEL Accelerators();
    void Changed(); // redraws the bar and forgets the accelerator table

private:
    HMENU bar_;
    HACCEL accel_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> menus_;
};

} // namespace gui
