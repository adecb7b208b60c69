/*
 * The viewer's main form and the program's entry point. The constructor builds every component in
 * code, chooses the book from the command line, runs the single-instance check, opens the book and
 * applies its settings (password, window, menus, permissions). It then makes the page server
 * listen on a loopback port and builds the URL prefix, which together give the base address of
 * every page. Browser events send each navigation through DecideNavigation and CarryOutside; a
 * hidden second browser turns new-window requests into navigations of the main view. Debug lines
 * from the server's worker threads reach the pane through a posted message. RunLectern starts the
 * units in order, makes the form and runs the message loop.
 */
#include "lectern/app/uVevIvaruvMain.h"

#include "lectern/app/uBrowserEvents.h"
#include "lectern/app/uBrowserRules.h"
#include "lectern/app/uDebugLinesWin.h"
#include "lectern/app/uMimeTypes.h"
#include "lectern/app/uStartup.h"
#include "lectern/app/uToolbarPictures.h"
#include "lectern/browser/PgbControlComponentWin.h"
#include "lectern/png/pngpicture.h"
#include "lectern/toolbar/PNCAUtils.h"
#include "lectern/lc/base/lcLog.h"

#include "classlib/Streams.h"
#include "classlib/Themes.h"
#include "lectern/app/ValidateWinpos.h"

#include "classlib/Platform.h"
#include "classlib/PlatformText.h"
#include "classlib/Threads.h"

#include <objbase.h>
#include <shellapi.h>
#include <ole2.h>

#include <algorithm>

namespace {

// Posted by DebugLinesChanged from any thread. WndProc clears FDebugPosted and shows the collected
// lines on the main thread.
constexpr UINT WM_DEBUGLINES = WM_APP + 1;
// Navigation flags. Start pages use both, and BeforeNavigate2 adds both to every navigation it
// leaves to the page view.
constexpr int kNavNoReadFromCache = 4;
constexpr int kNavNoWriteToCache = 8;
// The form's bounds before the settings apply. ApplyWindowSettings replaces them, except in kiosk
// mode, where the window starts maximized instead.
constexpr int kLayoutLeft = 8;
constexpr int kLayoutTop = 8;
constexpr char kTradeMarkSign = '\x99';  // in the system code page
constexpr TColor kMenuTabColor = 0x1E5AC8;       // dark orange (colours are 0xBBGGRR)
constexpr TColor kMenuTabColorTo = 0x1448A0;
constexpr TColor kMenuTabFrameColor = 0x0C3070;
constexpr TColor kBackTabColor = 0xF0D8B0;
constexpr TColor kForwardTabColor = 0xF0D8B0;
constexpr TColor kPrintTabColor = 0xC8E8C8;
// The hidden browser's size, placed at the top right of the layout's client area.
constexpr int kDummyWidth = 226;
constexpr int kDummyHeight = 105;
// Access masks: the first opens the placement key for reading (ReadRememberedPlacement), the
// second creates or opens it for writing (SavePlacement).
constexpr REGSAM kRegistryRead = 0x20019;
constexpr REGSAM kRegistryReadWrite = 0x2001F;

// Converts the browser's wide text to the system code page. A null pointer gives "".
std::string ToSystem(const std::wstring& text) { return FromWide(text); }
std::string ToSystem(const wchar_t* text) { return text != nullptr ? FromWide(text) : std::string(); }

// The text of a variant (a string, or a reference to one); "" for anything else.
std::string VariantText(const VARIANT& v)
{
    // Follows one level of reference. For example, a VT_BYREF|VT_VARIANT pointing at a VT_BSTR
    // gives that string's text.
    const VARIANT* p = &v;
    if (V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p) != nullptr) {
        p = V_VARIANTREF(p);
    }
    if (V_VT(p) == VT_BSTR) {
        return ToSystem(V_BSTR(p));
    }
    if (V_VT(p) == (VT_BYREF | VT_BSTR) && V_BSTRREF(p) != nullptr) {
        return ToSystem(*V_BSTRREF(p));
    }
    return {};
}

// The variant a by-reference variant points at, or v itself. VariantInt and SetVariantInt both use
// it, so the flags are read and written in the same place.
VARIANT& VariantTarget(VARIANT& v)
{
    if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&v) != nullptr) {
        return *V_VARIANTREF(&v);
    }
    return v;
}

// Reads the integer kinds the browser may pass, by value or as a referenced 32-bit integer. Any
// other kind, or a null reference, gives 0.
int VariantInt(VARIANT& v)
{
    VARIANT& t = VariantTarget(v);
    switch (V_VT(&t)) {
    case VT_I4: return V_I4(&t);
    case VT_I2: return V_I2(&t);
    case VT_UI4: return static_cast<int>(V_UI4(&t));
    case VT_INT: return V_INT(&t);
    case VT_BYREF | VT_I4: return V_I4REF(&t) != nullptr ? *V_I4REF(&t) : 0;
    default: return 0;
    }
}

// A referenced 32-bit integer is written through its pointer, so the caller sees the new value.
// Any other target is cleared and becomes a plain VT_I4.
void SetVariantInt(VARIANT& v, int value)
{
    VARIANT& t = VariantTarget(v);
    if (V_VT(&t) == (VT_BYREF | VT_I4) && V_I4REF(&t) != nullptr) {
        *V_I4REF(&t) = value;
        return;
    }
    VariantClear(&t);
    V_VT(&t) = VT_I4;
    V_I4(&t) = value;
}

// StringFromGUID2 counts the terminating NUL. A braced GUID is 1 + 36 + 1 characters plus the NUL,
// so 39. Any other count, or a failed CoCreateGuid, gives "".
std::string GuidText()
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        return {};
    }
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) != 39) {
        return {};
    }
    return FromWide(std::wstring(text + 1, 36));  // without the braces
}

// Kiosk: a popup with no frame. Sizeable: a normal overlapped window. Otherwise a fixed frame with
// caption, system menu and minimize box. CreateParams uses this, and so does the frame measure in
// ApplyWindowSettings.
DWORD WindowStyleOf(bool kiosk, bool sizeable)
{
    if (kiosk) {
        return WS_POPUP | WS_CLIPCHILDREN;
    }
    if (sizeable) {
        return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    }
    return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;  // single border, no maximize
}

// The screen's vertical pixels per inch. The result is 96 when the device reports none.
int ScreenPixelsPerInch()
{
    HDC dc = GetDC(nullptr);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

}  // namespace

// The placement text stored under kPlacementKey in a value named after the executable's full path.
// The result is "" when the key or value is missing, is not REG_SZ, or a read fails.
std::string ReadRememberedPlacement()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPlacementKey, 0, kRegistryRead, &key) != ERROR_SUCCESS) {
        return {};
    }
    // Named with the whole path, also where the code page lacks some of its characters.
    const std::u16string name = plat::ExePathWide();
    DWORD type = 0;
    DWORD size = 0;
    std::u16string value;
    if (RegQueryValueExW(key, plat::WideChars(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        // size is in bytes. (size + 1) / 2 rounds an odd byte count up: 21 bytes give 11
        // characters. The text is then cut at its first NUL; with no NUL, find gives npos and min
        // keeps the whole length.
        value.resize((size + 1) / sizeof(char16_t));
        if (RegQueryValueExW(key, plat::WideChars(name), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                             &size) == ERROR_SUCCESS) {
            value.resize(std::min(value.size(), value.find(u'\0')));
        } else {
            value.clear();
        }
    }
    RegCloseKey(key);
    return plat::WideToSystem(value);  // the placement's digits and a password in the code page
}

// ---- construction -----------------------------------------------------------------------------

TFrmVevIvaruvMain::TFrmVevIvaruvMain(TComponent* owner) : TForm(owner)
{
    // 1. The layout: the components; loading OneInstance runs the single-instance check, first
    // of all, so that a second start hands over before anything else is set up. The guard is
    // the book's: the command line's choice of the book (no file is read) comes before it.
    CreateComponents();
    // The book is chosen before OneInstance loads, because the single-instance guard is keyed on
    // the book's path. Only parameters that named the book set it.
    const TBookChoice choice = ChooseBookFromCommandLine();
    if (choice.ParamsUsed > 0) {
        OneInstance->Book = choice.BookPath;
    }
    LoadComponent(OneInstance);
    // A second start that handed its parameters to a running instance returns here. No book is
    // opened, no server starts, and CanRun stays false.
    if (OneInstance->HandedOver()) {
        FCanRun = false;  // the running instance shows the parameters; this one ends
        return;
    }

    // 2. - 3.
    TRegistryMimeTypeSource registry;
    // The MIME table is read by the server's worker threads, so it is built before StartServer
    // begins listening.
    FMimeTypes = BuildMimeTypeList(registry);
    Toolbar->SetShowHint(false);
    FCanRun = true;

    // 4. - 5. The chosen book, from its folder (the executable's for an appended book).
    FParamsUsed = choice.ParamsUsed;
    FBaseDir = choice.BaseDir;
    // An invalid book shows an error and sets kExitInvalidBook. With FCanRun false, the server and
    // the URL prefix are skipped.
    FBook = std::make_unique<TLBLzhArchive>(choice.BookPath);
    FCanRun = FBook->Valid();
    if (FCanRun) {
        // ApplyBookSettings may itself clear FCanRun when the password is refused. That is why
        // each later step tests FCanRun again.
        ApplyBookSettings(FBook->BookSettings());
        // Points into FBook, so it is valid only while FBook lives.
        FTopicMap = &FBook->TopicMap();
    } else {
        FExitStatus = kExitInvalidBook;
        MessageBoxA(nullptr, "Invalid data", Application->Title().c_str(), MB_OK | MB_ICONERROR);
    }

    // 6. - 7.
    if (FCanRun) {
        StartServer();
    }
    // A separate test, because StartServer clears FCanRun when no port could be used.
    if (FCanRun) {
        BuildUrlPrefix();
    }
    // The rest of the layout's loading, once the settings shaped the components (the toolbar
    // attaches with its final buttons): every component with a load step. The page view
    // first: the first browser loaded watches the form for the browser's dialogs, with its
    // own dialog settings (DisableAll).
    LoadComponent(WebBrowser);
    LoadComponents(this);
    // The window handle is made here, so FNotifyWindow becomes non-null. Until now
    // DebugLinesChanged posted nothing; the lines already kept are shown by the next call.
    HandleNeeded();
    FNotifyWindow = HandleValue();
    ShowDebugLines();
    try {
        // Guarded because the browser control may be absent.
        WebBrowser->SetRegisterAsDropTarget(false);
    } catch (...) {
        // No control: nothing to drop on either.
    }
}

TFrmVevIvaruvMain::~TFrmVevIvaruvMain()
{
    // Clears Application->OnMessage only while it is still this form's handler, so another form's
    // handler is left in place.
    if (Application != nullptr && Application->OnMessage == TMessageEvent(this, &TFrmVevIvaruvMain::ApplicationEventsMessage)) {
        Application->OnMessage = {};
    }
    // Cleared first, so worker threads stop posting debug notices to a window that is being
    // destroyed.
    FNotifyWindow = nullptr;
    if (WebBrowser != nullptr) {
        try {
            WebBrowser->Stop();
        } catch (...) {
            // A browser that never loaded anything has nothing to stop.
        }
    }
    // Then the server: it stops listening and waits for the request handlers, which read the
    // book and the MIME table.
    FServer.reset();
    // The book and the MIME table go only after the server, whose handlers read them, has ended.
    FBook.reset();
    FMimeTypes.reset();
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
}

void TFrmVevIvaruvMain::CreateComponents()
{
    SetName("FrmVevIvaruvMain");
    SetBounds(kLayoutLeft, kLayoutTop, kLayoutClientWidth, kLayoutClientHeight);
    OnClose = TCloseEvent(this, &TFrmVevIvaruvMain::FormClose);
    // A first font with the default charset. ApplyWindowSettings deletes it and makes one with the
    // book's charset.
    FFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");

    // Hidden until the book's Debug setting shows it (ApplyBookSettings).
    meDebug = new TMemo(this);
    meDebug->SetName("meDebug");
    meDebug->SetParent(this);
    meDebug->SetAlign(TAlign::alBottom);
    meDebug->SetHeight(kDebugPaneHeight);
    meDebug->SetVisible(false);
    meDebug->SetFont(FFont);

    // The hidden second browser catches the pages' requests for new windows.
    Dummy = new TPageBrowser(this);
    Dummy->SetName("Dummy");
    Dummy->SetParent(this);
    Dummy->SetBounds(kLayoutClientWidth - kDummyWidth, 0, kDummyWidth, kDummyHeight);
    Dummy->SetVisible(false);
    SetUpBrowser(Dummy);
    // The hidden browser navigates nowhere itself: each address it would load goes to the main
    // view, and its own new windows are refused.
    Dummy->OnBeforeNavigate2 = TWebBrowserBeforeNavigate2(this, &TFrmVevIvaruvMain::DummyBeforeNavigate2);
    Dummy->OnNewWindow2 = TWebBrowserNewWindow2(this, &TFrmVevIvaruvMain::DummyNewWindow2);

    WebBrowser = new TPageBrowser(this);
    WebBrowser->SetName("WebBrowser");
    WebBrowser->SetParent(this);
    WebBrowser->SetAlign(TAlign::alClient);
    SetUpBrowser(WebBrowser);
    // Keeps the main view's dialog boxes off.
    WebBrowser->DialogBoxes().DisableAll = true;
    WebBrowser->OnCommandStateChange =
        TWebBrowserCommandStateChange(this, &TFrmVevIvaruvMain::WebBrowserCommandStateChange);
    WebBrowser->OnTitleChange = TWebBrowserTextEvent(this, &TFrmVevIvaruvMain::WebBrowserTitleChange);
    WebBrowser->OnBeforeNavigate2 = TWebBrowserBeforeNavigate2(this, &TFrmVevIvaruvMain::WebBrowserBeforeNavigate2);
    WebBrowser->OnNewWindow2 = TWebBrowserNewWindow2(this, &TFrmVevIvaruvMain::WebBrowserNewWindow2);
    WebBrowser->OnNewWindow3 = TWebBrowserNewWindow3(this, &TFrmVevIvaruvMain::WebBrowserNewWindow3);
    WebBrowser->OnOnFrameWindowActivate =
        TBoolNotifyEvent(this, &TFrmVevIvaruvMain::WebBrowserOnFrameWindowActivate);

    // Created but not yet loaded. The constructor loads it once the book is chosen, which runs the
    // single-instance check.
    OneInstance = new TOneInstance(this);
    OneInstance->SetName("OneInstance");
    OneInstance->OnInstanceStarted = TOnInstanceStarted(this, &TFrmVevIvaruvMain::OneInstanceStarted);

    ContextMenu = new TPopupMenu(this);
    ContextMenu->SetName("ContextMenu");
    WebBrowser->SetPopupMenu(ContextMenu);

    // Every message of the application's loop passes through ApplicationEventsMessage first, which
    // enforces the copy, print and context-menu rules.
    Application->OnMessage = TMessageEvent(this, &TFrmVevIvaruvMain::ApplicationEventsMessage);

    MainMenu = new TPopupMenu(this);
    MainMenu->SetName("MainMenu");

    ActionList = new TActionList(this);
    ActionList->SetName("ActionList");
    // Each hint, such as ":home", is the target a menu line names. AddMenuItems finds an action by
    // comparing the hint with the line's target.
    actHome = NewAction("actHome", vcHome, "&Home", ":home");
    actBack = NewAction("actBack", vcBack, "&Back", ":back");
    actForward = NewAction("actForward", vcForward, "&Forward", ":forward");
    actSelectAll = NewAction("actSelectAll", vcSelectAll, "Select &All", ":selectall");
    actCopy = NewAction("actCopy", vcCopy, "&Copy", ":copy");
    actPrint = NewAction("actPrint", vcPrint, "&Print", ":print");
    actExit = NewAction("actExit", vcExit, "E&xit", ":exit");  // Alt+F4: the window's own close

    // The toolbar comes before the action list in the layout; its buttons link to the actions,
    // so it is made once they exist.
    CreateToolbar();

    // Constructed with this form as its host. It does not listen until StartServer.
    FServer = std::make_unique<TPageHttpServer>(*this);
    // DebugLinesChanged runs on whichever thread added the line.
    FDebugLines.OnChange = TEvent<TObject*>(this, &TFrmVevIvaruvMain::DebugLinesChanged);
}

void TFrmVevIvaruvMain::SetUpBrowser(TPageBrowser* browser)
{
    browser->SetDisableCtrlShortcuts("N");
    browser->SetUserInterfaceOptions(
        {TUserInterfaceOption::EnablesFormsAutoComplete, TUserInterfaceOption::EnableThemes});
    TPrintOptions& print = browser->PrintOptions();
    print.Header = "&w&bPage &p of &P";
    print.Footer = "&u&b&d";
    print.Orientation = TPrintOrientation::poPortrait;
}

void TFrmVevIvaruvMain::CreateToolbar()
{
    Toolbar = new TPNCAToolbar(this);
    Toolbar->SetName("Toolbar");
    // BeginLoading holds the toolbar unattached until its load step, after the settings have
    // shaped its buttons.
    Toolbar->BeginLoading();
    Toolbar->SetShowCaption(pscpAfterButtons);
    Toolbar->SetShowHint(true);
    Toolbar->OnDrawButton = TPNCAButtonDrawEvent(this, &TFrmVevIvaruvMain::ToolbarDrawButton);

    // Loads PNG data named by the picture resource into a fresh picture. The memory stream is
    // rewound to 0 before the picture reads it.
    auto picture = [](const char* name) {
        auto pic = std::make_unique<TPicture>();
        TMemoryStream stream;
        const std::string data = ToolbarPictureData(name);
        stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        stream.SetPosition(0);
        pic->LoadFromStream(stream, "PNG");
        return pic;
    };

    // The first button: ToolbarDrawButton paints its caption in white, and ApplyMenuSettings may
    // replace that caption.
    TPNCAButton* menu = Toolbar->Buttons()->Add();
    menu->SetCaption(std::string("Pagewisp") + kTradeMarkSign);
    menu->SetHint("Application menu button");
    menu->SetDropDownMenu(MainMenu);
    menu->SetStyle(pbsTab);
    menu->SetStyleTabRounded(true);
    menu->SetStyleTabColorAt(0, kMenuTabColor);
    menu->SetStyleTabColorAt(1, kMenuTabColorTo);
    menu->SetStyleTabColorAt(2, kMenuTabFrameColor);
    menu->SetPictureAt(ppPicture, picture("AppMenu").get());
    menu->SetPictureAt(ppPictureHovered, picture("AppMenuHovered").get());

    TPNCAButton* spacer = Toolbar->Buttons()->Add();
    spacer->SetCaption(" ");
    spacer->SetButtonWidth(20);

    struct TCommandButton {
        TAction* Action;
        int Tag;
        const char* Picture;
        bool Disabled;
        bool ShowCaption;
        TColor Tab;
    };
    // Back and Forward get disabled pictures because WebBrowserCommandStateChange enables them
    // only when history allows. Print's visibility follows UserPrint.
    const TCommandButton commands[] = {
        {actBack, vcBack, "Back", true, false, kBackTabColor},
        {actForward, vcForward, "Forward", true, false, kForwardTabColor},
        {actPrint, vcPrint, "Print", false, true, kPrintTabColor},
    };
    for (const TCommandButton& c : commands) {
        TPNCAButton* button = Toolbar->Buttons()->Add();
        button->SetAction(c.Action);
        button->SetTag(c.Tag);
        const std::string name = c.Picture;
        button->SetPictureAt(ppPicture, picture(name.c_str()).get());
        button->SetPictureAt(ppPictureHovered, picture((name + "Hovered").c_str()).get());
        if (c.Disabled) {
            button->SetPictureAt(ppPictureDisabled, picture((name + "Disabled").c_str()).get());
        }
        button->SetCaptionAlignment(taRightJustify);
        button->SetPadding(3);
        button->SetStyleTabColorAt(0, c.Tab);
        button->SetStyleTabColorAt(2, c.Tab);
        button->SetShowCaption(c.ShowCaption);
    }
    // Loaded (which attaches the toolbar to the form) follows once the settings are applied.
}

TAction* TFrmVevIvaruvMain::NewAction(const char* name, int tag, const char* caption, const char* hint)
{
    auto* action = new TAction(this);
    action->SetName(name);
    action->SetTag(tag);
    action->SetCaption(caption);
    action->SetHint(hint);
    action->SetOnExecute(TNotifyEvent(this, &TFrmVevIvaruvMain::pncaToolbarButtonsClick));
    ActionList->Add(action);
    return action;
}

TBookChoice TFrmVevIvaruvMain::ChooseBookFromCommandLine()
{
    // The book's path whole, as the command line has it; the pages and topics after it are
    // names of the book, in the code page.
    const std::vector<std::u16string> params = CommandLineParams();
    // FParams is rebuilt on each call as code-page copies of the parameters. FormShow later takes
    // a topic from index FParamsUsed onward.
    FParams.clear();
    for (const std::u16string& p : params) {
        FParams.push_back(plat::WideToSystem(p));
    }
    // ChooseBook gets the executable's path and a file-existence test, and reads no file itself.
    return ChooseBook(params, plat::ExePathWide(), [](const std::u16string& p) { return plat::FileExists(p); });
}

void TFrmVevIvaruvMain::ApplyBookSettings(const TStringList& settings)
{
    FSettings = ReadBookSettings(settings);
    // Cleared here, then filled from the remembered placement in ApplyWindowSettings when
    // SaveRegistry is on.
    FPasswordMemory.clear();
    if (!ApplyWindowSettings()) {
        FCanRun = false;  // the password was refused: the window never shows, nothing more applies
        FExitStatus = kExitPasswordRefused;
        return;
    }
    ApplyMenuSettings();
    ApplyPermissions();
    if (FSettings.Debug) {
        meDebug->SetVisible(true);
    }
}

bool TFrmVevIvaruvMain::ApplyWindowSettings()
{
    const TBookSettings& s = FSettings;

    // The window's outer size for the layout's client area.
    RECT frame{0, 0, kLayoutClientWidth, kLayoutClientHeight};
    // Measured with the sizeable style whatever the setting. The resulting outer size is the
    // default that ScaledWindowExtent scales.
    AdjustWindowRectEx(&frame, WindowStyleOf(false, true), FALSE, 0);
    const int formWidth = frame.right - frame.left;
    const int formHeight = frame.bottom - frame.top;

    // Kiosk mode ends here: the window is only marked to start maximized and stay on top, and none
    // of the steps below run.
    if (s.KioskMode) {
        FStartMaximized = true;
        SetFormStyle(TFormStyle::fsStayOnTop);
        return true;
    }
    std::string placement;
    // The remembered placement is read only when the book allows saving. It also carries the
    // remembered password.
    if (s.SaveRegistry) {
        placement = ReadRememberedPlacement();
        FPasswordMemory = PlacementPassword(placement);
    }
    Application->SetTitle(s.Title);
    SetCaption(Application->Title());
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
    // Remade with the book's charset; the previous font was deleted just before.
    FFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, static_cast<BYTE>(s.Charset),
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    meDebug->SetFont(FFont);

    // Asks only when the book has a user password and the remembered one does not match. A false
    // answer leads ApplyBookSettings to set kExitPasswordRefused.
    const bool allowed = AskBookPassword(s.UserPassword, FPasswordMemory, [&](std::string& text) {
        return PasswordDialog(Application->Title(), s.UserPasswordPrompt, text, nullptr);
    });
    if (!allowed) {
        return false;
    }

    // The book's default extents are scaled to the screen's pixels per inch and bounded by the
    // screen.
    const int ppi = ScreenPixelsPerInch();
    const int w = ScaledWindowExtent(s.DefaultWidth, formWidth, ppi, Screen->Width());
    const int h = ScaledWindowExtent(s.DefaultHeight, formHeight, ppi, Screen->Height());
    // The remembered placement wins when it is usable. Otherwise the scaled size is used at the
    // current position, centred when the book asks.
    const TWindowBounds b =
        StartBounds(placement, {Left(), Top(), w, h}, s.Centered, Screen->Width(), Screen->Height());
    SetBounds(b.Left, b.Top, b.Width, b.Height);
    // Maximizing waits for the first WM_SHOWWINDOW (WndProc). Only a window that is not maximized
    // has its position checked against the screens.
    if (StartsMaximized(s.Maximized, placement)) {
        FStartMaximized = true;
    } else {
        CheckWindowPosition(*this, false, s.Sizeable);
    }
    return true;
}

void TFrmVevIvaruvMain::ApplyMenuSettings()
{
    const TBookSettings& s = FSettings;
    // Without a main menu (or in kiosk mode) the window has no caption-bar toolbar.
    if (s.KioskMode || !s.HasMainMenu) {
        delete Toolbar;
        Toolbar = nullptr;
    } else {
        if (s.MainMenuCaption) {
            Toolbar->Buttons()->Items(kAppMenuButton)->SetCaption(*s.MainMenuCaption);
        }
        AddMenuItems(MainMenu, s.MainMenuLines);
    }
    if (s.HasContextMenu) {
        AddMenuItems(ContextMenu, s.ContextMenuLines);
    }
    if (Toolbar != nullptr) {
        // Buttons from the spacer on move down 3 pixels under a fixed single-border frame and take
        // the book's caption choice.
        const bool singleBorder = !s.KioskMode && !s.Sizeable;
        for (int i = kSpacerButton; i < Toolbar->Buttons()->Count(); ++i) {
            TPNCAButton* button = Toolbar->Buttons()->Items(i);
            if (singleBorder) {
                button->SetOffsetY(3);
            }
            button->SetShowCaption(s.ShowCaptions);
        }
    }
}

void TFrmVevIvaruvMain::ApplyPermissions()
{
    actCopy->SetEnabled(FSettings.UserCopy);
    actPrint->SetEnabled(FSettings.UserPrint);
    if (Toolbar != nullptr) {
        Toolbar->Buttons()->Items(kPrintButton)->SetVisible(FSettings.UserPrint);
    }
}

void TFrmVevIvaruvMain::AddMenuItems(TPopupMenu* menu, const std::vector<std::string>& lines)
{
    // Each node's Parent indexes an earlier node of the plan, or is below 0 for a top-level item.
    // items holds every item made so far, in plan order, so items[Parent] is the parent's item.
    const std::vector<TMenuNode> plan = PlanMenu(lines);
    std::vector<TBookMenuItem*> items;
    for (const TMenuNode& node : plan) {
        const TMenuLine& line = node.Line;
        TAction* action = nullptr;
        if (line.Type == mltAction) {
            // The first action whose hint equals the line's target. An unknown target leaves the
            // line as a plain item.
            for (int i = 0; i < ActionList->ActionCount() && action == nullptr; ++i) {
                auto* candidate = dynamic_cast<TAction*>(ActionList->Actions(i));
                if (candidate != nullptr && candidate->Hint() == line.Target) {
                    action = candidate;
                }
            }
        }
        auto* item = new TBookMenuItem(menu);
        if (node.Parent < 0) {
            menu->Items()->Add(item);
        } else {
            items[static_cast<size_t>(node.Parent)]->Add(item);
        }
        items.push_back(item);
        item->SetCaption(line.Caption);
        if (action != nullptr) {
            // The line's caption becomes the action's own, so every control linked to the action
            // shows it.
            action->SetCaption(line.Caption);
            item->SetAction(action);
        }
        // A submenu's tag is its level. A page, address or file line takes its type as tag and its
        // target as Hint, and GenericMenuItemClick carries it out.
        if (line.Type == mltSubmenu) {
            item->SetTag(line.Level);
        } else if (action == nullptr) {
            item->SetTag(line.Type);
            item->Hint = line.Target;
            item->OnClick = TNotifyEvent(this, &TFrmVevIvaruvMain::GenericMenuItemClick);
        }
    }
}

void TFrmVevIvaruvMain::StartServer()
{
    // Port 0 means the server does not listen: the form cannot run and exits with
    // kExitNoServerPort.
    FServerPort = FServer->ListenOnFirstFreePort(kFirstServerPort, kLastServerPort);
    if (FServerPort == 0) {
        FCanRun = false;
        FExitStatus = kExitNoServerPort;
        // Every port in use says no more; any other failure adds its cause.
        std::string text = "Unable to activate data server";
        if (!FServer->StartError().empty()) {
            text += "\n\n" + FServer->StartError();
        }
        MessageBoxA(nullptr, text.c_str(), Application->Title().c_str(), MB_OK | MB_ICONERROR);
    }
}

// A fresh GUID on each start. When no GUID can be made, "" is passed.
void TFrmVevIvaruvMain::BuildUrlPrefix() { FUrlPrefix = ::UrlPrefix(FSettings.ProducerID, GuidText()); }

void TFrmVevIvaruvMain::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    // The form's own style replaces the default one, keeping only the default's WS_VISIBLE bit.
    // Kiosk mode adds the topmost extended style.
    params.Style = WindowStyleOf(FSettings.KioskMode, FSettings.Sizeable) | (params.Style & WS_VISIBLE);
    if (FSettings.KioskMode) {
        params.ExStyle |= WS_EX_TOPMOST;
    }
}

// ---- showing and closing ----------------------------------------------------------------------

void TFrmVevIvaruvMain::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_DEBUGLINES:
        // Cleared before showing, so a line added during the show posts a new notice.
        FDebugPosted = false;
        ShowDebugLines();
        return;
    case WM_SHOWWINDOW:
        // The default handling runs first. On the first showing (wParam non-zero), maximizing is
        // posted so that it follows the show; FShown makes this happen once.
        TForm::WndProc(message);
        if (message.WParam != 0 && !FShown) {
            FShown = true;
            if (FStartMaximized) {
                PostMessageW(HandleValue(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            }
            FormShow();
        }
        return;
    default:
        // The registered message is looked up once. A failed registration gives 0, which never
        // matches.
        if (static const UINT pageAddress = RegisterWindowMessageW(kPageAddressMessageName);
            pageAddress != 0 && message.Msg == pageAddress) {
            message.Result = AnswerPageAddress(reinterpret_cast<HWND>(message.WParam)) ? 1 : 0;
            return;
        }
        TForm::WndProc(message);
    }
}

bool TFrmVevIvaruvMain::AnswerPageAddress(HWND asker)
{
    const std::wstring address = WebBrowser != nullptr ? ToWide(LocationOf(WebBrowser->BrowserIntf().Get())) : L"";
    COPYDATASTRUCT data{};
    data.dwData = kPageAddressCopyData;
    // cbData is in bytes and excludes a terminating NUL: a 20-character address sends 40 bytes.
    data.cbData = static_cast<DWORD>(address.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(address.data());
    // An asker that hangs holds the viewer for two seconds at most.
    DWORD_PTR taken = 0;
    // True only when the send completed in time and the asker answered non-zero.
    return SendMessageTimeoutW(asker, WM_COPYDATA, reinterpret_cast<WPARAM>(HandleValue()),
                               reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 2000, &taken) != 0 &&
           taken != 0;
}

void TFrmVevIvaruvMain::FormShow()
{
    // A failure leaves the window empty; the log says why.
    RunAtBoundary(kLogError, "TFrmVevIvaruvMain.FormShow", [this] {
        // With the Commandline setting on and parameters beyond those that chose the book, the
        // first of them is opened as a topic. Otherwise the start page is shown.
        if (FSettings.Commandline && static_cast<size_t>(FParamsUsed) < FParams.size()) {
            OpenTopic(FirstPageParam(FParams, FParamsUsed, FSettings.Commandline));
        } else {
            NavigateToPage("");
        }
    });
    // The book shows: topics handed over while it started are opened now, and the starts that
    // handed them over end.
    OneInstance->Ready();
}

void TFrmVevIvaruvMain::FormClose(TObject*, TCloseAction& action)
{
    if (SavesPlacement()) {
        try {
            SavePlacement();
        } catch (...) {
            // Nothing is saved.
        }
    }
    // caFree: the form is freed once it closes, and RunLectern counts on that.
    action = TCloseAction::caFree;
}

void TFrmVevIvaruvMain::SavePlacement()
{
    if (!HandleAllocated()) {
        return;
    }
    // The restored bounds, also of a maximized window, in screen coordinates (the placement's
    // are relative to the work area of the window's monitor).
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(HandleValue(), &wp)) {
        return;
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // For example, with a 40-pixel taskbar on the left, rcWork.left is 40 and rcMonitor.left is 0,
    // so the rectangle moves 40 pixels right.
    RECT r = wp.rcNormalPosition;
    if (GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) {
        OffsetRect(&r, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    }
    // The text stored now is passed along, so PlacementToSave can build on what is remembered.
    const std::string text = PlacementToSave({r.left, r.top, r.right - r.left, r.bottom - r.top},
                                             IsZoomed(HandleValue()) != FALSE, ReadRememberedPlacement());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, kRegistryReadWrite, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    const std::u16string name = plat::ExePathWide();
    const std::u16string value = plat::SystemToWide(text);
    // The byte count includes the terminating NUL: a 10-character text writes 22 bytes.
    RegSetValueExW(key, plat::WideChars(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// ---- navigation -------------------------------------------------------------------------------

void TFrmVevIvaruvMain::OneInstanceStarted(TObject*, TStringList* params)
{
    // Only the first handed-over parameter is opened.
    if (params != nullptr && params->Count() > 0) {
        OpenTopic((*params)[0]);
    }
}

void TFrmVevIvaruvMain::OpenTopic(const std::string& s)
{
    // Without a book, topics resolve against an empty map.
    static const TStringList kNoTopics;
    NavigateToPage(ResolveTopic(s, FTopicMap != nullptr ? *FTopicMap : kNoTopics));
}

void TFrmVevIvaruvMain::NavigateToPage(const std::string& page)
{
    // The book's INDEX setting. With page "" StartPageAddress works from it.
    const std::string index = FBook != nullptr ? FBook->BookSettings().Values("INDEX") : std::string();
    Navigate(StartPageAddress(page, index, BaseUrl()), kNavNoReadFromCache | kNavNoWriteToCache);
}

std::string TFrmVevIvaruvMain::BaseUrl() const
{
    // Rebuilt on each call from the listening port and the URL prefix, always on 127.0.0.1.
    return ::BaseUrl("127.0.0.1", std::to_string(FServerPort), FUrlPrefix);
}

void TFrmVevIvaruvMain::NavigateMain(const std::string& url) { Navigate(url, 0); }

void TFrmVevIvaruvMain::NavigateOwn(const std::string& url)
{
    // The book's whatever page shows: what the trust rule decides for it is done here, not
    // judged by the page the browser would report the navigation from. (The start page and
    // topics need no such care: they go under the base address or to the web, which every
    // page may load.)
    TNavigationSource own;
    own.Viewer = true;
    // A URL the decision leaves to the browser goes to the main view. Carried-out and refused ones
    // go no further.
    if (!CarryOutside(DecideNavigation(url, BaseUrl(), own, FSettings.OpenExternal), url)) {
        NavigateMain(url);  // the page view's before-navigate handler then applies
    }
}

void TFrmVevIvaruvMain::Navigate(const std::string& address, int flags)
{
    if (flags == 0) {
        // Flags 0 means a plain navigation; any other value is passed as a variant.
        WebBrowser->Navigate(ToWide(address));
    } else {
        WebBrowser->NavigateFlags(ToWide(address), TOleVariant(flags));
    }
}

// ---- browser events ---------------------------------------------------------------------------

HWND TFrmVevIvaruvMain::PageViewWindow() { return WebBrowser->HandleAllocated() ? WebBrowser->HandleValue() : nullptr; }

void TFrmVevIvaruvMain::ShellOpen(const std::string& target)
{
    ShellExecuteA(Application->Handle(), "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TFrmVevIvaruvMain::ExecuteFile(const std::string& link)
{
    // The file and its parameters come from the book in the code page; the folder is the
    // book's whole path.
    const TFileRun run = SplitFileLink(link);
    const std::u16string file = plat::SystemToWide(run.File);
    const std::u16string params = plat::SystemToWide(run.Params);
    ShellExecuteW(Application->Handle(), L"open", plat::WideChars(file),
                  params.empty() ? nullptr : plat::WideChars(params), plat::WideChars(FBaseDir), SW_SHOWNORMAL);
}

bool TFrmVevIvaruvMain::CarryOutside(TNavigationAction action, const std::string& url)
{
    // True when the action was done here or refused, and the browser must not navigate. False
    // leaves the navigation to the browser.
    switch (action) {
    case TNavigationAction::Execute:
        Debug("Execute file: " + url);
        ExecuteFile(url);
        return true;
    case TNavigationAction::OpenExternal:
        Debug("Open external window: " + url);
        ShellOpen(url);
        return true;
    case TNavigationAction::Refuse:
        Debug("Refused (not from a page of the book): " + url);
        return true;
    default:
        return false;
    }
}

void TFrmVevIvaruvMain::WebBrowserBeforeNavigate2(TObject* sender, IDispatch* pDisp, VARIANT& URL, VARIANT& Flags,
                                                  VARIANT& TargetFrameName, VARIANT&, VARIANT&, bool& Cancel)
{
    const std::string url = VariantText(URL);
    // Trust comes from the page of the frame that navigates, not from the top page (the
    // viewer's own menu addresses are decided before they reach the browser, NavigateOwn).
    const TNavigationSource source = NavigationSource(pDisp, *WebBrowser, FPageBehindBlank);
    const TNavigationAction action = DecideNavigation(url, BaseUrl(), source, FSettings.OpenExternal);
    if (action == TNavigationAction::LeaveAlone) {
        // Only a top frame's real document is remembered as the page behind a following
        // about:blank.
        if (source.TopFrame && !IsNoPage(source.Document)) {
            FPageBehindBlank = source.Document;  // the page view leaves this page for about:blank
        }
        return;
    }
    if (CarryOutside(action, url)) {
        Cancel = true;
        return;
    }
    if (FSettings.Debug) {
        const std::string frame = VariantText(TargetFrameName);
        Debug("Load page: " + url + (frame.empty() ? std::string() : " -> Frame: " + frame));
        Debug("  Flags = " + std::to_string(VariantInt(Flags)));
        IDispatch* application = nullptr;
        // The application interface is fetched only to log its address, then released.
        if (FAILED(WebBrowser->BrowserIntf()->get_Application(&application))) {
            application = nullptr;
        }
        Debug("  Webbrowser.Application = " + std::to_string(reinterpret_cast<uintptr_t>(application)));
        if (application != nullptr) {
            application->Release();
        }
        Debug(std::string("  Sender: ") + sender->ClassName() + " #" + std::to_string(reinterpret_cast<uintptr_t>(sender)) +
              ", pDisp = " + std::to_string(reinterpret_cast<uintptr_t>(pDisp)));
    }
    // Each navigation left to the browser gets both no-cache flags: incoming Flags 1 becomes 1 | 4
    // | 8 = 13, written back into the caller's variant.
    SetVariantInt(Flags, VariantInt(Flags) | kNavNoReadFromCache | kNavNoWriteToCache);
}

void TFrmVevIvaruvMain::WebBrowserNewWindow2(TObject*, IDispatch*& ppDisp, bool& Cancel)
{
    Debug("Newwindow2 ignored -> display in main window");
    // The new window is given to the hidden browser. Its BeforeNavigate2 then sends the address to
    // the main view and cancels.
    HandNewWindowTo(*Dummy, ppDisp);
    Cancel = false;
}

void TFrmVevIvaruvMain::WebBrowserNewWindow3(TObject*, IDispatch*&, bool& Cancel, uint32_t,
                                             const std::wstring& bstrUrlContext, const std::wstring& bstrUrl)
{
    const std::string url = ToSystem(bstrUrl);
    Debug("Newwindow3, bstrUrlContext = " + ToSystem(bstrUrlContext) + " bstrUrl = " + url);
    // Any other decision leaves Cancel as the browser passed it.
    switch (DecideNewWindow(url, BaseUrl(), ToSystem(bstrUrlContext))) {
    case TNavigationAction::OpenExternal:
        Debug("Open external window: " + url);
        ShellOpen(url);
        Cancel = true;
        break;
    case TNavigationAction::Refuse:
        Debug("Refused (not from a page of the book): " + url);
        Cancel = true;
        break;
    default:
        break;
    }
}

void TFrmVevIvaruvMain::DummyBeforeNavigate2(TObject*, IDispatch*, VARIANT& URL, VARIANT&, VARIANT&, VARIANT&,
                                             VARIANT&, bool& Cancel)
{
    // Every navigation of the hidden browser becomes one of the main view and is cancelled for the
    // hidden one.
    NavigateMain(VariantText(URL));
    Cancel = true;
}

void TFrmVevIvaruvMain::DummyNewWindow2(TObject*, IDispatch*&, bool& Cancel) { Cancel = true; }

void TFrmVevIvaruvMain::WebBrowserCommandStateChange(TObject*, int Command, bool Enable)
{
    // The browser reports when going back or forward becomes possible. Other commands are ignored.
    if (Command == CSC_NAVIGATEFORWARD) {
        actForward->SetEnabled(Enable);
    } else if (Command == CSC_NAVIGATEBACK) {
        actBack->SetEnabled(Enable);
    }
}

void TFrmVevIvaruvMain::WebBrowserTitleChange(TObject*, const std::wstring& Text)
{
    const std::string title = ToSystem(Text);
    // TakesPageTitle decides, by the book's DisplayPageTitle setting, whether the page title
    // becomes the caption.
    if (TakesPageTitle(FSettings.DisplayPageTitle, title)) {
        SetCaption(title);
    }
}

void TFrmVevIvaruvMain::WebBrowserOnFrameWindowActivate(TObject* sender, bool)
{
    Debug("WebBrowserOnFrameWindowActivate, sender = " + std::to_string(reinterpret_cast<uintptr_t>(sender)));
}

void TFrmVevIvaruvMain::ToolbarDrawButton(TObject*, TPNCAButton* button, TCanvas* canvas, const TRect& btnRect,
                                          const TRect&)
{
    // Only the first button, the application menu, gets its caption drawn here; the others keep
    // the toolbar's default drawing.
    if (Toolbar == nullptr || button != TPNCAToolbar::FirstButton(Toolbar)) {
        return;
    }
    TRect r = btnRect;
    // Trimmed by 14 pixels on the right and by 5 or 4 at the bottom, depending on button size.
    r.Right -= 14;
    r.Bottom -= Toolbar->SmallButtons() ? 5 : 4;
    canvas->Font().SetColor(clWhite);
    constexpr unsigned kFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    // With composition active, the caption is drawn as glow text; otherwise it is plain white text
    // on a transparent background.
    if (Toolbar->CompositionActive()) {
        DrawGlowText(canvas, button->Caption(), r, kFormat, clWhite, 24, false);
    } else {
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        SetTextColor(canvas->Handle(), RGB(255, 255, 255));
        SetBkMode(canvas->Handle(), TRANSPARENT);
        const std::u16string text = plat::SystemToWide(button->Caption());
        DrawTextW(canvas->Handle(), plat::WideChars(text), -1, &rr, kFormat);
    }
}

void TFrmVevIvaruvMain::RunCommand(int tag)
{
    TOleVariant none;
    switch (tag) {
    case vcBack:
        WebBrowser->GoBack();
        break;
    case vcForward:
        WebBrowser->GoForward();
        break;
    case vcPrint:
        WebBrowser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER, none);
        break;
    case vcCopy:
        WebBrowser->ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT, none);
        break;
    case vcSelectAll:
        WebBrowser->ExecWB(OLECMDID_SELECTALL, OLECMDEXECOPT_DODEFAULT, none);
        break;
    case vcExit:
        // Posted, not called: the close then runs FormClose, which saves the placement.
        PostMessageW(HandleValue(), WM_CLOSE, 0, 0);
        break;
    case vcHome:
        NavigateToPage("");
        break;
    default:
        break;
    }
}

// ---- messages ---------------------------------------------------------------------------------

void TFrmVevIvaruvMain::ApplicationEventsMessage(MSG& msg, bool& handled)
{
    // Only key presses and right-button messages are examined. Any other message returns at once
    // and leaves handled untouched.
    TInput input;
    switch (msg.message) {
    case WM_KEYDOWN:
        input.Kind = TInputKind::KeyDown;
        break;
    case WM_SYSKEYDOWN:
        input.Kind = TInputKind::SysKeyDown;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        input.Kind = TInputKind::RightButton;
        break;
    default:
        return;
    }
    input.Key = static_cast<int>(msg.wParam);
    input.Control = GetKeyState(VK_CONTROL) < 0;
    input.Shift = GetKeyState(VK_SHIFT) < 0;
    HWND page = PageViewWindow();
    // The input counts as the page view's when its window is a child of the page view's window.
    input.InPageView = page != nullptr && msg.hwnd != nullptr && IsChild(page, msg.hwnd);
    // The rules get the copy and print permissions, and whether the book has no context menu.
    switch (DecideInput(input, {FSettings.UserCopy, FSettings.UserPrint, !FSettings.HasContextMenu})) {
    case TInputAction::PassOn:
        break;
    case TInputAction::Swallow:
        handled = true;
        break;
    case TInputAction::PopupContextMenu: {
        POINT at{};
        GetCursorPos(&at);
        // From the keyboard, the menu opens at the cursor only when the cursor lies over the page
        // view.
        if (input.Kind != TInputKind::RightButton) {
            // From the keyboard: at the page view's top-left corner when the cursor is elsewhere.
            RECT r{};
            GetWindowRect(page, &r);
            if (!PtInRect(&r, at)) {
                at = {r.left + 8, r.top + 8};
            }
        }
        ContextMenu->Popup(at.x, at.y);
        handled = true;
        break;
    }
    }
}

void TFrmVevIvaruvMain::pncaToolbarButtonsClick(TObject* sender)
{
    // The tag stays 0 when the sender is no action, button or menu item.
    int tag = 0;
    if (auto* action = dynamic_cast<TBasicAction*>(sender)) {
        tag = action->Tag();
    } else if (auto* button = dynamic_cast<TPNCAButton*>(sender)) {
        tag = button->Tag();
    } else if (auto* item = dynamic_cast<TMenuItem*>(sender)) {
        tag = item->Tag();
    }
    // A command with nothing to act on (a print with no document) does nothing; the log says
    // what failed.
    RunAtBoundary(kLogError, "TFrmVevIvaruvMain.pncaToolbarButtonsClick", [this, tag] { RunCommand(tag); });
}

void TFrmVevIvaruvMain::GenericMenuItemClick(TObject* sender)
{
    auto* item = dynamic_cast<TBookMenuItem*>(sender);
    if (item == nullptr) {
        return;
    }
    // The tag is the line type AddMenuItems gave the item, and Hint is its target.
    switch (item->Tag()) {
    case mltPage:
        NavigateToPage(item->Hint);
        break;
    case mltAddress:
        NavigateOwn(item->Hint);
        break;
    case mltFile:
        ExecuteFile(item->Hint);
        break;
    default:
        break;
    }
}

// ---- the debug pane ---------------------------------------------------------------------------

TDateTime TFrmVevIvaruvMain::UtcNow() { return NowUtc(); }

void TFrmVevIvaruvMain::Debug(const std::string& line)
{
    // Called from worker threads as well. Lines are kept only while the Debug setting is on.
    if (FSettings.Debug) {
        FDebugLines.Add(line);
    }
}

void TFrmVevIvaruvMain::DebugServed(const std::string& path)
{
    if (FSettings.Debug) {
        FDebugLines.AddServed(path);
    }
}

void TFrmVevIvaruvMain::DebugLinesChanged(TObject*)
{
    // Any thread: one notice at a time is enough, the pane then takes every line.
    HWND window = FNotifyWindow;
    // exchange returns the earlier value, so only the first change since the last WM_DEBUGLINES
    // posts: fifty lines from workers give one message.
    if (window != nullptr && !FDebugPosted.exchange(true)) {
        PostMessageW(window, WM_DEBUGLINES, 0, 0);
    }
}

void TFrmVevIvaruvMain::ShowDebugLines()
{
    if (FSettings.Debug) {
        ::ShowDebugLines(FDebugLines, *meDebug);
    }
}

// ---- the program ------------------------------------------------------------------------------

namespace {

// The units under the page server, started and ended in the program's order.
struct TProgramUnits {
    TProgramUnits()
    {
        // Started in this order and ended mostly in reverse. Server units end after the forms, and
        // ended threads are collected before the control units go.
        OleInitialize(nullptr);
        PngPictureInitialize();
        PgbControlComponentInit();
        InitializeServerUnits();
        FormsInit();
        PageBrowserInit();
    }
    ~TProgramUnits()
    {
        PageBrowserDone();
        FormsDone();
        FinalizeServerUnits();
        // Collects threads that have ended, once the server units no longer make any.
        ReapEndedThreads();
        PgbControlComponentDone();
        ThemesDone();
        PngPictureFinalize();
        OleUninitialize();
    }
};

}  // namespace

int RunLectern()
{
    TProgramUnits units;
    // Set before the form exists, so message boxes shown during its construction carry a caption.
    Application->SetTitle("LB Ebook");
    try {
        auto* form = Application->CreateForm<TFrmVevIvaruvMain>();
        // A start that handed over, had an invalid book, a refused password or no port returns its
        // exit status without running the loop.
        if (!form->CanRun()) {
            return form->ExitStatus();
        }
        Application->Run();  // the form is freed when it closes
    } catch (const std::exception& e) {
        // Start-up failed outside the cases it reports itself (no window could be made).
        MessageBoxA(nullptr, e.what(), Application->Title().c_str(), MB_OK | MB_ICONERROR);
        // Reached only for a standard exception that escaped start-up or the message loop.
        return kExitStartFailed;
    }
    return 0;
}
