/*
 * Tests for UpperCaseStr, the TLcHugeString text builder and the two case-insensitive name lists.
 * Each builder test appends pieces to a TLcHugeString and to a plain std::string side by side,
 * then compares GetText and TotalSize. One typed suite runs the same list tests on
 * tLcFastStrObjList and tLcFastStringObjList. Further tests check that SetName keeps the name
 * index in step with the entries, including when two entries end up with one name and when the old
 * name cannot be found.
 */
#include "lectern/lc/base/lcFastStrings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(UpperCaseStr, ChangesOnlyLowerCaseAsciiLetters)
{
    struct Case {
        std::string in, out;
    };
    // The cases are empty text, a header name, the characters just outside 'a'..'z' and 'A'..'Z'
    // (backquote, brace, at sign, bracket), bytes at or above 0x80 and an embedded NUL, which the
    // three-argument std::string keeps; only a to z may change.
    const Case cases[] = {
        {"", ""},
        {"Content-Type", "CONTENT-TYPE"},
        {"az`{@[AZ09", "AZ`{@[AZ09"},
        {"\xe9t\xe0\xff", "\xe9T\xe0\xff"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperCaseStr(c.in), c.out) << c.in;
    }
}

// ---- TLcHugeString ------------------------------------------------------------------------

std::string Piece(size_t length, char first)
{
    // Byte i is first + i % 23, so the characters repeat every 23 bytes; for example, length 3
    // from 'a' gives "abc", and byte 23 wraps back to 'a'.
    std::string s(length, ' ');
    for (size_t i = 0; i < length; ++i) {
        s[i] = static_cast<char>(first + i % 23);
    }
    return s;
}

// Appends the pieces and expects exactly their concatenation back.
void ExpectJoins(TLcHugeString& builder, const std::vector<std::string>& pieces)
{
    std::string expected;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Odd-numbered pieces go in as temporaries and even-numbered ones as lvalues, so one run
        // uses both Append overloads.
        if (i % 2) {
            builder.Append(std::string(pieces[i]));
        } else {
            builder.Append(pieces[i]);
        }
        expected += pieces[i];
    }
    EXPECT_EQ(builder.TotalSize(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(builder.GetText(), expected);
}

TEST(HugeString, JoinsPiecesAcrossBufferAndBlockBoundaries)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    std::vector<std::string> ones;
    for (int i = 0; i < 300; ++i) {
        ones.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    }
    // Even i give pieces of 255 + i bytes (255 up to 293) and odd i give 3-byte pieces, so 20 long
    // and 20 short pieces alternate.
    std::vector<std::string> forty;
    for (int i = 0; i < 40; ++i) {
        // Long pieces each take an entry; the short ones after them start fresh buffers.
        forty.push_back(i % 2 ? Piece(3, static_cast<char>('A' + i % 20)) : Piece(255 + i, static_cast<char>('a' + i % 20)));
    }
    // The case names give the sizes this test aims at: 254 + 36 = 290 bytes fill one buffer and
    // 254 + 37 = 291 overflow it, pieces of 255 bytes or more stay whole, and 17 entries push the
    // first 16 into one packed block.
    const Case cases[] = {
        {"nothing", {}},
        {"only empty pieces", {"", ""}},
        {"one piece of 1000 bytes", {Piece(1000, 'a')}},
        {"one short piece", {"abc"}},
        {"300 single bytes", ones},
        {"254 + 36 fill one buffer, 1 more starts another", {Piece(254, 'a'), Piece(36, 'A'), "x", "yz"}},
        {"254 + 37 overflow the buffer", {Piece(254, 'a'), Piece(37, 'A'), "x"}},
        {"255 bytes are kept whole", {Piece(255, 'a'), "x", Piece(255, 'A'), "y"}},
        {"17 entries pack the first 16", std::vector<std::string>(17, Piece(300, 'k'))},
        {"40 entries of long and short pieces", forty},
    };
    for (const Case& c : cases) {
        // Each case gets a new builder, so no case sees bytes left by another, and SCOPED_TRACE
        // tags any failure with the case name.
        SCOPED_TRACE(c.name);
        TLcHugeString builder;
        ExpectJoins(builder, c.pieces);
    }
}

// The fifty pieces before Clear are i * 13 % 400 bytes long (0, 13, 26, and so on, wrapping past
// 400; i = 31 gives 3). After Clear the builder must report size 0 and empty text.
TEST(HugeString, ClearStartsAfresh)
{
    TLcHugeString builder;
    for (int i = 0; i < 50; ++i) {
        builder.Append(Piece(static_cast<size_t>(i * 13 % 400), 'a'));
    }
    builder.Clear();
    EXPECT_EQ(builder.TotalSize(), 0);
    EXPECT_EQ(builder.GetText(), "");
    // After Clear, a long piece between two short ones must join exactly as it would on a new
    // builder, and so must a second round after another Clear.
    ExpectJoins(builder, {"one", Piece(260, 'b'), "two"});
    builder.Clear();
    ExpectJoins(builder, {"solo"});
}

TEST(HugeString, RandomPieceSequencesJoinExactly)
{
    // The fixed seed makes every run append the same 3000 pieces, so a failure repeats.
    std::mt19937 rng(90210);
    TLcHugeString builder;
    std::string expected;
    for (int step = 0; step < 3000; ++step) {
        // About one piece in ten is 0 to 699 bytes long and the rest are 0 to 39, so long pieces
        // fall among many short ones; each piece starts at one of 60 characters from '!'.
        size_t length = rng() % 10 == 0 ? rng() % 700 : rng() % 40;
        std::string piece = Piece(length, static_cast<char>('!' + rng() % 60));
        expected += piece;
        if (rng() % 2) {
            builder.Append(std::move(piece));
        } else {
            builder.Append(piece);
        }
        // Every 250 steps the text so far is compared, so GetText is also called part-way and
        // appends must go on correctly after it.
        if (step % 250 == 0) {
            ASSERT_EQ(builder.GetText(), expected);
        }
    }
    ASSERT_EQ(builder.GetText(), expected);
    EXPECT_EQ(builder.TotalSize(), static_cast<std::int64_t>(expected.size()));
}

// ---- the fast name lists ------------------------------------------------------------------

struct Tracked : TObject {
    // Counts live instances through the shared counter: construction adds one and destruction
    // takes one away, which shows whether a list deleted the objects it held.
    explicit Tracked(int& alive) : FAlive(alive) { ++FAlive; }
    ~Tracked() override { --FAlive; }
    int& FAlive;
};

template <class TList>
class FastList : public ::testing::Test {};
using FastListTypes = ::testing::Types<tLcFastStrObjList, tLcFastStringObjList>;
// Each FastList test runs once for tLcFastStrObjList and once for tLcFastStringObjList.
TYPED_TEST_SUITE(FastList, FastListTypes);

TYPED_TEST(FastList, FindsNamesInAnyCaseAcrossBlocks)
{
    TypeParam list;
    TObject objects[40];
    EXPECT_EQ(list.IndexOf("Host"), -1);
    for (int i = 0; i < 40; ++i) {
        // Add returns the new entry's index, so the 40 calls must return 0 to 39 in order.
        EXPECT_EQ(list.Add("Field-" + std::to_string(i) + "x", &objects[i]), i);
    }
    EXPECT_EQ(list.Count(), 40);
    // Indices 15, 16 and 17 sit on both sides of a 16-entry boundary, and 0 and 39 are the ends.
    // Upper-case and lower-case lookups must both find the mixed-case name.
    for (int i : {0, 15, 16, 17, 39}) {
        EXPECT_EQ(list.GetName(i), "Field-" + std::to_string(i) + "x");
        EXPECT_EQ(list.GetObject(i), &objects[i]);
        EXPECT_EQ(list.IndexOf("FIELD-" + std::to_string(i) + "X"), i);
        EXPECT_EQ(list.IndexOf("field-" + std::to_string(i) + "x"), i);
    }
    // SetObject changes only the object of entry 16; the same pointer then stands in two entries.
    list.SetObject(16, &objects[0]);
    EXPECT_EQ(list.GetObject(16), &objects[0]);
    EXPECT_EQ(list.IndexOf("field-40x"), -1);
}

TYPED_TEST(FastList, ClearForgetsObjectsAndFreeObjectsFreesThem)
{
    int alive = 0;
    Tracked kept(alive);
    TypeParam list;
    for (int i = 0; i < 20; ++i) {
        list.Add(std::to_string(i) + "n", &kept);
    }
    // Clear must drop all 20 entries, each holding the stack object kept, without deleting it, so
    // alive stays 1.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("3n"), -1);
    EXPECT_EQ(alive, 1);

    for (int i = 0; i < 20; ++i) {
        list.Add(std::to_string(i) + "m", new Tracked(alive));
    }
    EXPECT_EQ(alive, 21);
    // The twenty heap objects raised alive to 21. FreeObjects must delete every one of them, leave
    // kept alone and empty the list.
    list.FreeObjects();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("0m"), -1);
    // The list can be used again after FreeObjects: the next Add gets index 0 and its name is
    // found in any case.
    EXPECT_EQ(list.Add("again", &kept), 0);
    EXPECT_EQ(list.IndexOf("AGAIN"), 0);
}

TEST(FastStrObjList, UpperShortcutsTakeNamesAsGiven)
{
    tLcFastStrObjList list;
    list.Add("Host", nullptr);
    EXPECT_EQ(list.IndexOf("HOST"), 0);
    EXPECT_EQ(list.IndexOf("host"), 0);
    // AddUpper and IndexOfUpper take the name as already upper case: IndexOfUpper("Host") misses
    // while IndexOf("HOST") hits, and AddUpper keeps the name as given.
    EXPECT_EQ(list.IndexOfUpper("Host"), -1);
    EXPECT_EQ(list.IndexOfUpper("HOST"), 0);
    EXPECT_EQ(list.AddUpper("CONTENT-LENGTH", nullptr), 1);
    EXPECT_EQ(list.IndexOf("content-length"), 1);
    EXPECT_EQ(list.GetName(1), "CONTENT-LENGTH");
}

TEST(FastStrObjList, SetNameReindexesTheEntry)
{
    tLcFastStrObjList list;
    list.Add("Host", nullptr);
    list.Add("Accept", nullptr);
    // SetName must take entry 0's old name out of the index and put in the new one, leaving entry
    // 1 untouched.
    list.SetName(0, "X-Test");
    EXPECT_EQ(list.GetName(0), "X-Test");
    EXPECT_EQ(list.IndexOf("x-test"), 0);
    EXPECT_EQ(list.IndexOf("host"), -1);
    EXPECT_EQ(list.IndexOf("accept"), 1);
}

// Renaming onto a name in use leaves two index nodes under one name. Each entry's own node
// must be the one that a later rename takes out; taking whichever the search meets first
// leaves the index pointing at an entry of another name, and a valid rename then raises.
TEST(FastStrObjList, RenamingOntoANameInUseKeepsTheIndexTrue)
{
    tLcFastStrObjList list;
    list.Add("A", nullptr);
    list.Add("B", nullptr);
    list.Add("C", nullptr);
    list.SetName(2, "a");  // the new node for "A" becomes the root, above entry 0's
    int either = list.IndexOf("A");
    EXPECT_TRUE(either == 0 || either == 2);
    // After this rename only entry 2 holds "A", so IndexOf must return 2 whichever node the
    // earlier search met.
    list.SetName(0, "Q");
    EXPECT_EQ(list.IndexOf("A"), 2);
    EXPECT_EQ(list.IndexOf("Q"), 0);
    // Entry 2's own node for "A" must still be in the index for this rename to succeed; afterwards
    // no entry holds "A".
    ASSERT_NO_THROW(list.SetName(2, "Z"));
    EXPECT_EQ(list.IndexOf("A"), -1);
    EXPECT_EQ(list.IndexOf("Z"), 2);
    EXPECT_EQ(list.IndexOf("B"), 1);
}

TEST(FastStrObjList, RandomRenamesKeepEveryLookupTrue)
{
    // ACCEPT and accept are the same name once upper-cased, so renames to a name in use or to
    // another case of the same name happen often.
    const std::string names[] = {"Host", "ACCEPT", "accept", "Cookie", "X-A", "x-b"};
    std::mt19937 rng(31337);
    tLcFastStrObjList list;
    for (int step = 0; step < 2000; ++step) {
        const std::string& name = names[rng() % std::size(names)];
        // The step adds an entry when the list is empty and on about one step in three; otherwise
        // it renames a random entry. After every step each probe is checked against a linear scan.
        if (list.Count() == 0 || rng() % 3 == 0) {
            list.Add(name, nullptr);
        } else {
            ASSERT_NO_THROW(list.SetName(static_cast<int>(rng() % static_cast<unsigned>(list.Count())), name));
        }
        for (const std::string& probe : names) {
            int index = list.IndexOf(probe);
            // held is whether any entry matches the probe ignoring case. If so, IndexOf must
            // return one such entry, not necessarily the first; otherwise it must return -1.
            bool held = false;
            for (int i = 0; i < list.Count(); ++i) {
                held = held || UpperCaseStr(list.GetName(i)) == UpperCaseStr(probe);
            }
            if (held) {
                ASSERT_NE(index, -1) << probe;
                ASSERT_EQ(UpperCaseStr(list.GetName(index)), UpperCaseStr(probe));
            } else {
                ASSERT_EQ(index, -1) << probe;
            }
        }
    }
}

TEST(FastStrObjList, SetNameOfAnUnindexedNameRaisesAndChangesNothing)
{
    tLcFastStrObjList list;
    list.AddUpper("lower", nullptr);  // breaks AddUpper's contract: indexed as "lower"
    try {
        // Entry 0's name is indexed as "lower", so SetName cannot find it under the upper-case
        // form and raises "Key not found !". The checks after it show that the name, its index
        // node and the new name's absence are all as before.
        list.SetName(0, "Other");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Key not found !");
    }
    EXPECT_EQ(list.GetName(0), "lower");
    EXPECT_EQ(list.IndexOfUpper("lower"), 0);
    EXPECT_EQ(list.IndexOf("other"), -1);
}

} // namespace
