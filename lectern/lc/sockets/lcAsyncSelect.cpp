#include "lcAsyncSelect.h"

#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/sockets/lcSocketPool.h"
#include "lectern/lc/sockets/lcWndMessages.h"

#include <mutex>
#include <string>

namespace {

std::mutex gNumberLock;
std::uint32_t gNextNumber = kFirstSocketMessage;

// Holds the registry lock from a successful SocketRegistryLock until released or destroyed.
class TRegistryHold {
public:
    TRegistryHold() : FHeld(SocketRegistryLock()) {}
    ~TRegistryHold() { Release(); }
    TRegistryHold(const TRegistryHold&) = delete;
    TRegistryHold& operator=(const TRegistryHold&) = delete;

    bool Held() const { return FHeld; }
    void Release()
    {
        if (FHeld) {
            FHeld = false;
            SocketRegistryUnlock();
        }
    }

private:
    bool FHeld;
};

void HandleEvent(TLcAsyncSelectTarget& socket, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    const auto bits = static_cast<std::uint32_t>(lParam);
    const auto context = [&] {
        return "WM_ASYNCSELECT(msg=" + std::to_string(msg) + ", wparam=" + std::to_string(wParam) +
               ", lparam=" + std::to_string(lParam) + ")";
    };
    try {
        socket.SelectEvent(static_cast<std::uint16_t>(bits & 0xFFFFu), static_cast<std::uint16_t>(bits >> 16));
    } catch (...) {
        // The exception in hand is logged (the step rethrows it), then handed to the socket
        // while it is still in hand: the socket's handler rethrows it to learn what it was.
        RunAtBoundary(kLogError, context, [] { throw; });
        RunAtBoundary(kLogError, "HandleBgException", [&] { socket.SelectBgException(); });
    }
}

}  // namespace

std::uint32_t NextSocketMessage()
{
    std::lock_guard<std::mutex> lock(gNumberLock);
    const std::uint32_t number = gNextNumber;
    gNextNumber = number >= kLastSocketMessage ? kFirstSocketMessage : number + 1;
    return number;
}

std::intptr_t AsyncSelectDispatch(std::uintptr_t wnd, std::uint32_t msg, std::uintptr_t wParam,
                                  std::intptr_t lParam)
{
    const TSocket handle = wParam;
    if (handle == 0 || handle == kInvalidSocket) {
        return -1;
    }
    RunAtBoundary(kLogError, "AsyncSelectDispatch", [&] {
        TRegistryHold hold;
        if (!hold.Held()) {
            return;
        }
        TLcAsyncSelectTarget* socket = SocketRegistryFind(handle);
        if (socket == nullptr || socket->SelectHandle() != handle || socket->SelectWindow() != wnd ||
            socket->SelectMessage() != msg) {
            return;  // a stale message: the socket is gone or its handle was reused
        }
        if (!socket->SelectMultiThreaded()) {
            hold.Release();
        }
        HandleEvent(*socket, msg, wParam, lParam);
    });
    return 0;
}

void InitializeLcAsyncSelect()
{
    {
        std::lock_guard<std::mutex> lock(gNumberLock);
        gNextNumber = kFirstSocketMessage;
    }
    RegisterWndMessageHandler(AsyncSelectDispatch, kFirstSocketMessage, kLastSocketMessage);
}
