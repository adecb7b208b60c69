// The single-instance component over the platform: the named mapping, the semaphore and the
// message window (see RelkOneInstance.h). Built in the Windows tree only.
#include "lectern/app/RelkOneInstance.h"

#include "classlib/Forms.h"

#include "classlib/Platform.h"
#include "classlib/PlatformText.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace {

constexpr DWORD kSemaphoreWaitMs = 10000;
constexpr const char* kWindowClassName = "TOneInstanceWindow";

TOneInstance* gInstance = nullptr;

// The process of a first instance's message window; 0 when the window is gone (or its handle
// now names a window of another kind).
DWORD MessageWindowProcess(HWND window)
{
    DWORD processId = 0;
    char className[32] = {};
    if (window == nullptr || GetClassNameA(window, className, sizeof className) == 0 ||
        lstrcmpA(className, kWindowClassName) != 0 || GetWindowThreadProcessId(window, &processId) == 0) {
        return 0;
    }
    return processId;
}

// Waits for the first of the handles to be signalled and answers its index (count when the
// wait fails). Messages other threads send to this one are taken meanwhile: a broadcast
// waits for every thread with a window, and this wait may last as long as a person takes to
// answer a prompt.
DWORD WaitForFirstOf(const HANDLE* handles, DWORD count)
{
    for (;;) {
        const DWORD got = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_SENDMESSAGE);
        if (got < WAIT_OBJECT_0 + count) {
            return got - WAIT_OBJECT_0;
        }
        if (got != WAIT_OBJECT_0 + count) {
            return count;
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The name the file system gives an open file ("" when it gives none).
std::u16string FinalPathName(HANDLE file)
{
    std::u16string name(MAX_PATH, u'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file, reinterpret_cast<wchar_t*>(name.data()),
                                                  static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            return {};
        }
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(n);  // n counts the terminating zero then
    }
}

// A path made full (a relative one against the current folder, "." and ".." resolved), then
// in long names where the file system has them; as it was where either fails.
std::u16string LongFullPathName(const std::u16string& path)
{
    std::u16string full(MAX_PATH, u'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(plat::WideChars(path), static_cast<DWORD>(full.size()),
                                         reinterpret_cast<wchar_t*>(full.data()), nullptr);
        if (n == 0) {
            return path;
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    std::u16string longName(full.size() + 1, u'\0');
    for (;;) {
        const DWORD n = GetLongPathNameW(plat::WideChars(full), reinterpret_cast<wchar_t*>(longName.data()),
                                         static_cast<DWORD>(longName.size()));
        if (n == 0) {
            return full;
        }
        if (n < longName.size()) {
            longName.resize(n);
            return longName;
        }
        longName.resize(n);
    }
}

std::u16string HexDigits(uint32_t value)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += kHex[(value >> shift) & 15];
    }
    return text;
}

}  // namespace

struct TOneInstance::TMessageWindow {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

TOneInstance::TOneInstance(TComponent* owner) : TComponent(owner)
{
    if (gInstance != nullptr) {
        throw Exception("Drop only one of these components on your form !");
    }
    gInstance = this;
}

TOneInstance::~TOneInstance()
{
    CloseSemaphore();
    if (FReadyEvent != nullptr) {
        CloseHandle(FReadyEvent);
    }
    if (FWindow != nullptr) {
        DestroyWindow(FWindow);
    }
    if (FMapping != nullptr) {
        CloseHandle(FMapping);
    }
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

void TOneInstance::Loaded()
{
    CheckInstance();
}

void TOneInstance::DoInstanceStarted(TStringList* params)
{
    if (ShowOnNewInstance && Application != nullptr) {
        // The main form is owned by the application's window: it is the application's to
        // restore and bring to the front (the second instance let this one take the foreground).
        Application->Restore();
        Application->BringToFront();
    }
    if (OnInstanceStarted) {
        OnInstanceStarted(this, params);
    }
}

std::vector<std::u16string> CommandLineParams()
{
    std::vector<std::u16string> params;
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr) {
        return params;
    }
    for (int i = 1; i < count; ++i) {
        params.emplace_back(reinterpret_cast<const char16_t*>(args[i]));
    }
    LocalFree(args);
    return params;
}

std::u16string BookInstanceKey(const std::u16string& bookPath)
{
    // Opened for no access and sharing everything, so that a book another program holds open
    // is keyed all the same.
    std::u16string key;
    HANDLE file = CreateFileW(plat::WideChars(bookPath), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const std::u16string name = FinalPathName(file);
        if (!name.empty() && GetFileInformationByHandle(file, &info)) {
            key = name + u'|' + HexDigits(info.dwVolumeSerialNumber) + HexDigits(info.nFileIndexHigh) +
                  HexDigits(info.nFileIndexLow);
        }
        CloseHandle(file);
    }
    if (key.empty()) {
        key = LongFullPathName(bookPath);
    }
    CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), static_cast<DWORD>(key.size()));
    return WithoutLongPathPrefix(key);
}

void TOneInstance::CheckInstance()
{
    FName = InstanceBlockName(plat::ExePathWide(), Book.empty() ? std::u16string() : BookInstanceKey(Book));
    FMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kInstanceBlockSize,
                                  plat::WideChars(FName));
    if (FMapping == nullptr) {
        return;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* block = static_cast<uint8_t*>(MapViewOfFile(FMapping, FILE_MAP_WRITE, 0, 0, kInstanceBlockSize));
    if (block == nullptr) {
        CloseHandle(FMapping);
        FMapping = nullptr;
        return;
    }
    bool unmapped = false;
    if (existed) {
        unmapped = ForwardParams(block);
    } else {
        BecomeFirst(block, false);
    }
    if (!unmapped) {
        UnmapViewOfFile(block);
    }
}

void TOneInstance::BecomeFirst(uint8_t* block, bool holdsSemaphore)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TMessageWindow::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClassName;
    RegisterClassA(&wc);  // fails harmlessly when registered before
    FWindow = CreateWindowExA(0, kWindowClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (FWindow != nullptr) {
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    if (!holdsSemaphore) {
        ReleaseSemaphore();
        CloseSemaphore();
        const std::u16string semName = FName + u"Sem";
        FSemaphore = CreateSemaphoreW(nullptr, 0, 1, plat::WideChars(semName));
        Assert(FSemaphore != nullptr, "Unable to create semaphore");
    }
    // Not set until this instance shows its book, also where the event outlived a first
    // instance that ended (a start still waiting for it holds it).
    const std::u16string readyName = FName + u"Ready";
    FReadyEvent = CreateEventW(nullptr, TRUE, FALSE, plat::WideChars(readyName));
    if (FReadyEvent != nullptr) {
        ResetEvent(FReadyEvent);
    }

    WriteInstanceWindow(block, static_cast<int32_t>(reinterpret_cast<intptr_t>(FWindow)));
    ReleaseSemaphore();
}

bool TOneInstance::ForwardParams(uint8_t* block)
{
    // The parameters after a book named first: the first instance opens that book itself.
    const std::vector<std::u16string> all = CommandLineParams();
    std::vector<std::string> params;
    for (size_t i = Book.empty() ? 0 : 1; i < all.size(); ++i) {
        params.push_back(plat::WideToSystem(all[i]));
    }
    while (WaitSemaphore()) {
        const HWND first = reinterpret_cast<HWND>(static_cast<intptr_t>(ReadInstanceWindow(block)));
        const DWORD firstProcessId = MessageWindowProcess(first);
        if (firstProcessId == 0) {
            // The first instance ended while other starts held the block: this one takes its
            // place before it lets the semaphore go.
            BecomeFirst(block, true);
            return false;
        }
        // Null when it cannot be watched: then handed over once it answers, as to a viewer
        // that runs.
        const HANDLE firstProcess = OpenProcess(SYNCHRONIZE, FALSE, firstProcessId);
        WriteInstanceParams(block, params);
        AllowSetForegroundWindow(firstProcessId);
        PostMessageA(first, kInstanceMessage, 0, 0);
        if (!WaitSemaphore()) {
            // It does not answer: this start takes over, with the semaphore it took.
            if (firstProcess != nullptr) {
                CloseHandle(firstProcess);
            }
            BecomeFirst(block, true);
            return false;
        }
        ReleaseSemaphore();
        const bool ready = firstProcess == nullptr || WaitUntilReady(firstProcess);
        if (firstProcess != nullptr) {
            CloseHandle(firstProcess);
        }
        if (ready) {
            CloseSemaphore();
            UnmapViewOfFile(block);
            CloseHandle(FMapping);
            FMapping = nullptr;
            FHandedOver = true;
            if (UseHaltToExit) {
                ExitProcess(0);
            }
            return true;
        }
        // It ended without showing its book, and what it held with it: again, to the start
        // that took its place, or as that start.
    }
    BecomeFirst(block, false);
    return false;
}

bool TOneInstance::WaitUntilReady(void* firstProcess)
{
    const std::u16string readyName = FName + u"Ready";
    HANDLE ready = OpenEventW(SYNCHRONIZE, FALSE, plat::WideChars(readyName));
    if (ready == nullptr) {
        // No event: the first instance has ended and took it along (try again), or it could
        // not make one and runs (handed over, as the event cannot say otherwise).
        return WaitForSingleObject(firstProcess, 0) != WAIT_OBJECT_0;
    }
    const HANDLE handles[] = {ready, firstProcess};
    const DWORD which = WaitForFirstOf(handles, 2);
    CloseHandle(ready);
    return which != 1;
}

bool TOneInstance::WaitSemaphore()
{
    if (FSemaphore == nullptr) {
        const std::u16string semName = FName + u"Sem";
        FSemaphore = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE,
                                    plat::WideChars(semName));
        if (FSemaphore == nullptr) {
            return false;
        }
    }
    return WaitForSingleObject(FSemaphore, kSemaphoreWaitMs) == WAIT_OBJECT_0;
}

void TOneInstance::ReleaseSemaphore()
{
    if (FSemaphore != nullptr) {
        ::ReleaseSemaphore(FSemaphore, 1, nullptr);
    }
}

void TOneInstance::CloseSemaphore()
{
    if (FSemaphore != nullptr) {
        CloseHandle(FSemaphore);
        FSemaphore = nullptr;
    }
}

void TOneInstance::ReceiveParams()
{
    auto* block = static_cast<uint8_t*>(MapViewOfFile(FMapping, FILE_MAP_READ, 0, 0, kInstanceBlockSize));
    try {
        std::vector<std::string> params;
        if (block != nullptr) {
            params = ReadInstanceParams(block);
        }
        if (FReady) {
            Deliver(params);
        } else {
            FHeld.push_back(std::move(params));
        }
    } catch (...) {
        // A failing handler must not keep the semaphore: the next start would wait in vain.
    }
    if (block != nullptr) {
        UnmapViewOfFile(block);
    }
    ReleaseSemaphore();
}

void TOneInstance::Deliver(const std::vector<std::string>& params)
{
    auto list = std::make_unique<TStringList>();
    for (const std::string& p : params) {
        list->Add(p);
    }
    DoInstanceStarted(list.get());
}

void TOneInstance::Ready()
{
    if (FReady) {
        return;
    }
    // In the order they came; parameters that arrive while some are acted on (the handler may
    // take messages) join the queue.
    while (!FHeld.empty()) {
        const std::vector<std::string> params = std::move(FHeld.front());
        FHeld.erase(FHeld.begin());
        try {
            Deliver(params);
        } catch (...) {
            // One failing hand-over does not keep the others from being acted on.
        }
    }
    FReady = true;
    if (FReadyEvent != nullptr) {
        SetEvent(FReadyEvent);
    }
}

LRESULT CALLBACK TOneInstance::TMessageWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInstanceMessage) {
        auto* self = reinterpret_cast<TOneInstance*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && self->FMapping != nullptr) {
            self->ReceiveParams();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
