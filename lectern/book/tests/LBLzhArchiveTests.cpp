/*
 * Checks that TLBLzhArchive, opened on a file that BookWriter has just written, reads the #SYSTEM
 * entry into BookSettings and the #MAP entry into TopicMap, and keeps those two entries cached
 * while pages come out by extraction. A special entry that is missing, does not load or inflates
 * hugely loads as an empty list without making the book invalid. A file with no container, or with
 * a hugely inflating directory, is refused. Each test writes the book first and only then
 * constructs the archive on its path.
 */
#include "lectern/book/LBLzhArchive.h"

#include "BookTestFiles.h"
#include "tests/support/BookWriter.h"

#include <gtest/gtest.h>

#include <string>

using booktest::BookWriter;

class LBLzhArchiveTest : public BookFilesTest {};

TEST_F(LBLzhArchiveTest, LoadsSettingsAndTopicMapSplittingAtEveryLineBreak)
{
    const std::string path = TempPath();
    // The settings text mixes CRLF, lone LF and lone CR and ends without a break, so five lines
    // are expected, the unterminated "Last" among them; the map's trailing LF adds no empty third
    // entry.
    BookWriter()
        .Add("#SYSTEM", "Title=My book\r\nSaveRegistry=1\r\n[MainMenu]\nHome=index.html\rLast")
        .Add("#MAP", "1=index.html\r\n2=a\\b.html\n")
        .Add("index.html", "<p>hi</p>")
        .WriteFile(path);
    TLBLzhArchive book(path);
    ASSERT_TRUE(book.Valid());
    EXPECT_EQ(book.Path(), path);
    ASSERT_EQ(book.BookSettings().Count(), 5);
    // Looking up "title" finds the "Title" line, so setting names match in any case.
    EXPECT_EQ(book.BookSettings().Values("title"), "My book");
    EXPECT_EQ(book.BookSettings()[2], "[MainMenu]");
    EXPECT_EQ(book.BookSettings()[3], "Home=index.html");
    EXPECT_EQ(book.BookSettings()[4], "Last");
    ASSERT_EQ(book.TopicMap().Count(), 2);
    EXPECT_EQ(book.TopicMap().Values("2"), "a\\b.html");
    // Both special entries stay cached; pages are served by extraction.
    EXPECT_TRUE(book.CacheEntries());
    EXPECT_NE(book.FindRecord("#SYSTEM")->Cache, nullptr);
    EXPECT_NE(book.FindRecord("#MAP")->Cache, nullptr);
    EXPECT_EQ(book.FindRecord("index.html")->Cache, nullptr);
    TMemoryStream page;
    // The upper-case name finds the entry stored as index.html, so entry names match in any case
    // too.
    ASSERT_TRUE(book.ExtractEntry("INDEX.HTML", &page));
    EXPECT_EQ(page.DataString(), "<p>hi</p>");
}

TEST_F(LBLzhArchiveTest, MissingOrBrokenSpecialEntriesGiveEmptyLists)
{
    const std::string plainBook = TempPath("plain");
    BookWriter().Add("index.html", "x").WriteFile(plainBook);
    const std::string brokenBook = TempPath("broken");
    BookWriter()
        .AddRawStream("#SYSTEM", std::string("\x07\x00\x00", 3))
        .AddRecord("#MAP", -1)
        .Add("index.html", "x")
        .WriteFile(brokenBook);
    for (const std::string& path : {plainBook, brokenBook}) {
        TLBLzhArchive book(path);
        EXPECT_TRUE(book.Valid()) << path;
        EXPECT_EQ(book.BookSettings().Count(), 0) << path;
        EXPECT_EQ(book.TopicMap().Count(), 0) << path;
        EXPECT_TRUE(book.Exists("index.html"));
    }
}

// A settings entry or topic map that inflates far beyond any real one (1.5 GB from 1.5 MB in
// the file) loads as an empty list, like one that fails to inflate; the rest of the book
// opens as usual.
TEST_F(LBLzhArchiveTest, SpecialEntriesInflatingFarBeyondAnyRealOneLoadEmpty)
{
    // 1536ull << 20 is 1,610,612,736 bytes of line breaks, written compressed.
    const std::string bomb = booktest::RunDeflate('\n', 1536ull << 20);
    // Each pass bombs one special entry and keeps the other normal, so the expected counts show
    // that only the bombed list comes out empty.
    for (const bool bombedSettings : {true, false}) {
        SCOPED_TRACE(bombedSettings ? "#SYSTEM" : "#MAP");
        const std::string path = TempPath();
        BookWriter writer;
        writer.Add("index.html", "x");
        if (bombedSettings) {
            writer.AddRawStream("#SYSTEM", bomb).Add("#MAP", "1=index.html");
        } else {
            writer.Add("#SYSTEM", "Title=T").AddRawStream("#MAP", bomb);
        }
        writer.WriteFile(path);
        TLBLzhArchive book(path);
        ASSERT_TRUE(book.Valid());
        EXPECT_EQ(book.BookSettings().Count(), bombedSettings ? 0 : 1);
        EXPECT_EQ(book.TopicMap().Count(), bombedSettings ? 1 : 0);
        TMemoryStream page;
        ASSERT_TRUE(book.ExtractEntry("index.html", &page));
        EXPECT_EQ(page.DataString(), "x");
    }
}

TEST_F(LBLzhArchiveTest, FileWithoutAContainerIsNotValid)
{
    const std::string notABook = TempPath("text.txt");
    WriteFileBytes(notABook, "#SYSTEM\r\nTitle=not a book\r\n");
    // A directory that inflates far beyond any real one: no book either.
    const std::string bombed = TempPath("bombed");
    BookWriter().Add("index.html", "x").SetDirectoryStream(booktest::RunDeflate('\0', 1536ull << 20)).WriteFile(bombed);
    // A plain text file, a path never written and the book with the inflating directory must each
    // give an invalid archive with an empty path and empty lists.
    for (const std::string& path : {notABook, TempPath("missing"), bombed}) {
        TLBLzhArchive book(path);
        EXPECT_FALSE(book.Valid()) << path;
        EXPECT_EQ(book.Path(), "");
        EXPECT_EQ(book.BookSettings().Count(), 0);
        EXPECT_EQ(book.TopicMap().Count(), 0);
    }
}
