// lectern-peek: reads the running viewer's window from outside, for the run script and tests.
//
//   lectern-peek started [SECONDS] waits up to SECONDS (default 20) until the viewer is up or
//                                  tells why not, and prints what it found:
//                                    "port N"       its main window shows and its process
//                                                   listens on 127.0.0.1:N (read from the
//                                                   process's own sockets), followed, when the
//                                                   debug pane shows, by "page ADDRESS" once the
//                                                   pane holds the first page's address
//                                    "message TEXT" a message box says TEXT (OK is pressed)
//                                    "password"     the password dialog waits for an answer
//   lectern-peek pane [SECONDS]    prints the debug pane's text once it shows a book address
//                                  (waits up to SECONDS, default 20)
//   lectern-peek wait TEXT [SECONDS]
//                                  waits (polling every 2 ms) until the debug pane holds TEXT
//   lectern-peek answers FILE [MILLISECONDS]
//                                  prints "watching", then asks the main window for an answer
//                                  (WM_NULL) every 20 ms until FILE exists, waiting up to
//                                  MILLISECONDS (default 5000) each time; prints the longest
//                                  wait, or, with exit code 1, the first ask left unanswered
//   lectern-peek location [ADDRESS [SECONDS]]
//                                  prints the address the page view shows (asked of the
//                                  main window, kPageAddressMessageName); with ADDRESS,
//                                  first waits (polling every 50 ms, up to SECONDS, default
//                                  20) until it is that one, and exits with 1 if it never is
//   lectern-peek caption           prints the main window's caption
//   lectern-peek rect              prints the main window's bounds: left top right bottom
//   lectern-peek shot FILE [CLASS] writes what the screen shows of the main window (or of the
//                                  top-level window of the class) as a PNG
//   lectern-peek close             asks the main window to close
//   lectern-peek move L T W H      moves the main window
//   lectern-peek maximize          maximizes the main window
//   lectern-peek state             prints "maximized", "minimized" or "normal"
//   lectern-peek style             prints the main window's style words: caption, sizeable,
//                                  maximizebox, popup, topmost
//   lectern-peek msgbox [SECONDS]  prints the text of a message box (waits for one) and presses OK
//   lectern-peek password TEXT [SECONDS]
//                                  types TEXT into the password dialog and presses OK
//   lectern-peek password-cancel [SECONDS]
//                                  presses Cancel in the password dialog
//   lectern-peek minimize          minimizes the main window
//   lectern-peek focus             prints the class of the window that has the viewer's focus
//   lectern-peek foreground        prints the class of the foreground window
//   lectern-peek zorder            prints the classes of the visible top-level windows, top first
//   lectern-peek appears CLASS [SECONDS]
//                                  waits for a top-level window of the class (a message box is
//                                  "#32770") and prints its caption, leaving it as it is
//   lectern-peek short-path PATH   prints the 8.3 form of an existing file's path
//   lectern-peek handed EXE BOOK TEXT [SECONDS]
//                                  waits until the single-instance block of the program EXE
//                                  and the book BOOK ("" for the appended one) holds the
//                                  parameter TEXT: a second start wrote it there to hand over
//   lectern-peek click TARGET [right]
//                                  clicks (with the right button) the middle of TARGET: "page"
//                                  (the page view) or "pane" (the debug pane)
//   lectern-peek wheel TARGET      turns the mouse wheel one notch over the middle of TARGET
//   lectern-peek menu-pick N       right-clicks the page view and picks the Nth item (from 1)
//                                  of the menu that comes up, with the arrow keys and Enter
//   lectern-peek dialog CAPTION    puts up a window of the browser's dialog class owned by the
//                                  main window, tells the main window that it took the
//                                  activation (as the system does), waits up to 5 seconds, and
//                                  prints "closed" or "open " with the window's caption
//
// With "--window CAPTION" first, every command reads the viewer's main window of that caption
// (when several viewers run); otherwise any of them.
//
// Exit code 1 when no such window (or, for pane and started, nothing in time) was found.
#include "lectern/app/RelkOneInstance.h"
#include "lectern/app/uVevIvaruvMain.h"
#include "tests/support/SampleBook.h"
#include "tests/support/ScreenShot.h"

#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

namespace {

std::wstring gWindowCaption;  // "--window": the caption of the main window to read

HWND MainWindow()
{
    return FindWindowW(L"TFrmVevIvaruvMain", gWindowCaption.empty() ? nullptr : gWindowCaption.c_str());
}

std::string ToUtf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string WindowText(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return ToUtf8(text);
}

BOOL CALLBACK FindEdit(HWND child, LPARAM param)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Edit") == 0) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

HWND FindPane(HWND main)
{
    HWND found = nullptr;
    EnumChildWindows(main, FindEdit, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The screen's pixels in the window's rectangle, as a PNG file.
bool WriteShot(HWND window, const std::string& path)
{
    TScreenShot shot(window);
    if (shot.Width() <= 0 || shot.Height() <= 0) {
        return false;
    }
    const std::string png = booktest::PngFromRgba(shot.Width(), shot.Height(), shot.Rgba());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

// Waits up to seconds for a top-level window of the class (and, for dialogs, of the viewer's
// process family: any window of this desktop).
HWND WaitForWindow(const wchar_t* cls, int seconds)
{
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    for (;;) {
        if (HWND w = FindWindowW(cls, nullptr)) {
            return w;
        }
        if (static_cast<LONG>(deadline - GetTickCount()) <= 0) {
            return nullptr;
        }
        Sleep(50);
    }
}

std::wstring ToWideClass(const char* name)
{
    std::wstring out;
    for (const char* p = name; *p != 0; ++p) {
        out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    }
    return out;
}

BOOL CALLBACK FindPageView(HWND child, LPARAM param)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpW(cls, L"Shell Embedding") == 0 && IsWindowVisible(child)) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

// The window a TARGET word names: the visible browser control's window ("page"; the hidden
// second browser has one too) or the debug pane ("pane").
HWND TargetWindow(HWND main, const std::string& target)
{
    HWND found = nullptr;
    if (target == "page") {
        EnumChildWindows(main, FindPageView, reinterpret_cast<LPARAM>(&found));
    } else if (target == "pane") {
        found = FindPane(main);
    }
    return found;
}

std::string ClassOf(HWND window)
{
    if (window == nullptr) {
        return "none";
    }
    wchar_t cls[256] = {};
    const int n = GetClassNameW(window, cls, 256);
    return ToUtf8(std::wstring(cls, n > 0 ? static_cast<size_t>(n) : 0));
}

void SendMouse(DWORD flags, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof input);
}

void SendKey(WORD key)
{
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof input[0]);
}

// Moves the cursor to the middle of window; false when it has no area.
bool PointAt(HWND window)
{
    RECT r{};
    if (window == nullptr || !GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) {
        return false;
    }
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Sleep(100);
    return true;
}

// A window of the class the browser's own dialogs have, owned by main; what the viewer does
// with it once told that it took the activation.
std::string BrowserDialog(HWND main, const std::string& caption)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Internet Explorer_TridentDlgFrame";
    RegisterClassW(&wc);
    const std::wstring text(caption.begin(), caption.end());
    HWND dialog = CreateWindowExW(0, wc.lpszClassName, text.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 200,
                                  300, 120, main, nullptr, wc.hInstance, nullptr);
    if (dialog == nullptr) {
        return "not made";
    }
    PostMessageW(main, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(dialog));
    const DWORD deadline = GetTickCount() + 5000;
    while (IsWindow(dialog) && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    if (!IsWindow(dialog)) {
        return "closed";
    }
    const std::string left = "open " + WindowText(dialog);
    DestroyWindow(dialog);
    return left;
}

BOOL CALLBACK FindVisibleMenu(HWND window, LPARAM param)
{
    if (ClassOf(window) == "#32768" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ListTopLevel(HWND window, LPARAM param)
{
    if (IsWindowVisible(window)) {
        auto& words = *reinterpret_cast<std::string*>(param);
        if (!words.empty()) {
            words += ' ';
        }
        words += ClassOf(window);
    }
    return TRUE;
}

int Seconds(int argc, char** argv, int index) { return argc > index ? std::atoi(argv[index]) : 20; }

std::wstring FromSystem(const char* text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::u16string ToU16(const std::wstring& text) { return {text.begin(), text.end()}; }

// Whether the guard's block of the program and book comes to hold the parameter in time.
bool BlockHolds(const std::wstring& exe, const std::wstring& book, const std::string& wanted, int seconds)
{
    const std::u16string bookKey = book.empty() ? std::u16string() : BookInstanceKey(ToU16(book));
    const std::u16string name = InstanceBlockName(ToU16(exe), bookKey);
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    do {
        if (HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<const wchar_t*>(name.c_str()))) {
            bool found = false;
            if (const auto* block = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))) {
                for (const std::string& p : ReadInstanceParams(block)) {
                    found = found || p == wanted;
                }
                UnmapViewOfFile(block);
            }
            CloseHandle(mapping);
            if (found) {
                return true;
            }
        }
        Sleep(20);
    } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
    return false;
}

// The last answer to an ask for the page view's address.
std::wstring gPageAddress;

LRESULT CALLBACK TakePageAddress(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData == kPageAddressCopyData) {
            gPageAddress.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            return TRUE;
        }
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

// The address the main window's page view shows, asked of it (kPageAddressMessageName); false
// when it gave no answer. The answer comes as a WM_COPYDATA to a message-only window of this
// thread while the ask waits.
bool AskPageAddress(HWND main, std::wstring& address)
{
    static HWND taker = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TakePageAddress;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LecternPeekPageAddress";
        RegisterClassW(&wc);
        return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    const UINT ask = RegisterWindowMessageW(kPageAddressMessageName);
    DWORD_PTR answered = 0;
    gPageAddress.clear();
    if (taker == nullptr || ask == 0 ||
        SendMessageTimeoutW(main, ask, reinterpret_cast<WPARAM>(taker), 0, SMTO_ABORTIFHUNG, 5000, &answered) == 0 ||
        answered != 1) {
        return false;
    }
    address = gPageAddress;
    return true;
}

// One open handle of the system's table (SystemExtendedHandleInformation).
struct SystemHandle {
    PVOID Object;
    ULONG_PTR ProcessId;
    ULONG_PTR Handle;
    ULONG GrantedAccess;
    USHORT CreatorBackTraceIndex;
    USHORT ObjectTypeIndex;
    ULONG Attributes;
    ULONG Reserved;
};
struct SystemHandles {
    ULONG_PTR Count;
    ULONG_PTR Reserved;
    SystemHandle Handles[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// The port on which the process listens on the loopback address, read from its own sockets:
// each of its handles is copied into this process, and the one socket bound to 127.0.0.1
// that has no peer is its server's. 0 when it has none (yet).
int ListeningPort(DWORD processId)
{
    using QueryFunction = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (query == nullptr || process == nullptr) {
        return 0;
    }
    std::vector<char> table(1 << 16);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = query(kSystemExtendedHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed)) ==
           kStatusInfoLengthMismatch) {
        table.resize(table.size() * 2);
    }
    int port = 0;
    const auto* handles = reinterpret_cast<const SystemHandles*>(table.data());
    for (ULONG_PTR i = 0; status >= 0 && port == 0 && i < handles->Count; ++i) {
        const SystemHandle& entry = handles->Handles[i];
        HANDLE copy = nullptr;
        if (entry.ProcessId != processId ||
            !DuplicateHandle(process, reinterpret_cast<HANDLE>(entry.Handle), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        const auto socket = reinterpret_cast<SOCKET>(copy);
        sockaddr_in local{};
        sockaddr_in peer{};
        int localSize = sizeof local;
        int peerSize = sizeof peer;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 && local.sin_family == AF_INET &&
            local.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
            getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            port = ntohs(local.sin_port);
        }
        CloseHandle(copy);
    }
    CloseHandle(process);
    return port;
}

// Waits until the viewer is up or tells why not (see "started" above); false when seconds pass
// first.
bool Started(int seconds)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    const auto timeLeft = [deadline] { return static_cast<LONG>(deadline - GetTickCount()) > 0; };
    do {
        HWND box = FindWindowW(L"#32770", nullptr);
        if (box != nullptr && IsWindowVisible(box)) {
            const std::string text = WindowText(GetDlgItem(box, 0xFFFF));
            if (!text.empty()) {  // (a box may still be filling in its text)
                std::printf("message %s\n", text.c_str());
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            }
        }
        HWND dialog = FindWindowW(L"TPasswordDialog", nullptr);
        if (dialog != nullptr && IsWindowVisible(dialog)) {
            std::printf("password\n");
            return true;
        }
        HWND main = MainWindow();
        DWORD processId = 0;
        if (main != nullptr && IsWindowVisible(main) && GetWindowThreadProcessId(main, &processId) != 0) {
            if (const int port = ListeningPort(processId); port != 0) {
                std::printf("port %d\n", port);
                HWND pane = FindPane(main);
                while (pane != nullptr && IsWindowVisible(pane) && timeLeft()) {
                    const std::string text = WindowText(pane);
                    const size_t at = text.find("http://127.0.0.1:");
                    if (at != std::string::npos) {
                        std::printf("page %s\n", text.substr(at, text.find_first_of(" \r\n", at) - at).c_str());
                        break;
                    }
                    Sleep(100);
                }
                return true;
            }
        }
        Sleep(100);
    } while (timeLeft());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::string(argv[1]) == "--window") {
        const int n = MultiByteToWideChar(CP_ACP, 0, argv[2], -1, nullptr, 0);
        gWindowCaption.resize(n > 0 ? static_cast<size_t>(n) : 1);
        MultiByteToWideChar(CP_ACP, 0, argv[2], -1, gWindowCaption.data(), n);
        gWindowCaption.resize(gWindowCaption.size() - 1);  // the terminating zero
        argv += 2;  // the command now follows the program's name
        argc -= 2;
    }
    const std::string what = argc > 1 ? argv[1] : "pane";
    if (what == "started") {
        return Started(Seconds(argc, argv, 2)) ? 0 : 1;
    }
    if (what == "pane") {
        const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
        std::string text;
        do {
            if (HWND main = MainWindow()) {
                if (HWND pane = FindPane(main)) {
                    text = WindowText(pane);
                    if (text.find("http://127.0.0.1:") != std::string::npos) {
                        std::printf("%s\n", text.c_str());
                        return 0;
                    }
                }
            }
            Sleep(100);
        } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
        std::printf("%s\n", text.c_str());
        return 1;
    }
    if (what == "wait" && argc > 2) {
        const std::string wanted = argv[2];
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(Seconds(argc, argv, 3)) * 1000;
        do {
            if (HWND main = MainWindow()) {
                if (HWND pane = FindPane(main); pane != nullptr && WindowText(pane).find(wanted) != std::string::npos) {
                    return 0;
                }
            }
            Sleep(2);
        } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
        return 1;
    }
    if (what == "location") {
        const std::wstring wanted = argc > 2 ? FromSystem(argv[2]) : std::wstring();
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(Seconds(argc, argv, 3)) * 1000;
        std::wstring address;
        bool answered = false;
        do {
            if (HWND main = MainWindow()) {
                answered = AskPageAddress(main, address) || answered;
                if (answered && (wanted.empty() || address == wanted)) {
                    std::printf("%s\n", ToUtf8(address).c_str());
                    return 0;
                }
            }
            Sleep(50);
        } while (!wanted.empty() && static_cast<LONG>(deadline - GetTickCount()) > 0);
        std::printf("%s\n", ToUtf8(address).c_str());
        return 1;
    }
    if (what == "answers" && argc > 2) {
        const int n = MultiByteToWideChar(CP_ACP, 0, argv[2], -1, nullptr, 0);
        std::wstring until(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
        MultiByteToWideChar(CP_ACP, 0, argv[2], -1, until.data(), n);
        const UINT limitMs = argc > 3 ? static_cast<UINT>(std::atoi(argv[3])) : 5000;
        HWND main = MainWindow();
        if (main == nullptr) {
            return 1;
        }
        std::printf("watching\n");
        std::fflush(stdout);
        DWORD longestMs = 0;
        int asks = 0;
        while (GetFileAttributesW(until.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD start = GetTickCount();
            DWORD_PTR result = 0;
            ++asks;
            if (SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &result) == 0) {
                std::printf("no answer within %u ms at ask %d\n", limitMs, asks);
                return 1;
            }
            longestMs = std::max(longestMs, GetTickCount() - start);
            Sleep(20);
        }
        std::printf("longest wait %lu ms over %d asks\n", static_cast<unsigned long>(longestMs), asks);
        return 0;
    }
    if (what == "msgbox") {
        const int seconds = Seconds(argc, argv, 2);
        HWND box = WaitForWindow(L"#32770", seconds);
        if (box == nullptr) {
            return 1;
        }
        // The box may still be filling in its text.
        std::string text;
        for (int i = 0; i < seconds * 20 && text.empty(); ++i) {
            text = WindowText(GetDlgItem(box, 0xFFFF));
            if (text.empty()) {
                Sleep(50);
            }
        }
        std::printf("%s\n", text.c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (what == "password" || what == "password-cancel") {
        const bool ok = what == "password";
        HWND dialog = WaitForWindow(L"TPasswordDialog", Seconds(argc, argv, ok ? 3 : 2));
        if (dialog == nullptr || (ok && argc < 3)) {
            return 1;
        }
        if (ok) {
            const std::string text = argv[2];
            SetWindowTextA(GetDlgItem(dialog, 100), text.c_str());
        }
        PostMessageW(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        // Wait until the dialog is gone, so that a next call finds the next dialog.
        for (int i = 0; i < 100 && IsWindow(dialog); ++i) {
            Sleep(50);
        }
        return 0;
    }
    if (what == "appears" && argc > 2) {
        HWND window = WaitForWindow(ToWideClass(argv[2]).c_str(), Seconds(argc, argv, 3));
        if (window == nullptr) {
            return 1;
        }
        std::printf("%s\n", WindowText(window).c_str());
        return 0;
    }
    if (what == "short-path" && argc > 2) {
        wchar_t path[MAX_PATH] = {};
        if (GetShortPathNameW(FromSystem(argv[2]).c_str(), path, MAX_PATH) == 0) {
            return 1;
        }
        std::printf("%s\n", ToUtf8(path).c_str());
        return 0;
    }
    if (what == "handed" && argc > 4) {
        return BlockHolds(FromSystem(argv[2]), FromSystem(argv[3]), argv[4], Seconds(argc, argv, 5)) ? 0 : 1;
    }
    if (what == "zorder") {
        std::string words;
        EnumWindows(ListTopLevel, reinterpret_cast<LPARAM>(&words));
        std::printf("%s\n", words.c_str());
        return 0;
    }
    if (what == "foreground") {
        std::printf("%s\n", ClassOf(GetForegroundWindow()).c_str());
        return 0;
    }
    if (what == "shot" && argc > 3) {
        HWND window = WaitForWindow(ToWideClass(argv[3]).c_str(), 10);
        return window != nullptr && WriteShot(window, argv[2]) ? 0 : 1;
    }
    HWND main = MainWindow();
    if (main == nullptr) {
        return 1;
    }
    if (what == "caption") {
        std::printf("%s\n", WindowText(main).c_str());
    } else if (what == "rect") {
        RECT r{};
        GetWindowRect(main, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    } else if (what == "shot" && argc > 2) {
        return WriteShot(main, argv[2]) ? 0 : 1;
    } else if (what == "move" && argc > 5) {
        ShowWindowAsync(main, SW_RESTORE);
        Sleep(200);
        SetWindowPos(main, nullptr, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        Sleep(200);
    } else if (what == "maximize") {
        ShowWindowAsync(main, SW_MAXIMIZE);
        Sleep(300);
    } else if (what == "style") {
        const LONG style = GetWindowLongW(main, GWL_STYLE);
        const LONG exStyle = GetWindowLongW(main, GWL_EXSTYLE);
        std::string words;
        const std::pair<bool, const char*> flags[] = {
            {(style & WS_CAPTION) == WS_CAPTION, "caption"}, {(style & WS_THICKFRAME) != 0, "sizeable"},
            {(style & WS_MAXIMIZEBOX) != 0, "maximizebox"}, {(style & WS_POPUP) != 0, "popup"},
            {(exStyle & WS_EX_TOPMOST) != 0, "topmost"}};
        for (const auto& [set, word] : flags) {
            if (set) {
                words += words.empty() ? word : std::string(" ") + word;
            }
        }
        std::printf("%s\n", words.c_str());
    } else if (what == "state") {
        std::printf("%s\n", IsZoomed(main) ? "maximized" : IsIconic(main) ? "minimized" : "normal");
    } else if (what == "dialog" && argc > 2) {
        std::printf("%s\n", BrowserDialog(main, argv[2]).c_str());
    } else if (what == "minimize") {
        ShowWindowAsync(main, SW_MINIMIZE);
        Sleep(300);
    } else if (what == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) {
            return 1;
        }
        std::printf("%s\n", ClassOf(info.hwndFocus).c_str());
    } else if ((what == "click" || what == "wheel") && argc > 2) {
        if (!PointAt(TargetWindow(main, argv[2]))) {
            return 1;
        }
        if (what == "wheel") {
            SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA));
        } else if (argc > 3 && std::string(argv[3]) == "right") {
            SendMouse(MOUSEEVENTF_RIGHTDOWN);
            SendMouse(MOUSEEVENTF_RIGHTUP);
        } else {
            SendMouse(MOUSEEVENTF_LEFTDOWN);
            SendMouse(MOUSEEVENTF_LEFTUP);
        }
        Sleep(300);
    } else if (what == "menu-pick" && argc > 2) {
        if (!PointAt(TargetWindow(main, "page"))) {
            return 1;
        }
        SendMouse(MOUSEEVENTF_RIGHTDOWN);
        SendMouse(MOUSEEVENTF_RIGHTUP);
        // The menu the viewer's thread puts up.
        HWND menu = nullptr;
        for (int i = 0; i < 200 && menu == nullptr; ++i) {
            EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), FindVisibleMenu, reinterpret_cast<LPARAM>(&menu));
            if (menu == nullptr) {
                Sleep(50);
            }
        }
        if (menu == nullptr) {
            return 1;
        }
        for (int i = 0; i < std::atoi(argv[2]); ++i) {
            SendKey(VK_DOWN);
            Sleep(50);
        }
        SendKey(VK_RETURN);
        for (int i = 0; i < 100 && IsWindowVisible(menu); ++i) {
            Sleep(50);
        }
    } else if (what == "close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
    } else {
        return 2;
    }
    return 0;
}
