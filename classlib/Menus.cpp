/*
 * Menu items form a tree: each TMenuItem keeps its children in FItems and a back-pointer in
 * FParent, and Add also makes the parent the child's component owner. Clicking an item runs its
 * OnClick handler or else executes its action, and the item asks for free notification on that
 * action so it can drop the pointer when the action goes away. TPopupMenu::Popup builds a native
 * popup menu from the visible part of its root item's tree, shows it, destroys it, then clicks the
 * chosen leaf.
 */
#include "Menus.h"

#include "Forms.h"
#include "PlatformText.h"

#include <algorithm>

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Leaving the parent's list keeps it free of a dangling pointer; children are not deleted here,
// only their back-pointer is cleared.
TMenuItem::~TMenuItem()
{
    if (FParent != nullptr)
        FParent->FItems.erase(std::remove(FParent->FItems.begin(), FParent->FItems.end(), this),
                              FParent->FItems.end());
    for (TMenuItem* child : FItems)
        child->FParent = nullptr;
}

void TMenuItem::SetAction(TBasicAction* action)
{
    // The old action is unsubscribed before the pointer changes, so Notification only ever matches
    // the current action.
    if (FAction != nullptr)
        RemoveFreeNotification(FAction);
    FAction = action;
    if (FAction != nullptr)
        FreeNotification(FAction);
}

bool TMenuItem::Enabled() const
{
    // An assigned TCustomAction decides the state; any other action, or none, falls back to
    // FEnabled.
    if (const auto* action = dynamic_cast<const TCustomAction*>(FAction)) {
        return action->Enabled();
    }
    return FEnabled;
}

void TMenuItem::Add(TMenuItem* item)
{
    // Re-adding an item already in this list first removes it, so it ends up last and never
    // appears twice.
    if (item->FParent != nullptr)
        item->FParent->Remove(item);
    if (item->Owner() != this) {
        if (item->Owner() != nullptr)
            item->Owner()->RemoveComponent(item);
        InsertComponent(item);
    }
    item->FParent = this;
    FItems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
    item->FParent = nullptr;
}

void TMenuItem::Clear()
{
    // Each delete shrinks FItems through the destructor, which is what ends the loop.
    while (!FItems.empty())
        delete FItems.back();   // the destructor takes it out of this item and the owner
}

void TMenuItem::Click()
{
    // OnClick takes precedence over the action.
    if (OnClick.Assigned())
        OnClick(this);
    else if (FAction != nullptr)
        FAction->Execute();
}

void TMenuItem::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Clearing FAction keeps Enabled and Click from touching a freed action.
    if (operation == TOperation::opRemove && component == FAction)
        FAction = nullptr;
}

// The root item holds the top-level items and is never shown itself.
TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

std::string TMenuItem::Caption() const { return plat::WideToSystem(FCaption); }

void TMenuItem::SetCaption(const std::string& caption) { FCaption = plat::SystemToWide(caption); }

TBitmap* TMenuItem::Bitmap()
{
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    return FBitmap.get();
}

namespace {

// Builds the system menu of item's children; ids index into items.
HMENU BuildMenu(TMenuItem* item, std::vector<TMenuItem*>& items)
{
    // Only leaves get ids, their 1-based position in items (push_back comes before size()), so id
    // 0 stays free for TrackPopupMenu's "nothing chosen".
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (!child->Visible())
            continue;
        if (child->Caption() == "-") {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (child->Enabled() ? 0 : MF_GRAYED) | (child->Checked() ? MF_CHECKED : 0);
        const wchar_t* text = plat::WideChars(child->WideCaption());
        if (child->Count() > 0) {
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(BuildMenu(child, items)), text);
        } else {
            items.push_back(child);
            AppendMenuW(menu, flags, items.size(), text);
        }
    }
    return menu;
}

}  // namespace

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup.Assigned())
        OnPopup(this);
    std::vector<TMenuItem*> items;
    HMENU menu = BuildMenu(FItems, items);
    HWND owner = Application != nullptr ? Application->Handle() : nullptr;
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command message;
    // choosing the third leaf returns 3, which selects items[2].
    UINT chosen = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, owner, nullptr);
    DestroyMenu(menu);
    if (chosen > 0 && chosen <= items.size())
        items[chosen - 1]->Click();
}
