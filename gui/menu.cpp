#include "gui/menu.h"

#include "gui/form.h"

#include <set>

namespace gui {

namespace {
// Takes every entry out of `menu` without destroying the drop-downs they
// lead to: each has an owner of its own.
void RemoveEntries(HMENU menu) {
    if (menu)
        while (::GetMenuItemCount(menu) > 0) ::RemoveMenu(menu, 0, MF_BYPOSITION);
}

// Menu commands lie above every child window id, below 0xFFFF (WM_COMMAND
// carries 16 bits). Numbers freed by deleted items are used again, so a
// long run that rebuilds its menu often never runs out.
constexpr UINT kFirstCommand = 0x8000;
constexpr UINT kLastCommand = 0xEFFF;
std::set<UINT>& UsedCommands() {
    static std::set<UINT> used;
    return used;
}
UINT AllocateCommand() {
    static UINT next = kFirstCommand;
    auto& used = UsedCommands();
    for (UINT tries = 0; tries <= kLastCommand - kFirstCommand; ++tries) {
        UINT c = next;
        next = next >= kLastCommand ? kFirstCommand : next + 1;
        if (used.insert(c).second) return c;
    }
    return 0; // every number in use: the item gets none
}
} // namespace

std::string ShortcutText(WORD key, BYTE modifiers) {
    if (!key) return {};
    std::string s;
    if (modifiers & FCONTROL) s += "Ctrl+";
    if (modifiers & FSHIFT) s += "Shift+";
    if (modifiers & FALT) s += "Alt+";
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        s += static_cast<char>(key);
    } else if (key >= VK_F1 && key <= VK_F24) {
        s += "F" + std::to_string(key - VK_F1 + 1);
    } else {
        switch (key) {
        case VK_RETURN: s += "Enter"; break;
        case VK_ESCAPE: s += "Esc"; break;
        case VK_SPACE: s += "Space"; break;
        case VK_DELETE: s += "Del"; break;
        case VK_INSERT: s += "Ins"; break;
        case VK_BACK: s += "BkSp"; break;
        case VK_TAB: s += "Tab"; break;
        case VK_HOME: s += "Home"; break;
        case VK_END: s += "End"; break;
        case VK_PRIOR: s += "PgUp"; break;
        case VK_NEXT: s += "PgDn"; break;
        case VK_LEFT: s += "Left"; break;
        case VK_RIGHT: s += "Right"; break;
        case VK_UP: s += "Up"; break;
        case VK_DOWN: s += "Down"; break;
        default: {
            char name[32] = {};
            LONG scan = static_cast<LONG>(::MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
            if (::GetKeyNameTextA(scan, name, sizeof name) > 0) s += name;
        }
        }
    }
    return s;
}

// --- MenuItem ---------------------------------------------------------------

MenuItem::MenuItem(std::string caption, std::function<void()> handler)
    : onClick(std::move(handler)), caption_(std::move(caption)), command_(AllocateCommand()) {}

MenuItem::~MenuItem() {
    if (command_) UsedCommands().erase(command_);
    RemoveEntries(menu_.get());
    items_.clear();
    // menu_ goes last, empty. Items are deleted only once they are off their
    // menu (Delete) or with the bar, which lets go of its drop-downs first.
}

std::string MenuItem::MenuText() const {
    std::string text = caption_;
    if (key_) text += "\t" + ShortcutText(key_, modifiers_);
    return text;
}

void MenuItem::SetShortcut(WORD key, BYTE modifiers) {
    key_ = key;
    modifiers_ = modifiers;
    if (parent_) parent_->ReplaceEntry(*this);
    else if (owner_) owner_->ReplaceBarEntry(*this);
}

MenuItem* MenuItem::Add(std::unique_ptr<MenuItem> item) {
    if (!menu_) {
        menu_.reset(::CreatePopupMenu());
        // The item becomes a drop-down of its menu.
        if (parent_) parent_->ReplaceEntry(*this);
        else if (owner_) owner_->ReplaceBarEntry(*this);
    }
    MenuItem* raw = item.get();
    raw->parent_ = this;
    raw->SetOwner(owner_);
    items_.push_back(std::move(item));
    // Only the new entry goes into the Win32 menu: rebuilding the whole
    // drop-down on every Add made a ten-entry history block cost a fifth of
    // a second under Wine.
    InsertEntry(menu_.get(), static_cast<UINT>(items_.size() - 1), *raw);
    if (owner_) owner_->ItemsChanged();
    return raw;
}

void MenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    std::unique_ptr<MenuItem> gone = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    // Removed, not deleted: the item's own drop-down is detached here and
    // destroyed with the item.
    if (menu_) ::RemoveMenu(menu_.get(), static_cast<UINT>(index), MF_BYPOSITION);
    if (owner_) owner_->ItemsChanged();
}

void MenuItem::SetOwner(MainMenu* owner) {
    owner_ = owner;
    for (auto& i : items_) i->SetOwner(owner);
}

MenuItem* MenuItem::Find(UINT command) {
    if (command_ == command && items_.empty()) return this;
    for (auto& i : items_)
        if (MenuItem* f = i->Find(command)) return f;
    return nullptr;
}

void MenuItem::InsertEntry(HMENU menu, UINT position, const MenuItem& item) {
    const std::string text = item.MenuText();
    const UINT at = MF_BYPOSITION;
    if (item.caption_ == "-")
        ::InsertMenuA(menu, position, at | MF_SEPARATOR, 0, nullptr);
    else if (item.menu_)
        ::InsertMenuA(menu, position, at | MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(item.menu_.get()),
                      text.c_str());
    else
        ::InsertMenuA(menu, position, at | MF_STRING, item.command_, text.c_str());
}

void MenuItem::ReplaceEntry(const MenuItem& item) {
    if (!menu_) return;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) {
            // Removed, not modified: ModifyMenu would destroy a drop-down it replaces.
            ::RemoveMenu(menu_.get(), static_cast<UINT>(i), MF_BYPOSITION);
            InsertEntry(menu_.get(), static_cast<UINT>(i), item);
            break;
        }
    if (owner_) owner_->ItemsChanged();
}

void MenuItem::Rebuild() {
    if (!menu_) return;
    // Removed, not deleted: the drop-downs of sub-items stay alive.
    RemoveEntries(menu_.get());
    for (size_t i = 0; i < items_.size(); ++i) InsertEntry(menu_.get(), static_cast<UINT>(i), *items_[i]);
    if (owner_) owner_->ItemsChanged();
}

// --- MainMenu ---------------------------------------------------------------

MainMenu::MainMenu() : bar_(::CreateMenu()) {}

MainMenu::~MainMenu() {
    if (form_) form_->DetachMenu();
    RemoveEntries(bar_.get());
    menus_.clear(); // each destroys its own drop-down
}

MenuItem* MainMenu::Add(std::unique_ptr<MenuItem> menu) {
    MenuItem* raw = menu.get();
    raw->SetOwner(this);
    raw->parent_ = nullptr;
    if (!raw->menu_) raw->menu_.reset(::CreatePopupMenu());
    raw->Rebuild();
    menus_.push_back(std::move(menu));
    if (bar_) MenuItem::InsertEntry(bar_.get(), static_cast<UINT>(menus_.size() - 1), *raw);
    Changed();
    return raw;
}

void MainMenu::ReplaceBarEntry(const MenuItem& menu) {
    if (!bar_) return;
    for (size_t i = 0; i < menus_.size(); ++i)
        if (menus_[i].get() == &menu) {
            ::RemoveMenu(bar_.get(), static_cast<UINT>(i), MF_BYPOSITION);
            MenuItem::InsertEntry(bar_.get(), static_cast<UINT>(i), menu);
            break;
        }
    Changed();
}

MenuItem* MainMenu::FindCommand(UINT command) const {
    if (!command) return nullptr;
    for (auto& m : menus_)
        if (MenuItem* f = m->Find(command)) return f;
    return nullptr;
}

void MainMenu::CollectAccels(const MenuItem& item, std::vector<ACCEL>& out) const {
    if (item.key_ && item.command_ && item.items_.empty())
        out.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | item.modifiers_), item.key_,
                            static_cast<WORD>(item.command_)});
    for (auto& i : item.items_) CollectAccels(*i, out);
}

HACCEL MainMenu::Accelerators() {
    if (!accel_) {
        std::vector<ACCEL> table;
        for (auto& m : menus_) CollectAccels(*m, table);
        if (!table.empty()) accel_.reset(::CreateAcceleratorTableA(table.data(), static_cast<int>(table.size())));
    }
    return accel_.get();
}

void MainMenu::Changed() {
    ItemsChanged();
    if (form_ && form_->Handle()) ::DrawMenuBar(form_->Handle());
}

void MainMenu::ItemsChanged() {
    // The bar shows only the menus' captions: a change inside a drop-down
    // needs no redraw of it, only a new accelerator table, built when next asked.
    accel_.reset();
}

} // namespace gui
