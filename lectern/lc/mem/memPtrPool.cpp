/*
 * Keeps pointers in a fixed array used as a stack: Put pushes while there is room, and Get pops
 * the last one pushed.
 */
#include "lectern/lc/mem/memPtrPool.h"

#include <algorithm>

tPtrPool::tPtrPool(int Size) : FCapacity(Size)
{
    if (Size > 0) {
        // With Size 0 or less FSlots stays empty, and Put refuses every pointer because FCount
        // already reaches FCapacity.
        FSlots = std::make_unique<void*[]>(static_cast<size_t>(Size));
    }
}

void* tPtrPool::Get()
{
    if (FCount == 0) {
        return nullptr;
    }
    --FCount;
    return FSlots[static_cast<size_t>(FCount)];
}

bool tPtrPool::Put(void* P)
{
    if (FCount >= FCapacity) {
        return false;
    }
    FSlots[static_cast<size_t>(FCount)] = P;
    ++FCount;
    return true;
}

void tPtrPool::SetCapacity(int N)
{
    if (N == FCapacity) {
        return;
    }
    std::unique_ptr<void*[]> slots;
    if (N > 0) {
        slots = std::make_unique<void*[]>(static_cast<size_t>(N));
        std::copy_n(FSlots.get(), std::min(FCount, N), slots.get());
    }
    FSlots = std::move(slots);
    FCapacity = N;
    // Pointers beyond the new capacity are dropped, and a capacity of 0 or less leaves a count of
    // 0.
    FCount = std::min(FCount, std::max(N, 0));
}
