/*
 * Keeps a fixed array of message ranges with their handlers, and a count that makes them visible.
 * Writers add under a mutex. Dispatch reads the count without locking and scans the visible
 * entries in order. The count is stored with release order after the entry is written, and
 * dispatch loads it with acquire order, so a reader that sees the new count also sees the whole
 * entry.
 */
#include "lcWndMessages.h"

#include "classlib/SysUtils.h"
#include "lectern/lc/base/lcLog.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

namespace {

struct TEntry {
    TLcWndMessageHandler Handler;
    std::uint32_t First;
    std::uint32_t Last;
};

// Plain static storage: no constructor or destructor runs for it, so a thread that still
// dispatches while the program ends never meets a destroyed table.
std::array<TEntry, kMaxWndMessageHandlers> gEntries;
std::atomic<int> gCount{0};
std::mutex gAddLock;

}  // namespace

void RegisterWndMessageHandler(TLcWndMessageHandler handler, std::uint32_t first, std::uint32_t last)
{
    std::lock_guard<std::mutex> lock(gAddLock);
    const int count = gCount.load(std::memory_order_relaxed);
    // A full table raises before anything is written, so the count and the entries stay as they
    // were.
    if (count >= kMaxWndMessageHandlers) {
        throw Exception("Too many window message handlers.");
    }
    gEntries[count] = TEntry{handler, first, last};
    gCount.store(count + 1, std::memory_order_release);
}

void ClearWndMessageHandlers()
{
    std::lock_guard<std::mutex> lock(gAddLock);
    // The entries are left in the array; a count of 0 only hides them from dispatch.
    gCount.store(0, std::memory_order_release);
}

bool DispatchWndMessage(std::uintptr_t wnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                        std::intptr_t& result) noexcept
{
    const int count = gCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        const TEntry& entry = gEntries[i];
        // Ranges may overlap and the earliest registered wins: with 1000..1010 added before
        // 1005..1020, message 1007 reaches only the first. A range whose First is above its Last
        // matches nothing.
        if (entry.First <= msg && msg <= entry.Last) {
            const auto context = [&] {
                return "WndProc_MAIN(Wnd=" + std::to_string(wnd) + ", " + "Msg=" + std::to_string(msg) + ", " +
                       "wParam=" + std::to_string(wParam) + ", " + "lParam=" + std::to_string(lParam) + ")";
            };
            if (!RunAtBoundary(kLogError, context, [&] { result = entry.Handler(wnd, msg, wParam, lParam); })) {
                // The range claimed the message, so the answer is still true, with result 0.
                result = 0;
            }
            return true;
        }
    }
    return false;
}
