/*
 * Wraps the system list view and tree view controls and counts a toolbar's button children. Both
 * views make their window with CreateCommonControl, which creates a window of the system class and
 * hands it to SetHandle; the class layer then sees each message first and passes the rest on to
 * the system procedure. Every item operation is a message sent to Handle(), which creates the
 * window on first use. The tree view keeps one TTreeNode for each item it inserted and finds it
 * again by item handle; re-creating the window frees them all.
 */
#include "ComCtrls.h"

#include "PlatformText.h"

namespace {

// The longest item text read back from a control, in characters.
constexpr int kItemTextChars = 1024;

// Registers the list view and tree view window classes; it runs before every creation, so neither
// view depends on an earlier call.
void InitCommonControlClasses()
{
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&classes);
}

HWND CreateCommonControl(const TCreateParams& params, const wchar_t* className, DWORD style)
{
    InitCommonControlClasses();
    // The window gets the system class and the system's procedure, not ControlWindowProc, and no
    // caption; the caller's style bits are or'ed onto those of CreateParams.
    HWND window = CreateWindowExW(params.ExStyle, className, L"", params.Style | style, params.X, params.Y,
                                  params.Width, params.Height, params.WndParent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw EOSError("Error creating window of class " + FromWide(className));
    return window;
}

}  // namespace

// ---- TListView --------------------------------------------------------------------------------

TListView::TListView(TComponent* owner) : TWinControl(owner)
{
    FWidth = 250;
    FHeight = 150;
    SetTabStop(true);
}

void TListView::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    HWND window = CreateCommonControl(params, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // Report view shows item text in columns, so one column is inserted, as wide as the control; a
    // width of zero or less gives 100 pixels.
    column.cx = params.Width > 0 ? params.Width : 100;
    SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SetHandle(window);
}

int TListView::ItemCount() { return static_cast<int>(SendMessageW(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

int TListView::AddItem(const std::u16string& caption)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserting at the current count appends: with 3 items the new one gets index 3, which the
    // message answers; a negative answer raises EOutOfMemory.
    item.iItem = ItemCount();
    item.pszText = const_cast<wchar_t*>(plat::WideChars(caption));
    const LRESULT index = SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (index < 0)
        throw EOutOfMemory("Out of system resources");
    return static_cast<int>(index);
}

std::u16string TListView::ItemCaption(int index)
{
    wchar_t text[kItemTextChars] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = kItemTextChars;
    const LRESULT length = SendMessageW(Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(&item));
    // Text longer than 1023 characters comes back cut at that length; a negative length gives an
    // empty string.
    return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length < 0 ? 0 : length));
}

int TListView::SelectedIndex()
{
    // A start of -1 searches from the first item, so this is the lowest selected index, or -1 when
    // nothing is selected.
    return static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TListView::SetSelected(int index, bool selected)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int TListView::FocusedIndex()
{
    return static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TListView::SetFocused(int index)
{
    LVITEMW item{};
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int TListView::GetItemAt(int x, int y)
{
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    const LRESULT index = SendMessageW(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // The index only counts when the point lies on an item; space beside or below the items gives
    // -1.
    return (hit.flags & LVHT_ONITEM) != 0 ? static_cast<int>(index) : -1;
}

int TListView::ItemTop(int index)
{
    RECT bounds{};
    // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field before it fills the
    // rectangle in.
    bounds.left = LVIR_BOUNDS;
    SendMessageW(Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&bounds));
    return bounds.top;
}

void TListView::UpdateItems(int first, int last)
{
    SendMessageW(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
}

// ---- TTreeView --------------------------------------------------------------------------------

std::u16string TTreeNode::Text() const
{
    wchar_t text[kItemTextChars] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = FItem;
    item.pszText = text;
    item.cchTextMax = kItemTextChars;
    SendMessageW(FOwner->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The copy ends at the first null character, so long text is cut at 1023 characters.
    return reinterpret_cast<const char16_t*>(text);
}

TTreeNode* TTreeNode::Parent() const
{
    auto parent = reinterpret_cast<HTREEITEM>(
        SendMessageW(FOwner->Handle(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(FItem)));
    // A top-level item has no parent handle, and NodeOf turns that into nullptr.
    return FOwner->NodeOf(parent);
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner)
{
    FWidth = 200;
    FHeight = 200;
    SetTabStop(true);
}

TTreeView::~TTreeView() = default;

void TTreeView::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    // The item handles of the old window die with it, so every TTreeNode pointer handed out before
    // is freed here and must not be kept across a re-creation.
    FNodes.clear();
    SetHandle(CreateCommonControl(params, WC_TREEVIEWW, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT));
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::u16string& text)
{
    TVINSERTSTRUCTW insert{};
    // A null parent adds a top-level item; each new item goes after its last sibling.
    insert.hParent = parent != nullptr ? parent->ItemId() : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(plat::WideChars(text));
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(Handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item == nullptr)
        throw EOutOfMemory("Out of system resources");
    // The owner keeps the node; callers get a pointer that stays valid until the window is created
    // again or the view goes.
    FNodes.push_back(std::make_unique<TTreeNode>(this, item));
    return FNodes.back().get();
}

// Only items added through AddChild have a node; any other handle gives nullptr, found by a linear
// search.
TTreeNode* TTreeView::NodeOf(HTREEITEM item) const
{
    if (item == nullptr)
        return nullptr;
    for (const auto& node : FNodes)
        if (node->ItemId() == item)
            return node.get();
    return nullptr;
}

TTreeNode* TTreeView::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    HWND tree = Handle();
    auto next = [tree](UINT relation, HTREEITEM from) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
    };
    // Walks the items depth first, parents before children: child first, else next sibling, else
    // climbing parents until one has a next sibling. For a root A with children B and C and a
    // second root D, the indexes are A 0, B 1, C 2, D 3.
    HTREEITEM item = next(TVGN_ROOT, nullptr);
    for (int i = 0; i < index && item != nullptr; ++i) {
        HTREEITEM step = next(TVGN_CHILD, item);
        while (step == nullptr && item != nullptr) {
            step = next(TVGN_NEXT, item);
            if (step == nullptr)
                item = next(TVGN_PARENT, item);
        }
        item = step;
    }
    return NodeOf(item);
}

// ---- TToolBar ---------------------------------------------------------------------------------

int TToolBar::ButtonCount() const
{
    int count = 0;
    // Only children that are TToolButton count; other controls on the bar are skipped.
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i)) != nullptr)
            ++count;
    return count;
}
