/*
 * Checks the block that carries a program's parameters between instances, and the names that block
 * is given. Parameters are written into a raw byte buffer and read back from it, with at most ten
 * parameters of at most 300 characters each. The reader is also fed counts it cannot trust. Block
 * names are checked per program and per book, and the long-path prefix is checked to come off book
 * paths. Each test builds its own buffer, so the tests need no order.
 */
#include "lectern/app/RelkOneInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <utility>

namespace {

TEST(InstanceBlock, TenParametersOfThreeHundredCharacters)
{
    // Fails to compile if the block size changes, so the limits checked below stay tied to it.
    static_assert(kInstanceBlockSize == 3018);
    // The buffer is filled with a non-zero byte so that a read-back which is correct cannot depend
    // on a zeroed buffer.
    std::vector<uint8_t> block(kInstanceBlockSize, 0xAB);
    std::vector<std::string> params;
    // Twelve parameters go in, two more than the block keeps, so a read-back of ten shows that the
    // extras were dropped.
    for (int i = 0; i < 12; ++i) {
        params.push_back(std::string("p").append(std::to_string(i)));
    }
    // A parameter of 400 characters comes back cut to its first 300.
    params[1] = std::string(400, 'x');
    // An empty parameter keeps its place: slot 2 reads back as "", not as "p3".
    params[2] = "";
    WriteInstanceParams(block.data(), params);
    const std::vector<std::string> read = ReadInstanceParams(block.data());
    ASSERT_EQ(read.size(), 10u);
    EXPECT_EQ(read[0], "p0");
    EXPECT_EQ(read[1], std::string(300, 'x'));
    EXPECT_EQ(read[2], "");
    EXPECT_EQ(read[9], "p9");

    // Writing an empty list sets the count to zero, so nothing of the previous ten is read back.
    WriteInstanceParams(block.data(), {});
    EXPECT_TRUE(ReadInstanceParams(block.data()).empty());
}

TEST(InstanceBlock, ReaderBoundsWhatAnotherProcessWrote)
{
    // With no terminator anywhere, each string read is bounded by the 300-character limit alone.
    std::vector<uint8_t> block(kInstanceBlockSize, 'z');  // no zero byte anywhere
    // The count sits at offset 4. Here -1 reads back as none, 11 and 0x7FFFFFFF are capped at 10,
    // and 0, 3 and 10 are taken as they are.
    for (const int32_t count : {-1, 0, 3, 10, 11, 0x7FFFFFFF}) {
        std::memcpy(block.data() + 4, &count, 4);
        const std::vector<std::string> read = ReadInstanceParams(block.data());
        const size_t expected = count < 0 ? 0 : count > 10 ? 10 : static_cast<size_t>(count);
        ASSERT_EQ(read.size(), expected) << count;
        for (const std::string& p : read) {
            EXPECT_EQ(p, std::string(300, 'z'));
        }
    }
}

TEST(InstanceBlock, NamedPerProgramAndBook)
{
    const std::u16string exe = u"C:\\Books\\lectern.exe";
    // The book appended to the program: the program's file name alone, as it is.
    EXPECT_EQ(InstanceBlockName(exe, u""), u"lectern.exe");
    // Non-ASCII folder and file names come through unchanged.
    EXPECT_EQ(InstanceBlockName(u"D:\\полка\\книга-本.exe", u""), u"книга-本.exe");
    EXPECT_EQ(InstanceBlockName(u"lectern.exe", u""), u"lectern.exe");

    // A book named on the command line: a guard of its own, the same for the same book.
    const std::u16string first = InstanceBlockName(exe, u"D:\\B\\FIRST.LB");
    // "lectern.exe:" is 12 characters, followed by 16 more that stand for the book.
    EXPECT_EQ(first.substr(0, 12), u"lectern.exe:");
    EXPECT_EQ(first.size(), 12u + 16u);
    EXPECT_EQ(InstanceBlockName(exe, u"D:\\B\\FIRST.LB"), first);
    // Only the program's file name counts, not its folder, so the same book under another copy of
    // the program gets the same name.
    EXPECT_EQ(InstanceBlockName(u"E:\\elsewhere\\lectern.exe", u"D:\\B\\FIRST.LB"), first);
    // These keys include two paths one letter apart and a path of over 32000 characters, and each
    // must still give a short name.
    const std::u16string keys[] = {u"D:\\B\\SECOND.LB", u"D:\\B\\FIRST.LC", u"D:\\КНИГА.LB", u"D:\\КНИЖА.LB",
                                   u"D:\\" + std::u16string(32000, u'X') + u".LB"};
    // The same book under another program is named apart from it, which makes two names before the
    // loop.
    std::set<std::u16string> names = {first, InstanceBlockName(u"C:\\other.exe", u"D:\\B\\FIRST.LB")};
    for (const std::u16string& key : keys) {
        const std::u16string name = InstanceBlockName(exe, key);
        EXPECT_EQ(name.size(), 12u + 16u);  // short whatever the path
        EXPECT_EQ(name.find(u'\\'), std::u16string::npos);
        names.insert(name);
    }
    // 2 + 5 = 7 distinct names, so no two programs or books collided.
    EXPECT_EQ(names.size(), 2u + std::size(keys));  // every book and program apart
}

TEST(InstanceBlock, BookPathsWithoutTheLongPathPrefix)
{
    // "\\?\" is dropped and "\\?\UNC\" becomes "\\", while paths without the prefix are left as
    // they are.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"\\\\?\\C:\\Books\\a.lb", u"C:\\Books\\a.lb"},
        {u"\\\\?\\UNC\\server\\share\\a.lb", u"\\\\server\\share\\a.lb"},
        {u"\\\\server\\share\\a.lb", u"\\\\server\\share\\a.lb"},
        {u"C:\\Books\\a.lb", u"C:\\Books\\a.lb"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(WithoutLongPathPrefix(path), expected);
    }
}

}  // namespace
