/*
 * Windows standard controls built on raw Win32 windows. TComboBoxStrings holds no items of its
 * own: each list operation becomes a combo box message to the window it gets from
 * FCombo->Handle(), and indexes are checked against CB_GETCOUNT before any change. TMemo keeps its
 * lines in FLines and mirrors them into an EDIT window. The whole text goes over when the window
 * is made or SetLines runs; otherwise only the added piece is sent. Without a window FLines still
 * changes, and the next CreateWnd sends all of it.
 */
#include "StdCtrls.h"

#include "PlatformText.h"

namespace {

// The combo box's height with its list dropped down.
constexpr int kDroppedHeightPx = 200;

}  // namespace

HWND TComboBoxStrings::Window() const { return FCombo->Handle(); }

int TComboBoxStrings::Count() const { return static_cast<int>(SendMessageW(Window(), CB_GETCOUNT, 0, 0)); }

void TComboBoxStrings::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
}

std::u16string TComboBoxStrings::Strings(int index) const
{
    CheckIndex(index);
    const LRESULT length = SendMessageW(Window(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // The buffer has one extra character for the terminator that CB_GETLBTEXT writes. The text is
    // then cut to the count actually copied, or to nothing when the control answers CB_ERR.
    std::u16string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, u'\0');
    const LRESULT got = SendMessageW(Window(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return text;
}

TObject* TComboBoxStrings::Objects(int index) const
{
    CheckIndex(index);
    return reinterpret_cast<TObject*>(SendMessageW(Window(), CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void TComboBoxStrings::SetObjects(int index, TObject* object)
{
    CheckIndex(index);
    SendMessageW(Window(), CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
}

int TComboBoxStrings::IndexOf(const std::u16string& text) const
{
    // A start index of -1 searches the whole list from the top; the control answers CB_ERR (-1)
    // when nothing matches.
    return static_cast<int>(SendMessageW(Window(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(plat::WideChars(text))));
}

int TComboBoxStrings::Add(const std::u16string& text)
{
    const LRESULT index = SendMessageW(Window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plat::WideChars(text)));
    // CB_ERR and CB_ERRSPACE are both negative.
    if (index < 0)
        throw EOutOfMemory("Out of system resources");
    return static_cast<int>(index);
}

void TComboBoxStrings::Insert(int index, const std::u16string& text)
{
    // index may equal Count, which inserts at the end; a negative index is refused.
    if (index < 0 || index > Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    if (SendMessageW(Window(), CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(plat::WideChars(text))) < 0)
        throw EOutOfMemory("Out of system resources");
}

void TComboBoxStrings::Delete(int index)
{
    CheckIndex(index);
    SendMessageW(Window(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void TComboBoxStrings::Move(int from, int to)
{
    if (from == to)
        return;
    // The text and object are read before the item goes, and to is checked first, so a bad target
    // throws with the list unchanged. Example: with A,B,C, Move(0,2) deletes A to leave B,C, then
    // inserts at 2 to give B,C,A. The object is set afterwards because the inserted item's data
    // starts at zero.
    const std::u16string text = Strings(from);
    TObject* object = Objects(from);
    CheckIndex(to);
    Delete(from);
    Insert(to, text);
    SetObjects(to, object);
}

void TComboBoxStrings::Clear() { SendMessageW(Window(), CB_RESETCONTENT, 0, 0); }

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), FItems(this)
{
    FWidth = 145;
    FHeight = 21;
    SetTabStop(true);
}

int TComboBox::ItemIndex() { return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TComboBox::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    // The height passed is that of the dropped-down list, because a combo box window's height
    // includes its list; CBS_DROPDOWNLIST lets the user choose but not type.
    HWND window = CreateWindowExW(params.ExStyle, L"COMBOBOX", L"",
                                  params.Style | CBS_DROPDOWNLIST | WS_VSCROLL, params.X, params.Y,
                                  params.Width, kDroppedHeightPx, params.WndParent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw EOSError("Error creating window of class COMBOBOX");
    SetHandle(window);
}

// ---- TMemo ------------------------------------------------------------------------------------

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {}

TMemo::~TMemo() = default;

void TMemo::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    HWND window = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                  params.Style | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_NOHIDESEL, params.X,
                                  params.Y, params.Width, params.Height, params.WndParent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        throw EOSError("Error creating window: TMemo");
    }
    SetHandle(window);
    // No limit: by default an edit control cuts what EM_REPLACESEL adds at some 30,000 characters.
    SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
    // A new window has the default font, so the stored one is sent again, without a redraw because
    // the text follows.
    if (FFont != nullptr) {
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    }
    // Sends every line in FLines, so a re-created window shows what the old one did.
    UpdateWindowText();
}

void TMemo::SetFont(HFONT font)
{
    // The font is kept for windows made later; a live window gets it at once and is redrawn.
    FFont = font;
    if (HandleAllocated()) {
        SendMessageW(HandleValue(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

void TMemo::AddLine(const std::string& line) { AddLines({line}); }

void TMemo::AddLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        // The separator goes before every line except the memo's very first. On an empty memo,
        // AddLines({"a","b"}) sends "a\r\nb"; on one that already holds lines it sends
        // "\r\na\r\nb".
        if (!FLines.empty()) {
            text += "\r\n";
        }
        text += line;
        FLines.push_back(line);
    }
    if (!lines.empty()) {
        AppendWindowText(text);
    }
}

void TMemo::AppendToLastLine(const std::string& text)
{
    if (FLines.empty()) {
        AddLine(text);
        return;
    }
    // No separator is added: the text joins the last line in FLines and in the window alike.
    FLines.back() += text;
    AppendWindowText(text);
}

void TMemo::SetLines(const std::vector<std::string>& lines)
{
    FLines = lines;
    UpdateWindowText();
}

std::string TMemo::WindowText()
{
    if (!HandleAllocated()) {
        return {};
    }
    const int length = GetWindowTextLengthW(HandleValue());
    // The buffer has one extra character for the terminator that GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(HandleValue(), text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return FromWide(text);
}

void TMemo::UpdateWindowText()
{
    if (!HandleAllocated()) {
        return;
    }
    std::string text;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += FLines[i];
    }
    SetWindowTextW(HandleValue(), ToWide(text).c_str());
    // Scrolls down by the number of lines in FLines, which brings the end of the text into view.
    SendMessageW(HandleValue(), EM_LINESCROLL, 0, static_cast<LPARAM>(FLines.size()));
}

void TMemo::AppendWindowText(const std::string& text)
{
    if (!HandleAllocated() || text.empty()) {
        return;
    }
    HWND window = HandleValue();
    const int end = GetWindowTextLengthW(window);
    // An empty selection at the end places the new text after everything; FALSE makes the
    // replacement impossible to undo.
    SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(ToWide(text).c_str()));
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
}
