/*
 * Keeps a pool of hidden windows that receive socket window messages: a fixed set of main windows
 * made on the constructing thread, and, on the first request for a threaded window, a separate
 * thread that makes its own windows and pumps their messages. Every window's procedure,
 * WndProc_MAIN, hands each message to the registered handlers and falls back to DefWindowProcA.
 * GetHWnd deals windows out in turn under a lock, and the pool and the message thread share their
 * state through a shared pointer. The destructor asks the thread to quit and unregisters the class
 * and handlers only once the thread has ended.
 */
#include "lcHWndPool.h"

#include "classlib/Threads.h"
#include "lectern/lc/base/lcLog.h"

#include <vector>

namespace {

constexpr int kWindowExtraBytes = 4;

// Finds the module holding WndProc_MAIN, so the class is registered under that module; the
// unchanged-refcount flag means nothing has to free the handle.
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&WndProc_MAIN), &module);
    return module;
}

// Windows deliver their messages to the thread that created them, which is why the message thread
// calls this itself.
HWND CreateHiddenWindow(const std::string& className, HINSTANCE instance)
{
    HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, className.c_str(), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               instance, nullptr);
    if (wnd != nullptr) {
        SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
    }
    return wnd;
}

// Polls with a zero timeout, so it never blocks.
bool IsSignalled(TLcEvent& event) { return event.WaitFor(0) == TWaitResult::wrSignaled; }

}  // namespace

// What the message thread uses: made when it starts, held by the pool and by the thread.
// The window list is written by the thread before it signals ready, and read by the pool
// only after ready; the thread destroys its windows itself before it signals ended.
struct TLcHWNDPoolUnit::TThreadShared {
    std::string FClassName;
    HINSTANCE FInstance = nullptr;
    int FWindowCount = 0;
    TLcEvent FReady{true, false};
    TLcEvent FEnded{true, false};
    std::vector<HWND> FWindows;
    std::uint32_t FThreadId = 0;
};

namespace {

class tHWndThread : public TThread {
public:
    explicit tHWndThread(std::shared_ptr<TLcHWNDPoolUnit::TThreadShared> shared) : FShared(std::move(shared)) {}

    // Signals the end; the shared state goes with the last of its holders.
    ~tHWndThread() override { FShared->FEnded.SetEvent(); }

    CL_CLASS_NAME(tHWndThread)

protected:
    void Execute() override
    {
        TLcHWNDPoolUnit::TThreadShared& shared = *FShared;
        shared.FThreadId = GetCurrentThreadId();
        RunAtBoundary(kLogError, "THWndThread.Execute", [&] {
            // Stops at the first failure, so FWindows may hold fewer than FWindowCount windows, or
            // none.
            for (int i = 0; i < shared.FWindowCount; ++i) {
                HWND wnd = CreateHiddenWindow(shared.FClassName, shared.FInstance);
                if (wnd == nullptr) {
                    break;
                }
                shared.FWindows.push_back(wnd);
            }
        });
        // Signalled whether or not the windows exist: the pool waits for it without limit.
        shared.FReady.SetEvent();
        // With no windows there is nothing to pump; the thread ends and its destructor signals
        // FEnded.
        if (shared.FWindows.empty()) {
            return;
        }
        MSG msg;
        // GetMessageA answers 0 on WM_QUIT and -1 on error, and either ends the loop.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Destroyed on this thread, the one that created them.
        for (HWND wnd : shared.FWindows) {
            DestroyWindow(wnd);
        }
    }

private:
    std::shared_ptr<TLcHWNDPoolUnit::TThreadShared> FShared;
};

}  // namespace

LRESULT CALLBACK WndProc_MAIN(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    std::intptr_t result = 0;
    if (DispatchWndMessage(reinterpret_cast<std::uintptr_t>(wnd), msg, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

TLcHWNDPoolUnit::TLcHWNDPoolUnit(const TLcHWNDPoolSettings& settings)
    : FSettings(settings), FInstance(ThisModule())
{
    WNDCLASSA known{};
    // An already registered class is reused, and FClassReady is then true as well, so the
    // destructor unregisters it in either case.
    if (GetClassInfoA(FInstance, FSettings.ClassName.c_str(), &known)) {
        FClassReady = true;
    } else {
        WNDCLASSA wc{};
        wc.style = 0;
        wc.lpfnWndProc = WndProc_MAIN;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = kWindowExtraBytes;
        wc.hInstance = FInstance;
        wc.lpszClassName = FSettings.ClassName.c_str();
        FClassReady = RegisterClassA(&wc) != 0;
    }
    // A failed creation leaves a null entry, which GetHWnd can hand out.
    for (HWND& wnd : FMainWindows) {
        wnd = CreateHiddenWindow(FSettings.ClassName, FInstance);
    }
}

TLcHWNDPoolUnit::~TLcHWNDPoolUnit()
{
    RunAtBoundary(kLogError, "TLcHWNDPoolUnit.Destroy", [this] {
        bool threadEnded = true;
        if (FThread != nullptr) {
            TThreadShared& shared = *FThread;
            // WM_QUIT goes only to a thread that is in its message loop; a thread with no windows
            // ends by itself.
            if (IsSignalled(shared.FReady) && !IsSignalled(shared.FEnded) && !shared.FWindows.empty()) {
                PostThreadMessageA(shared.FThreadId, WM_QUIT, 0, 0);
                WaitForHWndThreadEnd(FSettings.EndWaitSeconds);
            }
            // A thread that did not end keeps its windows and the shared state; it frees both.
            threadEnded = IsSignalled(shared.FEnded);
            FThread.reset();
        }
        for (HWND& wnd : FMainWindows) {
            if (wnd != nullptr) {
                DestroyWindow(wnd);
                wnd = nullptr;
            }
        }
        // The class and handlers stay while a thread that has not ended may still dispatch
        // messages.
        if (threadEnded) {
            if (FClassReady) {
                UnregisterClassA(FSettings.ClassName.c_str(), FInstance);
            }
            ClearWndMessageHandlers();
        }
    });
}

HWND TLcHWNDPoolUnit::GetHWnd(bool threaded)
{
    TLockGuard lock(FLock);
    if (!threaded) {
        HWND wnd = FMainWindows[FMainIndex];
        // Cycles through the main windows: with three of them, the calls get 0, 1, 2, 0 and so on.
        FMainIndex = (FMainIndex + 1) % kMainHWndCount;
        return wnd;
    }
    if (FThread == nullptr) {
        auto shared = std::make_shared<TThreadShared>();
        shared->FClassName = FSettings.ClassName;
        shared->FInstance = FInstance;
        shared->FWindowCount = FSettings.ThreadWindows;
        auto thread = std::make_unique<tHWndThread>(shared);
        thread->SetFreeOnTerminate(true);
        // If Start throws, the unique_ptr deletes the thread and FThread stays null.
        thread->Start();     // raises when the system refuses a thread; a later call tries again
        thread.release();    // frees itself when it ends
        FThread = shared;
        // The wait runs with FLock held, so concurrent callers block until the windows exist.
        FThread->FReady.WaitFor(plat::kInfiniteWait);
    }
    // FThread is never reset here, so once its thread has failed or ended, every later threaded
    // call throws.
    if (FThread->FWindows.empty() || IsSignalled(FThread->FEnded)) {
        throw Exception("Windows Message Thread terminated.");
    }
    HWND wnd = FThread->FWindows[FThreadIndex];
    FThreadIndex = (FThreadIndex + 1) % FThread->FWindows.size();
    return wnd;
}

bool TLcHWNDPoolUnit::WaitForHWndThreadEnd(std::uint32_t seconds)
{
    if (FThread == nullptr) {
        return true;
    }
    return WaitForWithMessages(FThread->FEnded, seconds);
}

std::uint32_t TLcHWNDPoolUnit::MessageThreadId() const
{
    // FThreadId is written before FReady is signalled, so it is read only after that point.
    return FThread != nullptr && IsSignalled(FThread->FReady) ? FThread->FThreadId : 0;
}

// ---- the unit's pool ----------------------------------------------------------------------------

namespace {
std::unique_ptr<TLcHWNDPoolUnit> gPool;
}

HWND GetHWndFromPool(bool threaded)
{
    // Without a pool, an unthreaded request answers null and a threaded one throws the same error
    // as a dead thread.
    if (gPool == nullptr) {
        if (threaded) {
            throw Exception("Windows Message Thread terminated.");
        }
        return nullptr;
    }
    return gPool->GetHWnd(threaded);
}

void InitializeLcHWndPool()
{
    // A repeated call keeps the existing pool.
    if (gPool == nullptr) {
        gPool = std::make_unique<TLcHWNDPoolUnit>();
    }
}

void FinalizeLcHWndPool() { gPool.reset(); }
