/*
 * Tests how a page request is answered from a book file. AnswerPageRequest checks the Host field,
 * turns the request path into an entry name, extracts the entry and fills in the response.
 * TPageServer, driven through FakeConnection and FakeHost, adds the written body, acceptance and
 * debug-pane lines on top. The fixture book and the built-in MIME list are built once in
 * SetUpTestSuite and shared as static members. PageServerEvents inherits them, so its host and
 * server read the same book.
 */
#include "lectern/app/uPageServer.h"

#include "lectern/app/uDebugLines.h"
#include "lectern/app/uMimeTypes.h"

#include "classlib/Platform.h"
#include "lectern/lc/base/tests/LogCapture.h"
#include "tests/support/BookWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Stripped from request paths when present; paths without it resolve too, and the match is
// case-sensitive.
const std::string kPrefix = "/tomekit.7/0F8E6A34-2C1B-4D5E-9A7B-123456789ABC";
const std::string kIndex = "<html>index</html>";
// Starts with the three-byte UTF-8 byte order mark and is served with charset=utf-8. one.html and
// two.html hold only its first one and two bytes and get plain text/html.
const std::string kBom = "\xEF\xBB\xBF<p>bom</p>";
// Larger than the decoder's window and output blocks: the body is built by many writes.
const std::string kLarge = booktest::XorshiftBytes(700001, 18);

// Both reads fail, so BuildMimeTypeList gives only the built-in lines, whatever the machine's
// registry holds.
class NoRegistry : public TMimeTypeSource {
public:
    bool SubkeyNames(const std::string&, std::vector<std::string>&) override { return false; }
    bool ReadString(const std::string&, const std::string&, std::string&) override { return false; }
};

// Date part plus time part. At(2025, 1, 5, 14, 3, 10) is the "now" used by Ask and FakeHost.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// One fixture book for every test: the reader only reads it.
class PageServing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bookPath = plat::TempDir() + "lectern_page_tests_" + std::to_string(plat::CurrentThreadId()) + ".book";
        // The entries cover the edge cases the tests probe: a zero-length entry, a record with no
        // data (-1), a stream that does not inflate, a "#" entry, names with a blank, a byte above
        // ASCII, plus signs and a literal percent sign.
        booktest::BookWriter()
            .Add("index.html", kIndex)
            .Add("images\\logo.png", "PNGDATA")
            .Add("bom.html", kBom)
            .Add("one.html", "\xEF")
            .Add("two.html", "\xEF\xBB")
            .Add("empty.html", "")
            .AddRecord("nodata.html", -1)
            .AddRawStream("corrupt.html", "\xFF\xFF\xFF\xFF")  // block type 3: not deflate
            .Add("#SYSTEM", "UserPassword=secret\r\n")
            .Add("a.html", "A")
            .Add("my page.html", "blank")
            .Add("caf\xE9.html", "cafe")  // "cafe" with e acute, in the system code page
            .Add("C++ notes.html", "plus")
            .Add("%41.html", "raw percent")
            .Add("data.unknownext", "x")
            .Add("large.bin", kLarge)
            .WriteFile(bookPath);
        // Opened read-only once. Every test and thread reads through this one object.
        book = std::make_unique<TLBFile>(nullptr);
        ASSERT_TRUE(book->Open(bookPath, TLBFile::kModeRead));
        NoRegistry none;
        mimeTypes = BuildMimeTypeList(none);
    }
    static void TearDownTestSuite()
    {
        book.reset();
        mimeTypes.reset();
        plat::RemoveFile(bookPath);
    }

    // A request as the HTTP wire hands it over: the path, and a Host field unless null.
    static std::unique_ptr<TLcRequest> Request(const std::string& fileName, const char* host = "127.0.0.1:8000")
    {
        auto request = std::make_unique<TLcRequest>();
        request->SetMethod("GET");
        request->SetFileName(fileName);
        // A null host leaves the request with no Host field at all, which is served.
        if (host) {
            request->SetValue("Host", host);
        }
        return request;
    }

    struct Asked {
        TPageAnswer answer;
        // Held by pointer, so an Asked can be returned and moved while the test inspects both
        // parts.
        std::unique_ptr<TLcServerResponse> response;  // 200 "OK" and no fields when made
    };
    // The answer to a request for fileName, and the response it filled in.
    static Asked Ask(const std::string& fileName, const char* host = "127.0.0.1:8000",
                     TDateTime now = At(2025, 1, 5, 14, 3, 10))
    {
        const auto request = Request(fileName, host);
        Asked asked{{}, std::make_unique<TLcServerResponse>()};
        // With the default now of 14:03:10, Expires reads 14:03:09.
        asked.answer = AnswerPageRequest(*request, *book, *mimeTypes, kPrefix, now, *asked.response);
        return asked;
    }

    // Static, so PageServerEvents and every thread in the concurrency test share them.
    static inline std::string bookPath;
    static inline std::unique_ptr<TLBFile> book;
    static inline std::unique_ptr<TStringList> mimeTypes;
};

TEST_F(PageServing, ServedEntryCarriesExactlyTheseHeadersInOrder)
{
    const auto [answer, response] = Ask(kPrefix + "/index.html");
    EXPECT_EQ(answer.Outcome, TPageOutcome::Served);
    EXPECT_EQ(answer.Path, "index.html");
    EXPECT_EQ(answer.Body, kIndex);
    EXPECT_EQ(response->StatusCode(), 200);
    EXPECT_EQ(response->StatusText(), "OK");
    // 18 is the length of kIndex: 6 for "<html>", 5 for "index" and 7 for "</html>". The order is
    // type, length, Expires, Cache-Control.
    EXPECT_EQ(response->HeaderLines(), "CONTENT-TYPE: text/html\r\n"
                                       "CONTENT-LENGTH: 18\r\n"
                                       "Expires: Sun, 05 Jan 2025 14:03:09 GMT\r\n"
                                       "Cache-Control: no-cache\r\n");
}

TEST_F(PageServing, RequestPathsNameTheirEntries)
{
    struct Case { std::string fileName, path, body, type; };
    // Path keeps the requested letter case yet "INDEX.HTML" finds index.html, so the entry lookup
    // ignores case. Slashes become backslashes, repeated slashes collapse, and the query or
    // fragment is cut off at the first "?" or "#". The type comes from the requested name's
    // extension.
    const Case cases[] = {
        {kPrefix + "/index.html", "index.html", kIndex, "text/html"},
        {"/index.html", "index.html", kIndex, "text/html"},  // without the prefix
        {kPrefix + "///index.html", "index.html", kIndex, "text/html"},
        {kPrefix + "/INDEX.HTML", "INDEX.HTML", kIndex, "text/html"},
        {kPrefix + "/images/Logo.PNG", "images\\Logo.PNG", "PNGDATA", "image/x-png"},
        {kPrefix + "/index.html?x=1&y=2", "index.html", kIndex, "text/html"},
        {kPrefix + "/index.html#top", "index.html", kIndex, "text/html"},
        {kPrefix + "/index.html#a?b", "index.html", kIndex, "text/html"},
        {kPrefix + "/bom.html", "bom.html", kBom, "text/html; charset=utf-8"},
        {kPrefix + "/one.html", "one.html", "\xEF", "text/html"},
        {kPrefix + "/two.html", "two.html", "\xEF\xBB", "text/html"},
        {kPrefix + "/data.unknownext", "data.unknownext", "x", "application/octet-stream"},
        {kPrefix + "/large.bin", "large.bin", kLarge, "application/octet-stream"},
        // The raw name first, then its percent-decoded UTF-8 form in the system code page.
        {kPrefix + "/%41.html", "%41.html", "raw percent", "text/html"},
        {kPrefix + "/my%20page.html", "my page.html", "blank", "text/html"},
        {kPrefix + "/caf%C3%A9.html", "caf\xE9.html", "cafe", "text/html"},
        {kPrefix + "/C++%20notes.html", "C++ notes.html", "plus", "text/html"},
    };
    for (const Case& c : cases) {
        const auto [answer, response] = Ask(c.fileName);
        EXPECT_EQ(answer.Outcome, TPageOutcome::Served) << c.fileName;
        EXPECT_EQ(answer.Path, c.path) << c.fileName;
        EXPECT_EQ(answer.Body, c.body) << c.fileName;
        EXPECT_EQ(response->StatusCode(), 200) << c.fileName;
        EXPECT_EQ(response->ContentType(), c.type) << c.fileName;
        // The length always matches the body actually returned, including the large entry built by
        // many writes.
        EXPECT_EQ(response->ContentLength(), static_cast<int64_t>(c.body.size())) << c.fileName;
    }
}

TEST_F(PageServing, MissingPrivateAndNulNamesAre404)
{
    struct Case { std::string fileName, path; };
    // A "/" alone leaves an empty path. "#SYSTEM" starts a fragment, so its path is empty.
    // "%23SYSTEM" decodes to an existing entry name yet is still 404, and so is its lower-case
    // form. A decoded or raw NUL keeps the name from matching "a.html".
    const Case cases[] = {
        {kPrefix + "/missing.html", "missing.html"},
        {kPrefix + "/", ""},
        {"/TOMEKIT.7/x/index.html", "TOMEKIT.7\\x\\index.html"},  // the prefix is case-sensitive
        {kPrefix + "/#SYSTEM", ""},
        {kPrefix + "/%23SYSTEM", "%23SYSTEM"},
        {kPrefix + "/%23system", "%23system"},
        {kPrefix + "/a.html%00", "a.html%00"},
        {kPrefix + std::string("/a.html\0", 8), std::string("a.html\0", 7)},
        {kPrefix + std::string("/a.html\0.txt", 12), std::string("a.html\0.txt", 11)},
        {kPrefix + "/caf%E9.html", "caf%E9.html"},  // not UTF-8: no decoded name is tried
        {kPrefix + "/my+page.html", "my+page.html"},  // "+" is no blank in a path
    };
    for (const Case& c : cases) {
        const auto [answer, response] = Ask(c.fileName);
        EXPECT_EQ(answer.Outcome, TPageOutcome::NotFound) << c.fileName;
        EXPECT_EQ(answer.Path, c.path) << c.fileName;
        EXPECT_EQ(answer.Body, "Status 404: File not found") << c.fileName;
        EXPECT_EQ(response->StatusCode(), 404) << c.fileName;
        EXPECT_EQ(response->StatusText(), "File not found") << c.fileName;
        // A 404 carries no header lines, only the status and the body text.
        EXPECT_EQ(response->HeaderLines(), "") << c.fileName;
    }
}

TEST_F(PageServing, EntriesWithoutDataAre404AndRaiseNothing)
{
    // The empty, no-data and undecodable entries are all NotLoaded, not NotFound. On the wire they
    // get the same 404 as a missing name, and nothing is thrown.
    for (const std::string name : {"empty.html", "nodata.html", "corrupt.html"}) {
        Asked asked;
        EXPECT_NO_THROW(asked = Ask(kPrefix + "/" + name)) << name;
        const TPageAnswer& answer = asked.answer;
        const auto& response = asked.response;
        EXPECT_EQ(answer.Outcome, TPageOutcome::NotLoaded) << name;
        EXPECT_EQ(answer.Path, name);
        EXPECT_EQ(answer.Body, "Status 404: File not found") << name;
        EXPECT_EQ(response->StatusCode(), 404) << name;
        EXPECT_EQ(response->HeaderLines(), "") << name;
    }
}

// The fixture book, opened again, whose entries can no longer be read (its file could not be
// opened a second time for the views): extracting fails with a file error, which is no damage
// of the book.
class TUnreadableBook : public TLBFile {
public:
    // Opens normally, then drops FViewFile and sets FViewFileError. Later extraction raises
    // EFOpenError with this message, as the 500 test's log line shows.
    explicit TUnreadableBook(const std::string& path) : TLBFile(nullptr)
    {
        opened = Open(path, kModeRead);
        FViewFile.reset();
        FViewFileError = "the book file is gone";
    }
    bool opened = false;
};

// Only damage of an entry is answered as an entry without data: any other failure travels on
// out of the answer (a fuzz target sees it as a finding).
TEST_F(PageServing, AFailureOtherThanDamageTravelsOn)
{
    TUnreadableBook unreadable(bookPath);
    ASSERT_TRUE(unreadable.opened);
    const auto request = Request(kPrefix + "/index.html");
    TLcServerResponse response;
    // The error escapes AnswerPageRequest instead of becoming a NotLoaded answer.
    EXPECT_THROW(AnswerPageRequest(*request, unreadable, *mimeTypes, kPrefix, 45000.5, response), EFOpenError);
}

TEST_F(PageServing, OnlyLoopbackHostsAreServed)
{
    struct Case { const char* host; bool served; };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.0.0.1:8000", true}, {"localhost", true}, {"LocalHost:8099", true},
        {nullptr, true},  // no Host field at all
        {"evil.example", false}, {"evil.example:8000", false}, {"127.0.0.1.evil.example", false},
        {"localhost.", false}, {"127.0.0.2:8000", false}, {"127.0.0.1:", false}, {"127.0.0.1:80x", false},
        {"localhost:8000:1", false}, {"[::1]:8000", false}, {"localhost.evil.example:8000", false},
    };
    for (const Case& c : cases) {
        const auto [answer, response] = Ask(kPrefix + "/index.html", c.host);
        const std::string label = c.host ? c.host : "(none)";
        if (c.served) {
            EXPECT_EQ(answer.Outcome, TPageOutcome::Served) << label;
            EXPECT_EQ(answer.Body, kIndex) << label;
        } else {
            EXPECT_EQ(answer.Outcome, TPageOutcome::Refused) << label;
            EXPECT_EQ(answer.Body, "Status 400: Bad Request") << label;
            EXPECT_EQ(response->StatusCode(), 400) << label;
            EXPECT_EQ(response->StatusText(), "Bad Request") << label;
            // A refused request gets 400 "Bad Request" and no header lines.
            EXPECT_EQ(response->HeaderLines(), "") << label;
        }
    }
}

TEST_F(PageServing, ExpiresIsOneSecondBeforeNowInGmt)
{
    // Half a second past midnight minus one second is 23:59:59.5 on 31 Dec 2024. The fraction is
    // dropped, and the date crosses the year.
    const auto [answer, response] = Ask(kPrefix + "/index.html", "localhost", At(2025, 1, 1, 0, 0, 0, 500));
    EXPECT_EQ(answer.Outcome, TPageOutcome::Served);
    EXPECT_EQ(response->GetValueUpper("EXPIRES"), "Tue, 31 Dec 2024 23:59:59 GMT");
}

TEST(HttpDate, FormatsDayMonthAndTime)
{
    struct Case { TDateTime t; const char* text; };
    // TDateTime 0 is 30 Dec 1899. Years below 1000 are padded to four digits, and .999 of a second
    // is dropped, not rounded up to the next second.
    const Case cases[] = {
        {At(2025, 1, 5, 14, 3, 9), "Sun, 05 Jan 2025 14:03:09 GMT"},
        {0, "Sat, 30 Dec 1899 00:00:00 GMT"},
        {At(2024, 2, 29, 23, 59, 59, 999), "Thu, 29 Feb 2024 23:59:59 GMT"},
        {At(2000, 3, 1, 9, 8, 7), "Wed, 01 Mar 2000 09:08:07 GMT"},
        {At(999, 7, 4, 12, 0, 0), "Thu, 04 Jul 0999 12:00:00 GMT"},
        {At(1, 1, 1, 0, 0, 0), "Mon, 01 Jan 0001 00:00:00 GMT"},
        {At(9999, 12, 31, 23, 59, 59), "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpDateString(c.t), c.text);
    }
}

// Worker threads answer from one book at once.
TEST_F(PageServing, ConcurrentRequestsEachGetTheirEntry)
{
    // Four threads, two per entry, each ask 50 times. Every Ask builds its own request and
    // response, so only the book and the MIME list are shared.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            const std::string name = t % 2 ? "/index.html" : "/images/logo.png";
            const std::string body = t % 2 ? kIndex : "PNGDATA";
            for (int i = 0; i < 50; ++i) {
                if (Ask(kPrefix + name).answer.Body != body) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

// ---- the server events ----------------------------------------------------------------------

class FakeConnection : public TPageConnection {
public:
    // Records each body passed to Write and counts AcceptRequest calls, so the tests see how often
    // and what was answered.
    TLcServerRequest request;
    TLcServerResponse response;  // 200 "OK" from the start
    int accepted = 0;
    std::vector<std::string> written;

    const TLcServerRequest& Request() override { return request; }
    TLcServerResponse& Response() override { return response; }
    void Write(std::string text) override { written.push_back(std::move(text)); }
    void AcceptRequest() override { ++accepted; }
};

class FakeHost : public TPageServerHost {
public:
    // Holds references only: the book and list must outlive the host. The clock is fixed, and the
    // debug lines land in pane.
    FakeHost(TLBFile& book, const TStringList& mimeTypes) : FBook(book), FMimeTypes(mimeTypes) {}
    TLBFile& Book() override { return FBook; }
    const TStringList& MimeTypes() override { return FMimeTypes; }
    const std::string& UrlPrefix() override { return kPrefix; }
    TDateTime UtcNow() override { return At(2025, 1, 5, 14, 3, 10); }
    // pane joins consecutive served paths onto one "Ok:" line.
    void Debug(const std::string& line) override { pane.Add(line); }
    void DebugServed(const std::string& path) override { pane.AddServed(path); }

    TDebugLines pane;

private:
    TLBFile& FBook;
    const TStringList& FMimeTypes;
};

class PageServerEvents : public PageServing {
protected:
    FakeConnection& Send(const std::string& fileName, const char* host = "localhost:8000", bool complete = true)
    {
        // Each call replaces the previous connection, so a reference returned earlier dangles
        // after the next Send. With complete false, the request is not yet fully received.
        connection = std::make_unique<FakeConnection>();
        connection->request.SetMethod("GET");
        connection->request.SetFileName(fileName);
        connection->request.SetValue("Host", host);
        connection->request.SetComplete(complete);
        server.FileProviderDataReceived(*connection);
        return *connection;
    }

    // Declared before server, so host is built first; server keeps the reference. SetUpTestSuite
    // has run before the fixture is built, so *book is open.
    FakeHost host{*book, *mimeTypes};
    TPageServer server{host};
    std::unique_ptr<FakeConnection> connection;
};

using Lines = std::vector<std::string>;

TEST_F(PageServerEvents, EachCompleteRequestIsAnsweredOnceWithItsDebugLine)
{
    // An incomplete request is neither accepted nor answered.
    EXPECT_EQ(Send(kPrefix + "/index.html", "localhost", false).accepted, 0);  // not complete yet
    EXPECT_TRUE(connection->written.empty());

    FakeConnection& first = Send(kPrefix + "/index.html");
    EXPECT_EQ(first.accepted, 1);
    EXPECT_EQ(first.written, Lines{kIndex});
    EXPECT_EQ(first.response.StatusCode(), 200);
    EXPECT_EQ(first.response.StatusText(), "OK");
    EXPECT_EQ(first.response.HeaderLines(), "CONTENT-TYPE: text/html\r\n"
                                            "CONTENT-LENGTH: 18\r\n"
                                            "Expires: Sun, 05 Jan 2025 14:03:09 GMT\r\n"
                                            "Cache-Control: no-cache\r\n");
    Send(kPrefix + "/images/logo.png");
    Send(kPrefix + "/missing.html");
    // The undecodable entry gets the same 404 body as a missing one.
    EXPECT_EQ(Send(kPrefix + "/corrupt.html").written, Lines{"Status 404: File not found"});
    Send(kPrefix + "/my%20page.html");
    // A refused host adds no debug line.
    Send(kPrefix + "/index.html", "evil.example");  // answered 400, no debug line
    EXPECT_EQ(connection->written, Lines{"Status 400: Bad Request"});
    EXPECT_EQ(connection->response.StatusCode(), 400);

    // The two served paths share one "Ok:" line. Each error gets a line of its own, and the next
    // served path starts a new "Ok:" line.
    EXPECT_EQ(host.pane.Lines(), (Lines{"Ok: index.html, images\\logo.png", "---> ERROR: missing.html NOT found!",
                                        "---> ERROR: corrupt.html found but NOT loaded!", "Ok: my page.html"}));
}

// The server answers such a failure 500 and logs what it was, class and message.
TEST_F(PageServerEvents, AFailureOtherThanDamageIsLoggedAndAnswered500)
{
    TLogCapture log("pageserver500");
    TUnreadableBook unreadable(bookPath);
    ASSERT_TRUE(unreadable.opened);
    FakeHost failing(unreadable, *mimeTypes);
    TPageServer failingServer(failing);
    FakeConnection sent;
    sent.request.SetMethod("GET");
    sent.request.SetFileName(kPrefix + "/index.html");
    sent.request.SetComplete(true);
    // The EFOpenError escaping the answer is caught inside FileProviderDataReceived and turned
    // into a 500 with no header lines.
    EXPECT_NO_THROW(failingServer.FileProviderDataReceived(sent));
    EXPECT_EQ(sent.written, Lines{"Status 500: Internal Server Error"});
    EXPECT_EQ(sent.response.StatusCode(), 500);
    EXPECT_EQ(sent.response.StatusText(), "Internal Server Error");
    EXPECT_EQ(sent.response.HeaderLines(), "");
    // The format is the method name, the request's file name in parentheses, "Exception!", the
    // class name and the message, ended by CRLF.
    EXPECT_EQ(log.Text("ERROR"), "TPageServer.FileProviderDataReceived (" + kPrefix +
                                     "/index.html) Exception! EFOpenError: the book file is gone\r\n");
}

// The book's file cut short while the server runs (another program, a medium gone): an entry
// that no longer lies wholly in the file is answered and reported like a damaged one, and
// what lies before the cut is still served.
TEST_F(PageServerEvents, AnEntryTheCutFileNoLongerHoldsIs404WithItsDebugLine)
{
    const std::string path = plat::TempDir() + "lectern_page_cut_" + std::to_string(plat::CurrentThreadId()) + ".book";
    // first.html is written before large.bin, so cutting inside large.bin's data leaves first.html
    // whole.
    booktest::BookWriter().Add("first.html", kIndex).Add("large.bin", kLarge).WriteFile(path);
    bool cutDone = false;
    {
        TLBFile cutBook(nullptr);
        ASSERT_TRUE(cutBook.Open(path, TLBFile::kModeRead));
        FakeHost cutHost(cutBook, *mimeTypes);
        TPageServer cutServer(cutHost);
        const auto send = [&cutServer](const std::string& name) {
            auto sent = std::make_unique<FakeConnection>();
            sent->request.SetMethod("GET");
            sent->request.SetFileName(kPrefix + "/" + name);
            sent->request.SetComplete(true);
            cutServer.FileProviderDataReceived(*sent);
            return sent;
        };
        // Served once before the cut, so the later 404 comes from the shortened file and not from
        // the entry.
        EXPECT_EQ(send("large.bin")->written, Lines{kLarge});
        // The file offset of large.bin's data plus 1000 bytes, so the cut falls inside that
        // entry's data.
        const int64_t cut = cutBook.BaseOffset() + cutBook.FindRecord("large.bin")->Offset + 1000;
        // Some systems refuse to shorten a file that is held open; the test then cleans up and
        // skips.
        cutDone = booktest::CutFile(path, cut);
        if (cutDone) {
            const auto lost = send("large.bin");
            EXPECT_EQ(lost->response.StatusCode(), 404);
            EXPECT_EQ(lost->written, Lines{"Status 404: File not found"});
            EXPECT_EQ(send("first.html")->written, Lines{kIndex});
            // The cut entry is reported as found but not loaded, like a damaged one, and the next
            // served path starts a new "Ok:" line.
            EXPECT_EQ(cutHost.pane.Lines(), (Lines{"Ok: large.bin", "---> ERROR: large.bin found but NOT loaded!",
                                                   "Ok: first.html"}));
        }
    }
    // Runs after the inner scope has closed cutBook, so the file is no longer held open.
    plat::RemoveFile(path);
    if (!cutDone) {
        GTEST_SKIP() << "the system refuses to cut a file that a reader holds open";
    }
}

TEST_F(PageServerEvents, CheckInvalidAndListenEvents)
{
    FakeConnection checked;
    // The check event only accepts the request; it writes nothing.
    server.FileProviderCheckRequest(checked);
    EXPECT_EQ(checked.accepted, 1);

    FakeConnection invalid;
    // An invalid request is answered 400 with the same body as a refused host.
    server.ServerInvalidRequest(invalid);
    EXPECT_EQ(invalid.response.StatusCode(), 400);
    EXPECT_EQ(invalid.response.StatusText(), "Bad Request");
    EXPECT_EQ(invalid.written, Lines{"Status 400: Bad Request"});

    server.ServerListenStart();
    server.ServerListenError(EConvertError("Address already in use"));
    // The start event adds "Server ready". A listen error adds a line with the exception's class
    // and message joined by ">".
    EXPECT_EQ(host.pane.Lines(),
              (Lines{"Server ready", "Error starting Web Server! EConvertError>Address already in use"}));
}

}  // namespace
