/*
 * Connects class-layer controls to Win32 windows. Every window of a class registered here runs
 * ControlWindowProc, which finds its control through a window property, or, for the first message
 * of a new window, through the control that CreateWindowHandle has just marked on this thread, and
 * passes each message down the control's chain of hooked procedures. Handles are made on demand,
 * parents before children, and destroyed children first; windows of another class can be adopted
 * with SetHandle, which saves their own procedure for DefaultHandler. Changes of bounds,
 * visibility and alignment feed back into Realign, which lays out aligned children in the parent's
 * client area.
 */
#include "Controls.h"

#include "Forms.h"
#include "PlatformText.h"

#include <algorithm>

namespace {

// The window property that ties a window to its control.
constexpr wchar_t kControlProp[] = L"ClasslibControl";

// The control whose window CreateWindowEx is making on this thread: its first messages arrive
// before CreateWindowEx returns the handle.
thread_local TWinControl* tCreationControl = nullptr;

}  // namespace

std::wstring ToWide(const std::string& text)
{
    const std::u16string wide = plat::SystemToWide(text);
    // Each UTF-16 unit is copied as one wchar_t, which on Windows is 16 bits wide, so the text
    // keeps its units unchanged.
    return std::wstring(wide.begin(), wide.end());
}

std::string FromWide(const std::wstring& text)
{
    return plat::WideToSystem(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

TShiftState KeyDataToShiftState(LPARAM keyData)
{
    TShiftState s = 0;
    // GetKeyState is negative when its high bit is set, meaning the key is down right now.
    if (GetKeyState(VK_SHIFT) < 0) s |= ShiftBit(TShiftFlag::ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s |= ShiftBit(TShiftFlag::ssCtrl);
    if ((keyData & 0x20000000) != 0) s |= ShiftBit(TShiftFlag::ssAlt);
    return s;
}

// MK_ flags carry no Alt state, so Alt is read from the keyboard; ssDouble is never set here.
TShiftState MouseKeysToShiftState(WPARAM keys)
{
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ShiftBit(TShiftFlag::ssShift);
    if (keys & MK_CONTROL) s |= ShiftBit(TShiftFlag::ssCtrl);
    if (keys & MK_LBUTTON) s |= ShiftBit(TShiftFlag::ssLeft);
    if (keys & MK_RBUTTON) s |= ShiftBit(TShiftFlag::ssRight);
    if (keys & MK_MBUTTON) s |= ShiftBit(TShiftFlag::ssMiddle);
    if (GetKeyState(VK_MENU) < 0) s |= ShiftBit(TShiftFlag::ssAlt);
    return s;
}

// ---- window procedure chain ---------------------------------------------------------------

void TWndHook::Attach(TControl* control)
{
    // Detaching first means attaching an already attached hook moves it to the head of the chain
    // instead of linking it twice.
    Detach();
    FControl = control;
    // The current head may be the control's WndProc or another hook's procedure; CallNext forwards
    // to it.
    FNext = control->FWindowProc;
    control->FWindowProc = FProc;
    control->FHooks.push_back(this);
}

void TWndHook::Detach()
{
    if (FControl == nullptr) {
        return;
    }
    TControl* control = FControl;
    auto& hooks = control->FHooks;
    const auto it = std::find(hooks.begin(), hooks.end(), this);
    // With hooks A, B and C attached in that order, C is the head, C calls B and B calls A;
    // detaching B leaves C calling A, and detaching C makes B the head again.
    if (it != hooks.end()) {
        // The hook attached right after this one calls this one as its next: it now calls
        // what stood behind this one. The newest hook is the head of the chain.
        if (it + 1 != hooks.end()) {
            (*(it + 1))->FNext = FNext;
        } else {
            control->FWindowProc = FNext;
        }
        hooks.erase(it);
    }
    // After this Attached() is false and CallNext does nothing.
    FControl = nullptr;
    FNext = TWndMethod();
}

void TWndHook::CallNext(TMessage& message) const
{
    // A detached hook forwards nothing, so the message keeps whatever Result it already had.
    if (FNext.Assigned()) {
        FNext(message);
    }
}

// ---- TControl -------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    FWindowProc = TWndMethod(this, &TControl::WndProc);
}

TControl::~TControl()
{
    // The hooks leave the chain before the control leaves its parent, so no hook is still linked
    // to a control that is being destroyed.
    DetachWindowHooks();
    if (FParent != nullptr) {
        FParent->RemoveControl(this);
    }
}

void TControl::DetachWindowHooks()
{
    // Each Detach erases its own entry, so the loop ends; going newest first, each one takes the
    // head branch and hands the head back one step at a time.
    while (!FHooks.empty()) {
        FHooks.back()->Detach();
    }
    // The reset also drops any procedure set with SetWindowProc.
    FWindowProc = TWndMethod(this, &TControl::WndProc);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) {
        return;
    }
    // SetParent never sets FParent itself: RemoveControl and InsertControl do it.
    if (FParent != nullptr) {
        FParent->RemoveControl(this);
    }
    if (parent != nullptr) {
        parent->InsertControl(this);
    }
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // The comparison runs before the fields change; a pure move fires no OnResize.
    const bool sized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (sized) {
        Resize();
    }
    // Only an aligned control makes its parent lay out again; Realign's guard stops the recursion
    // this can cause.
    if (FParent != nullptr && FAlign != TAlign::alNone) {
        FParent->Realign();
    }
}

void TControl::Resize()
{
    if (OnResize.Assigned()) {
        OnResize(this);
    }
}

void TControl::SetVisible(bool visible)
{
    if (visible == FVisible) {
        return;
    }
    // VisibleChanging runs while FVisible still holds the old value.
    VisibleChanging();
    FVisible = visible;
    // Perform goes through the chain, so hooks see the notice too, and it needs no window.
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
    if (FParent != nullptr) {
        FParent->Realign();
    }
}

// Only the flag changes here; TWinControl also enables or disables its window.
void TControl::SetEnabled(bool enabled) { FEnabled = enabled; }

void TControl::SetAlign(TAlign align)
{
    FAlign = align;
    if (FParent != nullptr) {
        FParent->Realign();
    }
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message goes straight to the head of the chain and never through the system queue, so it
    // is handled before Perform returns.
    TMessage message{msg, wParam, lParam, 0};
    FWindowProc(message);
    return message.Result;
}

bool TControl::Showing() const
{
    // Every control up to the topmost ancestor must be visible; one hidden parent hides all below
    // it.
    for (const TControl* c = this; c != nullptr; c = c->FParent) {
        if (!c->FVisible) {
            return false;
        }
    }
    return true;
}

void TControl::WndProc(TMessage& message) { DefaultHandler(message); }

// ---- TWinControl ----------------------------------------------------------------------------

LRESULT CALLBACK ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // CreateWindowExW delivers the first messages of a new window before it returns; the control
    // marked by CreateWindowHandle takes the window on the first of them and is cleared, so only
    // that one window is adopted.
    auto* control = static_cast<TWinControl*>(GetPropW(window, kControlProp));
    if (control == nullptr && tCreationControl != nullptr) {
        control = tCreationControl;
        tCreationControl = nullptr;
        control->FHandle = window;
        SetPropW(window, kControlProp, control);
    }
    // A window with no control, such as one created before the mark was set, gets default
    // processing.
    if (control == nullptr) {
        return DefWindowProcW(window, msg, wParam, lParam);
    }
    TMessage message{msg, wParam, lParam, 0};
    try {
        // WindowProc() is the head of the chain, so hooks run before the control's own WndProc.
        control->WindowProc()(message);
    } catch (const std::exception& e) {
        // Exceptions go to the application's handler when there is one and are dropped otherwise;
        // the Result set before the throw is answered.
        if (Application != nullptr) {
            Application->HandleException(control, e);
        }
    } catch (...) {
        // Nothing unwinds into the system.
    }
    if (msg == WM_NCDESTROY) {
        // The window is gone (its parent may have taken it along): forget it.
        RemovePropW(window, kControlProp);
        // The control is reset only when it still owns this window, not when it has already taken
        // another.
        if (control->FHandle == window) {
            control->FHandle = nullptr;
            // Reset so that a later window of this control starts out with the default procedure.
            control->FDefWndProc = DefWindowProcW;
        }
    }
    return message.Result;
}

TWinControl* FindControl(HWND window)
{
    // IsWindow rules out stale handles; a window without the property gives null.
    if (window == nullptr || !IsWindow(window)) {
        return nullptr;
    }
    return static_cast<TWinControl*>(GetPropW(window, kControlProp));
}

TWinControl* FindVCLWindow(POINT point)
{
    // Walks up the parent windows, so a window without a control, inside a control, resolves to
    // the nearest control around it.
    for (HWND w = WindowFromPoint(point); w != nullptr; w = GetParent(w)) {
        if (TWinControl* c = FindControl(w)) {
            return c;
        }
    }
    return nullptr;
}

TForm* GetParentForm(TControl* control)
{
    // Only the topmost ancestor is tested: a form that has a parent control is not returned.
    while (control != nullptr && control->Parent() != nullptr) {
        control = control->Parent();
    }
    return dynamic_cast<TForm*>(control);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Hooks belong to objects that may already be going: the window's last messages reach
    // only this control's own procedure.
    DetachWindowHooks();
    DestroyHandle();
    // The children lose their parent pointer so their own destructors do not call RemoveControl on
    // this control.
    for (TControl* child : FControls) {
        child->FParent = nullptr;
    }
    FControls.clear();
}

void TWinControl::InsertControl(TControl* control)
{
    // Children are kept in insertion order, which is also the order Realign places controls of the
    // same alignment.
    FControls.push_back(control);
    control->FParent = this;
    // A child's window is made or moved only when this control already has one; otherwise
    // CreateHandle makes it later. FParent is already set, so the child's CreateParams finds this
    // window as its parent.
    if (auto* win = dynamic_cast<TWinControl*>(control); win != nullptr && HandleAllocated()) {
        if (win->HandleAllocated()) {
            ::SetParent(win->FHandle, FHandle);
        } else {
            win->CreateHandle();
        }
    }
    Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    const auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it == FControls.end()) {
        return;
    }
    // The removed child's window is destroyed, not reparented; HandleNeeded creates it again when
    // it is used.
    FControls.erase(it);
    control->FParent = nullptr;
    if (auto* win = dynamic_cast<TWinControl*>(control); win != nullptr && win->HandleAllocated()) {
        win->DestroyHandle();
    }
    // The form is looked up after the removal, through this control, so it no longer keeps the
    // removed control as active.
    if (auto* form = GetParentForm(this); form != nullptr && form->ActiveControl() == control) {
        form->SetActiveControl(nullptr);
    }
    Realign();
}

void TWinControl::SetParentWindow(HWND window)
{
    // The raw window only counts while there is no parent control, as in CreateParams.
    FParentWindow = window;
    if (FParent == nullptr && HandleAllocated()) {
        ::SetParent(FHandle, window);
    }
}

HWND TWinControl::Handle()
{
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded()
{
    if (FHandle != nullptr) {
        return;
    }
    // The parent's CreateHandle also makes the windows of its children, this one included, hence
    // the second check.
    if (FParent != nullptr) {
        FParent->HandleNeeded();   // makes this one too
    }
    if (FHandle == nullptr) {
        CreateHandle();
    }
}

void TWinControl::CreateHandle()
{
    // An existing window is kept; children come after it because their CreateParams needs this
    // window as their parent.
    if (FHandle == nullptr) {
        CreateWnd();
    }
    for (TControl* child : FControls) {
        if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && !win->HandleAllocated()) {
            win->CreateHandle();
        }
    }
    Realign();
}

void TWinControl::DestroyHandle()
{
    if (FHandle == nullptr) {
        return;
    }
    // Children go first, so no child outlives the window it belongs to.
    for (TControl* child : FControls) {
        if (auto* win = dynamic_cast<TWinControl*>(child)) {
            win->DestroyHandle();
        }
    }
    DestroyWnd();
}

void TWinControl::RecreateWnd()
{
    // Without a window nothing happens; otherwise HandleNeeded rebuilds this window and, through
    // CreateHandle, the children's.
    if (FHandle == nullptr) {
        return;
    }
    DestroyHandle();
    HandleNeeded();
}

void TWinControl::CreateParams(TCreateParams& params)
{
    // The window class is named after ClassName(), so each class has its own registered window
    // class.
    params.WinClassName = ToWide(ClassName());
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    // A parent control wins over a raw parent window; with neither the window is a top-level
    // popup.
    if (FParent != nullptr) {
        params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        // Handle() may create the parent's window on the way.
        params.WndParent = FParent->Handle();
    } else if (FParentWindow != nullptr) {
        params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        params.WndParent = FParentWindow;
    } else {
        params.Style = WS_POPUP | WS_CLIPCHILDREN;
    }
    if (FVisible) {
        params.Style |= WS_VISIBLE;
    }
    if (FTabStop) {
        params.Style |= WS_TABSTOP;
    }
    if (!FEnabled) {
        params.Style |= WS_DISABLED;
    }
}

void TWinControl::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

void TWinControl::CreateWindowHandle(const TCreateParams& params)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class name is registered only once: the ClassStyle and Background of that first
    // registration hold for every later window of the class.
    if (!GetClassInfoExW(instance, params.WinClassName.c_str(), &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = params.ClassStyle;
        wc.lpfnWndProc = ControlWindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = params.Background;
        wc.lpszClassName = params.WinClassName.c_str();
        if (RegisterClassExW(&wc) == 0) {
            throw EOSError("Error creating window class " + FromWide(params.WinClassName));
        }
    }
    // Set only around the call, so ControlWindowProc gives the window's first message to this
    // control.
    tCreationControl = this;
    HWND window = CreateWindowExW(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                                  params.X, params.Y, params.Width, params.Height, params.WndParent, nullptr, instance,
                                  nullptr);
    // Cleared even when no message arrived, so a later, unrelated window cannot take this control.
    tCreationControl = nullptr;
    if (window == nullptr) {
        throw EOSError(std::string("Error creating window: ") + ClassName());
    }
    FHandle = window;
    // The fields then follow the bounds the system actually gave the window.
    UpdateBoundsFromWindow();
}

void TWinControl::DestroyWindowHandle()
{
    if (FHandle == nullptr) {
        return;
    }
    HWND window = FHandle;
    // An adopted window goes back to its own procedure, so ControlWindowProc never sees its
    // WM_NCDESTROY; the property and fields are reset here instead.
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ControlWindowProc) &&
        FDefWndProc != DefWindowProcW) {
        // An adopted window goes back to its own procedure before it is destroyed.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
        RemovePropW(window, kControlProp);
        FHandle = nullptr;
        FDefWndProc = DefWindowProcW;
        DestroyWindow(window);
        return;
    }
    // A window of a registered class has its WM_NCDESTROY handled by ControlWindowProc, which
    // resets the fields as well.
    DestroyWindow(window);
    FHandle = nullptr;
}

void TWinControl::SetHandle(HWND window)
{
    if (FHandle != nullptr && FHandle != window) {
        // Let go of the current window without destroying it.
        if (FDefWndProc != DefWindowProcW &&
            GetWindowLongPtrW(FHandle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ControlWindowProc)) {
            SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
            FDefWndProc = DefWindowProcW;
        }
        RemovePropW(FHandle, kControlProp);
        FHandle = nullptr;
    }
    // A null window only lets go; the same window again changes nothing.
    if (window == nullptr || window == FHandle) {
        return;
    }
    FHandle = window;
    // The property is set before the procedure is replaced, so the first message through
    // ControlWindowProc finds its control.
    SetPropW(window, kControlProp, this);
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // For a window of another class, such as a common control, its own procedure is kept and
    // DefaultHandler sends messages on to it.
    if (current != &ControlWindowProc) {
        FDefWndProc = current;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
    } else {
        FDefWndProc = DefWindowProcW;
    }
}

void TWinControl::UpdateBoundsFromWindow()
{
    if (FHandle == nullptr) {
        return;
    }
    RECT r{};
    GetWindowRect(FHandle, &r);
    HWND parent = GetParent(FHandle);
    if (parent != nullptr && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) != 0) {
        // Bounds of a child are kept in parent client coordinates: a child at screen (300, 200) in
        // a parent whose client origin is at screen (100, 50) gets (200, 150). A popup keeps
        // screen coordinates.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    const bool sized = (r.right - r.left) != FWidth || (r.bottom - r.top) != FHeight;
    FLeft = r.left;
    FTop = r.top;
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
    // The fields are written directly, not through SetBounds, so the parent is not laid out again
    // and OnResize fires only on a change of size.
    if (sized) {
        Realign();
        Resize();
    }
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    // SetWindowPos sends WM_WINDOWPOSCHANGED before it returns; with the flag set, a SetBounds
    // from inside that handling changes only the fields.
    if (FHandle != nullptr && !FInBoundsUpdate) {
        FInBoundsUpdate = true;
        SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        FInBoundsUpdate = false;
    }
    const bool sized = width != FWidth || height != FHeight;
    TControl::SetBounds(left, top, width, height);
    if (sized) {
        Realign();
    }
}

RECT TWinControl::ClientRect() const
{
    // Without a window the whole bounds count as the client area.
    RECT r{0, 0, FWidth, FHeight};
    if (FHandle != nullptr) {
        GetClientRect(FHandle, &r);
    }
    return r;
}

void TWinControl::SetVisible(bool visible)
{
    if (visible == FVisible) {
        return;
    }
    TControl::SetVisible(visible);
    if (FHandle != nullptr) {
        ShowWindow(FHandle, visible ? SW_SHOW : SW_HIDE);
    }
}

void TWinControl::SetEnabled(bool enabled)
{
    TControl::SetEnabled(enabled);
    if (FHandle != nullptr) {
        EnableWindow(FHandle, enabled);
    }
}

bool TWinControl::CanFocus() const
{
    for (const TControl* c = this; c != nullptr; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) {
            return false;
        }
    }
    return true;
}

void TWinControl::SetFocus()
{
    if (TForm* form = GetParentForm(this); form != nullptr && form != this) {
        form->SetActiveControl(this);
    }
    if (FHandle != nullptr) {
        ::SetFocus(FHandle);
    }
}

bool TWinControl::Focused() const { return FHandle != nullptr && GetFocus() == FHandle; }

void TWinControl::Realign()
{
    RECT r = ClientRect();
    auto place = [&](TAlign kind) {
        for (TControl* c : FControls) {
            if (c->Align() != kind || !c->Visible()) {
                continue;
            }
            switch (kind) {
            case TAlign::alTop:
                c->SetBounds(r.left, r.top, r.right - r.left, c->Height());
                r.top += c->Height();
                break;
            case TAlign::alBottom:
                c->SetBounds(r.left, r.bottom - c->Height(), r.right - r.left, c->Height());
                r.bottom -= c->Height();
                break;
            case TAlign::alLeft:
                c->SetBounds(r.left, r.top, c->Width(), r.bottom - r.top);
                r.left += c->Width();
                break;
            case TAlign::alRight:
                c->SetBounds(r.right - c->Width(), r.top, c->Width(), r.bottom - r.top);
                r.right -= c->Width();
                break;
            case TAlign::alClient:
                // The remaining area can be negative once side children take more room than there
                // is, so the client child gets zero width or height.
                c->SetBounds(r.left, r.top, std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top));
                break;
            case TAlign::alNone:
                break;
            }
        }
    };
    // Aligned children may call back into Realign through SetBounds; the layout is the same.
    static thread_local int depth = 0;
    if (depth > 0) {
        return;
    }
    ++depth;
    // Top and bottom children take the full width first; left and right share the height that is
    // left; the client child fills the rest. In a 400 by 300 client area, a top child 30 high and
    // a bottom child 20 high leave the client child at (0, 30) with size 400 by 250.
    place(TAlign::alTop);
    place(TAlign::alBottom);
    place(TAlign::alLeft);
    place(TAlign::alRight);
    place(TAlign::alClient);
    --depth;
}

void TWinControl::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_WINDOWPOSCHANGED:
        // The default procedure runs first, then the fields follow the window; the flag tells
        // SetBounds calls made meanwhile not to move the window again.
        DefaultHandler(message);
        if (!FInBoundsUpdate) {
            FInBoundsUpdate = true;
            UpdateBoundsFromWindow();
            FInBoundsUpdate = false;
        } else {
            // A SetBounds on this control already holds the flag and clears it itself.
            UpdateBoundsFromWindow();
        }
        // The default procedure has already run, so the message must not pass TControl::WndProc as
        // well.
        return;
    case WM_SETFOCUS:
        // Focus that arrives from the system, such as a mouse click, is recorded as the form's
        // active control too.
        if (TForm* form = GetParentForm(this); form != nullptr && form != this && form->ActiveControl() != this) {
            form->SetActiveControl(this);
        }
        if (OnEnter.Assigned()) {
            OnEnter(this);
        }
        break;
    case WM_KILLFOCUS:
        if (OnExit.Assigned()) {
            OnExit(this);
        }
        break;
    default:
        break;
    }
    TControl::WndProc(message);
}

void TWinControl::DefaultHandler(TMessage& message)
{
    // The CM_ and CN_ numbers lie from CM_BASE up to 0xC000, where registered window messages
    // begin; they and every message of a control without a window answer 0.
    if (FHandle == nullptr || (message.Msg >= CM_BASE && message.Msg < 0xC000)) {
        message.Result = 0;   // the class layer's own notices end here
        return;
    }
    // FDefWndProc is DefWindowProcW for a window of a registered class, or the saved procedure of
    // an adopted window.
    message.Result = CallWindowProcW(FDefWndProc, FHandle, message.Msg, message.WParam, message.LParam);
}
