/*
 * Tests the pooled double-linked queue through tXList and tXObjList. A randomized run replays
 * pushes, pops and clears against std::deque for several block sizes, compares both ends after
 * every step and walks the links both ways at intervals. Fixed cases cover pops on an empty queue,
 * mixed pushes at both ends, block reuse after Clear, and queues that are destroyed or cleared
 * while holding objects leave those objects alive. OpenXList exposes the protected FQueue so the
 * checks can read its nodes and node store.
 */
#include "lectern/lc/mem/memXList.h"
#include "lectern/lc/mem/memXObjList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

// Reopens the protected FQueue as public so tests can reach First, Last and Store.
struct OpenXList : tXList {
    using tXList::tXList;
    using tXList::FQueue;
};

// Gives distinct non-null addresses that are never dereferenced; every caller passes n >= 1, so no
// item equals nullptr, the queue's empty answer, and a null Front or Back can only mean an empty
// queue.
void* Item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n * 8);
}

// Walks the links both ways: first and last are nil together, previous of the first and next
// of the last are nil, and every next/previous pair agrees.
std::vector<void*> CheckedItems(const OpenXList& list)
{
    std::vector<void*> forward;
    using Queue = decltype(list.FQueue);
    // Starting from nullptr makes the first node's previous link prove nil.
    const Queue::Node* prev = nullptr;
    for (const Queue::Node* node = list.FQueue.First(); node; node = node->FLink[Queue::kNext]) {
        EXPECT_EQ(node->FLink[Queue::kPrev], prev);
        forward.push_back(node->Item);
        prev = node;
    }
    // After the walk prev is the last node visited, so an empty queue needs Last to be nullptr as
    // well.
    EXPECT_EQ(list.FQueue.Last(), prev);
    EXPECT_EQ(forward.size(), static_cast<size_t>(list.Count()));
    EXPECT_EQ(list.IsEmpty(), forward.empty());
    return forward;
}

TEST(XList, MatchesDequeForEveryBlockSize)
{
    // Block size 0 allocates each node alone; 1 gives one node per block; 32 and 128 pool many
    // nodes per block.
    for (int blockSize : {0, 1, 32, 128}) {
        SCOPED_TRACE(blockSize);
        // Seeding from the block size makes each run differ yet repeat identically.
        std::mt19937 rng(777 + blockSize);
        OpenXList list(blockSize);
        std::deque<void*> model;
        for (std::uintptr_t step = 1; step <= 5000; ++step) {
            // Pops are drawn even when the queue is empty; the model is guarded because popping an
            // empty std::deque is undefined, while the queue must simply do nothing.
            switch (rng() % 5) {
            case 0:
                list.PushFront(Item(step));
                model.push_front(Item(step));
                break;
            case 1:
                list.PushBack(Item(step));
                model.push_back(Item(step));
                break;
            case 2:
                list.PopFront();
                if (!model.empty()) {
                    model.pop_front();
                }
                break;
            case 3:
                list.PopBack();
                if (!model.empty()) {
                    model.pop_back();
                }
                break;
            default:
                // Clear comes from one in fifty of the default branch, roughly one step in 250, so
                // the queue usually grows long between clears.
                if (rng() % 50 == 0) {
                    list.Clear();
                    model.clear();
                }
                break;
            }
            // Front and Back are compared on every step, including right after a pop empties the
            // queue.
            ASSERT_EQ(list.Front(), model.empty() ? nullptr : model.front());
            ASSERT_EQ(list.Back(), model.empty() ? nullptr : model.back());
            // The full link walk is linear in length, so it runs on every tenth step only.
            if (step % 10 == 0) {
                ASSERT_EQ(CheckedItems(list), std::vector<void*>(model.begin(), model.end()));
            }
        }
    }
}

TEST(XList, EmptyQueueAndMixedPushes)
{
    OpenXList list(128);
    list.PopFront();
    list.PopBack();
    EXPECT_EQ(list.Front(), nullptr);
    EXPECT_EQ(list.Back(), nullptr);
    EXPECT_EQ(list.Count(), 0);

    void* a = Item(1);
    void* b = Item(2);
    void* c = Item(3);
    list.PushFront(a);
    list.PushBack(b);
    // Trace: PushFront a gives [a], PushBack b gives [a, b], PushFront c gives [c, a, b].
    list.PushFront(c);
    EXPECT_EQ(CheckedItems(list), (std::vector<void*>{c, a, b}));
    list.PopBack();
    EXPECT_EQ(CheckedItems(list), (std::vector<void*>{c, a}));
    // Popping the last two nodes from the front must reset both ends, not just the front one.
    list.PopFront();
    list.PopFront();
    EXPECT_EQ(list.FQueue.First(), nullptr);
    EXPECT_EQ(list.FQueue.Last(), nullptr);
    list.PushBack(b);
    // A lone node is both first and last.
    EXPECT_EQ(list.FQueue.First(), list.FQueue.Last());
    EXPECT_EQ(CheckedItems(list), (std::vector<void*>{b}));
}

TEST(XList, NodesAreRecycledInBlocks)
{
    // With 32 nodes per block, 33 pushes need a second block.
    OpenXList list(32);
    for (std::uintptr_t i = 1; i <= 33; ++i) {
        list.PushBack(Item(i));
    }
    EXPECT_EQ(list.FQueue.Store().BlockCount(), 2);
    // Clear hands the nodes back to the store, so the 64 pushes below fit the two blocks' 64 nodes
    // and no third block appears.
    list.Clear();
    for (std::uintptr_t i = 1; i <= 64; ++i) {
        list.PushFront(Item(i));
    }
    EXPECT_EQ(list.FQueue.Store().BlockCount(), 2);
}

// A queue destroyed while it holds objects frees its nodes (the sanitizer build sees a leak
// otherwise) but never the objects it carries.
TEST(XObjList, CarriesObjectsInOrderWithoutOwningThem)
{
    // Counts live instances through the shared counter, so a destructor run by the queue would
    // show as a drop.
    struct Tracked : TObject {
        explicit Tracked(int& alive) : FAlive(alive) { ++FAlive; }
        ~Tracked() override { --FAlive; }
        int& FAlive;
    };
    int alive = 0;
    Tracked first(alive);
    Tracked second(alive);
    // Each pass ends with the queue destroyed while it still holds second and first.
    for (int blockSize : {0, 32}) {
        tXObjList queue(blockSize);
        EXPECT_TRUE(queue.IsEmpty());
        EXPECT_EQ(queue.Front(), nullptr);
        queue.PopFront();
        queue.PushBack(&first);
        queue.PushBack(&second);
        EXPECT_FALSE(queue.IsEmpty());
        EXPECT_EQ(queue.Front(), &first);
        queue.PopFront();
        EXPECT_EQ(queue.Front(), &second);
        queue.PushBack(&first);
    }
    // Both objects are still alive after two queues were destroyed holding them.
    EXPECT_EQ(alive, 2);
    // Clear on a queue holding an object must also leave the object alone and answer empty
    // afterwards.
    tXObjList cleared(0);
    cleared.PushBack(&first);
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_EQ(cleared.Front(), nullptr);
}

} // namespace
