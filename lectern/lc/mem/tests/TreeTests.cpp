/*
 * Tests the pooled red-black trees and the thin lists built on them. TOrderChecker verifies
 * red-black structure and ordering of any TRbOrder, and CheckedContents turns a checked tree into
 * key/value pairs. RunAgainstMultimap replays random or sorted workloads on a tree and a
 * std::multimap and compares them after each step. Further cases cover unsigned byte order of
 * strings, block allocation and reuse, each list's own empty answers and errors, tBinTree's two
 * orders over shared nodes, and tPtrPool as a bounded stack.
 */
#include "lectern/lc/mem/memBinList.h"
#include "lectern/lc/mem/memBinTree.h"
#include "lectern/lc/mem/memObjList.h"
#include "lectern/lc/mem/memPtrPool.h"
#include "lectern/lc/mem/memStrIntList.h"
#include "lectern/lc/mem/memStrObjList.h"
#include "lectern/lc/mem/memStringIntList.h"
#include "lectern/lc/mem/memStringObjList.h"
#include "lectern/lc/mem/memStringPtrList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using lc::kRbBlack;
using lc::kRbRed;

// ---- structure checks ---------------------------------------------------------------------

// Walks one red-black order and checks its rules: the sentinel links to itself, is black and
// carries the empty key and value; the header's left link is the sentinel; the root is black;
// no red node has a red child; every path has the same number of black nodes; the in-order
// sequence never decreases under `less`. Appends the nodes in order to `out`.
template <class TNode, class TLinks>
class TOrderChecker {
public:
    // Asserts the fixed structural rules first; Walk then fills out in order and gives the black
    // height, and only after that passes is the sequence compared pairwise, so a failure names the
    // first index whose node sorts below its predecessor.
    template <class TLess>
    static void Check(const lc::TRbOrder<TNode, TLinks>& order, TLess less, std::vector<TNode*>& out)
    {
        TNode* nil = order.Sentinel();
        TNode* header = order.Header();
        ASSERT_EQ(TLinks::Left(nil), nil);
        ASSERT_EQ(TLinks::Right(nil), nil);
        ASSERT_EQ(TLinks::Colour(nil), kRbBlack);
        ASSERT_EQ(TLinks::Left(header), nil);
        ASSERT_EQ(TLinks::Colour(order.Root()), kRbBlack);
        out.clear();
        // Depth starts at 0; Walk gives up past lc::kAncestorDepth levels, so a link cycle or an
        // overly deep tree shows as -1 instead of recursing without end.
        int height = Walk(order.Root(), nil, out, 0);
        ASSERT_GE(height, 0) << "red-black rules broken";
        // Testing !less(b, a) rather than less(a, b) lets equal neighbours, which duplicate keys
        // produce, pass.
        for (size_t i = 1; i < out.size(); ++i) {
            ASSERT_FALSE(less(out[i], out[i - 1])) << "order broken at " << i;
        }
    }

private:
    // Black height of the subtree, or -1 when a rule is broken.
    static int Walk(TNode* n, TNode* nil, std::vector<TNode*>& out, int depth)
    {
        // The sentinel stands for every empty leaf and counts as one black node, so a black node
        // with two nil children has height 2.
        if (n == nil) {
            return 1;
        }
        // Bounds recursion so a corrupt tree fails the check instead of overflowing the stack.
        if (depth > lc::kAncestorDepth) {
            return -1;
        }
        // The sentinel is black, so nil children never trip the red-red rule.
        if (TLinks::Colour(n) == kRbRed &&
            (TLinks::Colour(TLinks::Left(n)) == kRbRed || TLinks::Colour(TLinks::Right(n)) == kRbRed)) {
            return -1;
        }
        int left = Walk(TLinks::Left(n), nil, out, depth + 1);
        // Pushing between the two recursive walks yields in-order sequence.
        out.push_back(n);
        int right = Walk(TLinks::Right(n), nil, out, depth + 1);
        // A broken subtree or unequal black heights propagate -1 upward; for example left 2 and
        // right 1 fail here.
        if (left < 0 || right < 0 || left != right) {
            return -1;
        }
        // Red nodes add nothing: a red node over two nils answers 1, a black one 2.
        return left + (TLinks::Colour(n) == kRbBlack ? 1 : 0);
    }
};

// Runs the order checker with lc::CompareKeys, confirms the sentinel still holds the default key
// and the traits' empty value, and answers the in-order key/value pairs for comparison with the
// model.
template <class TTraits>
std::vector<std::pair<typename TTraits::Key, typename TTraits::Value>> CheckedContents(const lc::TRbTree<TTraits>& tree)
{
    using Node = typename lc::TRbTree<TTraits>::Node;
    std::vector<Node*> nodes;
    TOrderChecker<Node, typename Node::TLinks>::Check(
        tree.GetOrder(), [](Node* a, Node* b) { return lc::CompareKeys(a->Key, b->Key) < 0; }, nodes);
    Node* nil = tree.GetOrder().Sentinel();
    EXPECT_EQ(nil->Key, typename TTraits::Key{});
    EXPECT_EQ(nil->Value, TTraits::kEmptyValue);
    std::vector<std::pair<typename TTraits::Key, typename TTraits::Value>> contents;
    for (Node* n : nodes) {
        contents.emplace_back(n->Key, n->Value);
    }
    return contents;
}

// ---- key makers ---------------------------------------------------------------------------

// Short strings over a small alphabet that mixes cases and bytes above 127, so that equal keys,
// prefixes and unsigned byte order all come up.
std::string RandomKey(std::mt19937& rng, const std::string*)
{
    // The array has no terminating zero, so sizeof gives exactly its seven characters and each can
    // be drawn.
    static const char kAlphabet[] = {'a', 'b', 'B', 'Z', '\x7f', '\x80', '\xe9'};
    // Lengths 0 to 3 include the empty key and let shorter keys appear as prefixes of longer ones.
    std::string key(rng() % 4, ' ');
    for (char& c : key) {
        c = kAlphabet[rng() % sizeof kAlphabet];
    }
    return key;
}

// Numbers from a small range, half of them with the top bit set (unsigned order).
std::uintptr_t RandomKey(std::mt19937& rng, const std::uintptr_t*)
{
    std::uintptr_t key = rng() % 300;
    if (rng() % 2) {
        // ~(~0 >> 1) is the top bit alone; OR-ing it into a value below 300 puts the key above
        // every key without that bit in unsigned order.
        key |= ~(~std::uintptr_t(0) >> 1);
    }
    return key;
}

// Pointer types get serial * 8 and other types a plain cast, so each insert gets its own value
// that can be traced back in the model; also used to make integer keys.
template <class TValue>
TValue ValueFor(std::uintptr_t serial)
{
    if constexpr (std::is_pointer_v<TValue>) {
        // Never dereferenced: distinct addresses stand for distinct objects.
        return reinterpret_cast<TValue>(serial * 8);
    } else {
        return static_cast<TValue>(serial);
    }
}

// Orders the model with the same lc::CompareKeys the tree uses, so both agree on unsigned byte and
// number order.
struct TKeyOrderLess {
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return lc::CompareKeys(a, b) < 0;
    }
};

// ---- the shared machinery against std::multimap -------------------------------------------

enum class TScenario { Random, AscendingThenDescending };

// Runs random inserts and removals (or a sorted fill and a random drain) on a tree and on a
// std::multimap, checking after every step that both hold the same pairs in the same order,
// that the red-black rules hold, and that lookups agree.
template <class TTraits>
void RunAgainstMultimap(int blockSize, TScenario scenario)
{
    using Key = typename TTraits::Key;
    using Value = typename TTraits::Value;
    // Seeding from the block size gives each size a different but repeatable run.
    std::mt19937 rng(20260 + blockSize);
    lc::TRbTree<TTraits> tree(blockSize);
    // std::multimap places a new equal key after those it holds, and checkAll compares whole
    // sequences, so the tree must keep equal keys in insertion order too.
    std::multimap<Key, Value, TKeyOrderLess> model;
    // Serials start at 1, so the first pointer value is not nullptr.
    std::uintptr_t serial = 1;

    // Checks structure, pairs, count and emptiness against the model in one place; the step label
    // tells which phase failed.
    auto checkAll = [&](const char* step) {
        auto contents = CheckedContents(tree);
        std::vector<std::pair<Key, Value>> expected(model.begin(), model.end());
        ASSERT_EQ(contents, expected) << step;
        ASSERT_EQ(tree.Count(), static_cast<int>(model.size()));
        ASSERT_EQ(tree.IsEmpty(), model.empty());
    };
    auto insert = [&](const Key& key) {
        Value value = ValueFor<Value>(serial++);
        tree.Insert(key, value);
        model.emplace(key, value);
    };
    // For an absent key, Find must answer the empty value and Remove must raise. Otherwise the
    // model entry erased is the one whose value Find returned; since every value is distinct, that
    // pins down exactly which node Remove took.
    auto remove = [&](const Key& key) {
        auto range = model.equal_range(key);
        if (range.first == range.second) {
            EXPECT_EQ(tree.Find(key), TTraits::kEmptyValue);
            try {
                tree.Remove(key);
                ADD_FAILURE() << "removing an absent key did not raise";
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Key not found !");
            }
            return;
        }
        // Remove takes the node that Find reaches.
        Value found = tree.Find(key);
        auto it = std::find_if(range.first, range.second, [&](const auto& kv) { return kv.second == found; });
        ASSERT_NE(it, range.second) << "Find gave a value not stored under its key";
        tree.Remove(key);
        model.erase(it);
    };

    // A null pointer of the key type only selects the RandomKey overload and is never read.
    Key* tag = nullptr;
    if (scenario == TScenario::Random) {
        for (int step = 0; step < 3000; ++step) {
            Key key = RandomKey(rng, tag);
            // Inserts win 55 in 100, so the tree grows on average while removals still hit both
            // present and absent keys.
            if (rng() % 100 < 55) {
                insert(key);
            } else {
                remove(key);
            }
            checkAll("random step");
            // ASSERT failures inside the lambdas only return from those lambdas, so the loop
            // checks for a fatal failure itself and stops.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Inserting after Clear shows the emptied tree and its store still work.
        tree.Clear();
        model.clear();
        checkAll("after Clear");
        insert(RandomKey(rng, tag));
        checkAll("insert after Clear");
        return;
    }
    // Only integer keys take the sorted scenario; for string traits this branch is discarded and
    // the scenario does nothing.
    if constexpr (std::is_integral_v<Key>) {
    std::vector<Key> keys;
    for (int i = 0; i < 1000; ++i) {
        // Even keys 0, 2, ..., 1998 in ascending order, then odd keys 1999, 1997, ..., 1 in
        // descending order: 2000 distinct keys in two sorted runs, each the worst insertion order
        // for an unbalanced tree.
        keys.push_back(ValueFor<Key>(static_cast<std::uintptr_t>(i) * 2));
    }
    for (int i = 999; i >= 0; --i) {
        keys.push_back(ValueFor<Key>(static_cast<std::uintptr_t>(i) * 2 + 1));
    }
    for (const Key& key : keys) {
        insert(key);
    }
    checkAll("filled");
    // Draining in shuffled order removes from every part of the tree.
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < keys.size(); ++i) {
        remove(keys[i]);
        // Every 97th removal (i = 0, 97, 194, ...) runs the full check and probes every 37th
        // remaining key, each of which is distinct and still present.
        if (i % 97 == 0) {
            checkAll("draining");
            for (size_t j = i + 1; j < keys.size(); j += 37) {
                ASSERT_NE(tree.Find(keys[j]), TTraits::kEmptyValue);
            }
        }
    }
    checkAll("drained");
    }
}

// 0 allocates nodes one by one, 1 gives one node per block, 8 and 128 pool several.
const int kBlockSizes[] = {0, 1, 8, 128};

// Both string-key traits run the random scenario at every block size.
TEST(RbTree, StringKeysMatchMultimapForEveryBlockSize)
{
    for (int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        RunAgainstMultimap<lc::TStringIntTraits>(blockSize, TScenario::Random);
        RunAgainstMultimap<lc::TStringObjTraits>(blockSize, TScenario::Random);
    }
}

// Both number-key traits run the random scenario at every block size.
TEST(RbTree, NumberKeysMatchMultimapForEveryBlockSize)
{
    for (int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        RunAgainstMultimap<lc::TCardinalTraits>(blockSize, TScenario::Random);
        RunAgainstMultimap<lc::TCardinalObjTraits>(blockSize, TScenario::Random);
    }
}

// Only the integer-keyed traits exercise the sorted fill and random drain.
TEST(RbTree, SortedFillAndRandomDrainStayBalanced)
{
    for (int blockSize : {0, 64}) {
        SCOPED_TRACE(blockSize);
        RunAgainstMultimap<lc::TCardinalTraits>(blockSize, TScenario::AscendingThenDescending);
    }
}

// Expected order: the empty key, 'B' (0x42) before 'a' (0x61), the prefix "a" before "ab", then
// 0x7f, and 0xe9 last because it compares as 233, not as a negative char.
TEST(RbTree, StringsOrderByUnsignedBytes)
{
    lc::TRbTree<lc::TStringIntTraits> tree(16);
    for (const char* key : {"ab", "\xe9", "a", "B", "", "\x7f"}) {
        tree.Insert(key, 1);
    }
    std::vector<std::string> keys;
    for (const auto& kv : CheckedContents(tree)) {
        keys.push_back(kv.first);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "\x7f", "\xe9"}));
}

TEST(RbTree, BlocksAreAllocatedOnceAndReused)
{
    lc::TRbTree<lc::TCardinalTraits> tree(8);
    // No block exists before the first insert.
    EXPECT_EQ(tree.Store().BlockCount(), 0);
    for (std::uintptr_t k = 1; k <= 8; ++k) {
        tree.Insert(k, k);
    }
    // Eight inserts fill exactly one eight-node block; the ninth opens a second.
    EXPECT_EQ(tree.Store().BlockCount(), 1);
    tree.Insert(9, 9);
    EXPECT_EQ(tree.Store().BlockCount(), 2);
    for (std::uintptr_t k = 1; k <= 9; ++k) {
        tree.Remove(k);
    }
    // After all nine removals, sixteen inserts fit the two blocks' sixteen nodes, so no third
    // block appears.
    for (std::uintptr_t k = 1; k <= 16; ++k) {
        tree.Insert(k, k);
    }
    EXPECT_EQ(tree.Store().BlockCount(), 2);
    // Clear returns nodes but keeps both blocks.
    tree.Clear();
    EXPECT_EQ(tree.Store().BlockCount(), 2);

    // Block size 0 allocates each node alone and never counts a block.
    lc::TRbTree<lc::TCardinalTraits> unpooled(0);
    for (std::uintptr_t k = 1; k <= 20; ++k) {
        unpooled.Insert(k, k);
    }
    EXPECT_EQ(unpooled.Store().BlockCount(), 0);
}

// ---- the members' own surfaces ------------------------------------------------------------

template <class T>
void ExpectKeyNotFound(T&& action)
{
    // Passes only if the action raises an Exception whose text is "Key not found !"; no exception
    // at all is a failure.
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Key not found !");
    }
}

// Each empty list answers its own empty value: -1 for integer values, 0 for number values and
// keys, nullptr for objects.
TEST(TreeMembers, EmptyTreesAnswerTheirEmptyValues)
{
    tStrIntList strInt(16);
    tStringIntList stringInt(16);
    tBinList bin(128);
    tStringObjList stringObj(0);
    tStrObjList strObj(128);
    tObjList obj(128);
    tBinTree binTree(256);
    EXPECT_EQ(strInt.Find("x"), -1);
    EXPECT_EQ(stringInt.Find("x"), -1);
    EXPECT_EQ(bin.Find(7), 0u);
    EXPECT_EQ(stringObj.Find("x"), nullptr);
    EXPECT_EQ(obj.Find(7), nullptr);
    EXPECT_EQ(binTree.Find(7), 0u);
    EXPECT_EQ(binTree.FindByValue(7), 0u);

    // Outputs are preset to stale values so the test sees FindMin overwrite them with the empty
    // key, zero and nullptr.
    std::uintptr_t value = 99;
    EXPECT_EQ(bin.FindMin(value), 0u);
    EXPECT_EQ(value, 0u);
    std::string key = "stale";
    TObject* object = &obj;
    stringObj.FindMin(key, object);
    EXPECT_EQ(key, "");
    EXPECT_EQ(object, nullptr);
    key = "stale";
    object = &obj;
    strObj.FindMin(key, object);
    EXPECT_EQ(key, "");
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(stringObj.IsEmpty());
}

TEST(TreeMembers, MembersStoreFindRemoveAndClearThroughTheirOwnInterface)
{
    TObject a, b;
    tStringObjList stringObj(0);
    stringObj.Insert("b", &b);
    // "b" goes in before "a", so FindMin answering "a" shows key order, not insertion order.
    stringObj.Insert("a", &a);
    EXPECT_EQ(stringObj.Count(), 2);
    EXPECT_FALSE(stringObj.IsEmpty());
    EXPECT_EQ(stringObj.Find("a"), &a);
    std::string key;
    TObject* object = nullptr;
    stringObj.FindMin(key, object);
    EXPECT_EQ(key, "a");
    EXPECT_EQ(object, &a);
    stringObj.Remove("a");
    stringObj.Remove("b");
    EXPECT_TRUE(stringObj.IsEmpty());
    EXPECT_EQ(stringObj.Count(), 0);
    // Removing a key already removed must raise like any absent key.
    ExpectKeyNotFound([&] { stringObj.Remove("b"); });

    tStrObjList strObj(128);
    strObj.Insert("z", &a);
    // 0xe9 compares as 233, above 'z' (122), so "z" is the minimum.
    strObj.Insert("\xe9", &b);
    strObj.FindMin(key, object);
    EXPECT_EQ(key, "z");
    EXPECT_EQ(object, &a);
    ExpectKeyNotFound([&] { strObj.Remove("y"); });
    strObj.Clear();
    // After Clear, FindMin answers nullptr even though object held &a.
    strObj.FindMin(key, object);
    EXPECT_EQ(object, nullptr);

    tBinList bin(8);
    // All bits set make the largest unsigned key, so 5 is the minimum.
    const std::uintptr_t high = ~std::uintptr_t(0);
    bin.Insert(high, 1);
    bin.Insert(5, 2);
    std::uintptr_t value = 0;
    EXPECT_EQ(bin.FindMin(value), 5u);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(bin.Find(high), 1u);
    bin.Remove(5);
    EXPECT_EQ(bin.Count(), 1);
    bin.Clear();
    EXPECT_EQ(bin.Count(), 0);
    EXPECT_EQ(bin.Find(high), 0u);

    tStrIntList strInt(16);
    // Value 0 must stay distinct from the empty answer -1.
    strInt.Insert("HOST", 0);
    EXPECT_EQ(strInt.Find("HOST"), 0);
    strInt.Remove("HOST");
    EXPECT_EQ(strInt.Find("HOST"), -1);
    ExpectKeyNotFound([&] { strInt.Remove("HOST"); });

    tStringIntList stringInt(16);
    stringInt.Insert("A", 3);
    EXPECT_EQ(stringInt.Find("A"), 3);
    // Clear makes a stored key answer -1 again.
    stringInt.Clear();
    EXPECT_EQ(stringInt.Find("A"), -1);
}

// ---- tBinTree: both orders ----------------------------------------------------------------

struct OpenBinTree : tBinTree {
    using tBinTree::tBinTree;
    using tBinTree::FKeys;
    using tBinTree::FValues;
    using Node = tBinTree::Node;
};

// Checks both orders and that they hold the same nodes; answers the key order's pairs.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> CheckedContents(const OpenBinTree& tree)
{
    using Node = OpenBinTree::Node;
    std::vector<Node*> byKey;
    std::vector<Node*> byValue;
    // The key order compares Key alone.
    TOrderChecker<Node, Node::TLinks<0>>::Check(tree.FKeys, [](Node* a, Node* b) { return a->Key < b->Key; }, byKey);
    // The value order compares (Value, Key) pairs, so nodes with equal values sort by key.
    TOrderChecker<Node, Node::TLinks<1>>::Check(
        tree.FValues,
        [](Node* a, Node* b) { return std::make_pair(a->Value, a->Key) < std::make_pair(b->Value, b->Key); },
        byValue);
    // Sorting node pointers by address turns both walks into sets; equal vectors mean both orders
    // hold the same nodes.
    std::sort(byValue.begin(), byValue.end());
    std::vector<Node*> sortedByKey(byKey);
    std::sort(sortedByKey.begin(), sortedByKey.end());
    EXPECT_EQ(sortedByKey, byValue) << "the two orders hold different nodes";
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> contents;
    // Pairs are taken from the key order.
    for (Node* n : byKey) {
        contents.emplace_back(n->Key, n->Value);
    }
    return contents;
}

// Keys 5 and 3 share value 100 and key 9 holds 50; once 5 is removed, only 3 holds 100, so
// FindByValue(100) must answer 3.
TEST(BinTree, FindsBothWaysAndRemovesFromBothOrders)
{
    OpenBinTree tree(256);
    tree.Insert(5, 100);
    tree.Insert(3, 100);
    tree.Insert(9, 50);
    EXPECT_EQ(tree.FindByValue(50), 9u);
    EXPECT_EQ(tree.Find(3), 100u);
    tree.Remove(5);
    using Pairs = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;
    EXPECT_EQ(CheckedContents(tree), (Pairs{{3, 100}, {9, 50}}));
    EXPECT_EQ(tree.FindByValue(100), 3u);
    EXPECT_EQ(tree.Find(5), 0u);
    ExpectKeyNotFound([&] { tree.Remove(5); });
    tree.Clear();
    EXPECT_EQ(CheckedContents(tree), Pairs{});
    // After Clear the value order must be empty too, so FindByValue answers 0.
    EXPECT_EQ(tree.FindByValue(50), 0u);
}

// Small key and value ranges make many equal keys, equal values and equal pairs; a removal
// must always find in the value order the very node it took out of the key order.
TEST(BinTree, MatchesMultimapWithEqualKeysAndPairs)
{
    for (int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        std::mt19937 rng(4242 + blockSize);
        OpenBinTree tree(blockSize);
        std::multimap<std::uintptr_t, std::uintptr_t> model;
        for (int step = 0; step < 4000; ++step) {
            // 24 keys and 6 values make equal keys, equal values and equal pairs frequent.
            std::uintptr_t key = rng() % 24;
            if (rng() % 100 < 55) {
                std::uintptr_t value = rng() % 6;
                tree.Insert(key, value);
                model.emplace(key, value);
            } else if (model.count(key) == 0) {
                ExpectKeyNotFound([&] { tree.Remove(key); });
            } else {
                // The model entry erased is the one whose value Find returned, matching the node
                // Remove takes.
                std::uintptr_t found = tree.Find(key);
                auto range = model.equal_range(key);
                auto it = std::find_if(range.first, range.second, [&](const auto& kv) { return kv.second == found; });
                ASSERT_NE(it, range.second);
                ASSERT_NO_THROW(tree.Remove(key));
                model.erase(it);
            }
            // Equal pairs are interchangeable, so compare the pairs held, not their order
            // (the checker has seen the key order hold).
            auto contents = CheckedContents(tree);
            std::sort(contents.begin(), contents.end());
            std::vector<std::pair<std::uintptr_t, std::uintptr_t>> expected(model.begin(), model.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(contents, expected);
            // FindByValue must answer a key that really holds the probed value, or 0 when no entry
            // holds it.
            std::uintptr_t probe = rng() % 6;
            std::uintptr_t owner = tree.FindByValue(probe);
            bool held = std::any_of(model.begin(), model.end(), [&](const auto& kv) { return kv.second == probe; });
            if (held) {
                auto range = model.equal_range(owner);
                ASSERT_TRUE(std::any_of(range.first, range.second, [&](const auto& kv) { return kv.second == probe; }))
                    << "FindByValue gave a key that does not hold the value";
            } else {
                ASSERT_EQ(owner, 0u);
            }
        }
    }
}

// ---- tPtrPool -----------------------------------------------------------------------------

TEST(PtrPool, StackOfFixedCapacityThatGrows)
{
    // Capacity 0 rejects every Put and Get on an empty pool answers nullptr; raising the capacity
    // keeps the items already held (count stays 2), and Get hands back the most recent Put first.
    int slots[3];
    tPtrPool pool(0);
    EXPECT_EQ(pool.Get(), nullptr);
    EXPECT_FALSE(pool.Put(&slots[0]));
    pool.SetCapacity(2);
    EXPECT_TRUE(pool.Put(&slots[0]));
    EXPECT_TRUE(pool.Put(&slots[1]));
    EXPECT_FALSE(pool.Put(&slots[2]));
    pool.SetCapacity(3);
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_TRUE(pool.Put(&slots[2]));
    EXPECT_EQ(pool.Get(), &slots[2]);
    EXPECT_EQ(pool.Get(), &slots[1]);
    EXPECT_EQ(pool.Get(), &slots[0]);
    EXPECT_EQ(pool.Get(), nullptr);
    EXPECT_EQ(pool.Count(), 0);
}

} // namespace
