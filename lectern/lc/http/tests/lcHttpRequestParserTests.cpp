// The request parser: byte streams and the requests they give, the same streams cut at every
// point, deliveries and pipelining, the limits, and the refusals.
#include "lectern/lc/http/lcHttpRequestParser.h"

#include "lectern/lc/http/lcHttpHeader.h"
#include "lectern/lc/http/lcHttpValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Default limits for every Wire; the limit tests derive their edge lengths from them, e.g. a
// request line of exactly 128000 bytes is read while one of 128001 is refused.
constexpr int32_t kMaxRequest = 128000;
constexpr int32_t kMaxHeader = 16000;

// One parser over its own request and response, as a connection holds them.
struct Wire {
    TLcRequest request;
    TLcResponse response;
    // Declared after request and response, so both are constructed before the parser is given
    // their addresses and destroyed after it.
    TLcHttpRequestParser parser;

    // Attaches the parser to the two members above and sets both limits; RequestLineLimit passes 0
    // and -1 here and expects a request line three times the default limit to be read, so neither
    // value acts as a limit on the request line.
    explicit Wire(int32_t maxRequest = kMaxRequest, int32_t maxHeader = kMaxHeader)
    {
        parser.SetRequest(&request);
        parser.SetResponse(&response);
        parser.SetMaxRequestSize(maxRequest);
        parser.SetMaxHeaderSize(maxHeader);
    }
};

// text with every CR LF written as "|".
std::string Flat(const std::string& text)
{
    std::string flat;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // compare clips its count at the end of the string, so at the last byte it compares one
        // character and cannot match; on a match ++i skips the LF, so "Host: x\r\n" becomes "Host:
        // x|".
        if (text.compare(i, 2, "\r\n") == 0) {
            flat += '|';
            ++i;
        } else {
            flat += text[i];
        }
    }
    return flat;
}

// Feeds the pieces one after another and writes down each complete request as
// "METHOD FileName ?query keep|close {fields} <body>", each refusal as "400 <FileName>",
// and "incomplete" when the stream ends inside a request. The response of each request is
// taken as sent as soon as the request is complete.
std::string Transcript(const std::vector<std::string_view>& pieces, int32_t maxRequest = kMaxRequest,
                       int32_t maxHeader = kMaxHeader)
{
    // A fresh parser per call, so each transcript starts from an empty buffer with no refusal
    // pending.
    Wire wire(maxRequest, maxHeader);
    std::string out;
    std::string body;
    std::size_t next = 0;
    for (;;) {
        switch (wire.parser.Next()) {
        case TLcRequestStep::Delivery:
            // A body can come in several deliveries, so each delivery's bytes are appended and the
            // line is written only once Complete holds.
            body += wire.parser.Read();
            if (wire.parser.Complete()) {
                out += wire.request.Method() + " " + wire.request.FileName() + " ?" + wire.request.Query().EncodedText() +
                       (wire.parser.Close() ? " close {" : " keep {") + Flat(wire.request.HeaderLines()) + "} <" +
                       body + ">\n";
                body.clear();
                // Marks the response as sent; without this a pipelined request behind this one is
                // never parsed and Next keeps returning Waiting.
                wire.parser.NextRequest();
            }
            break;
        case TLcRequestStep::Invalid:
            // A refused parser reads nothing more, so the transcript ends at the first refusal;
            // FileName shows whatever the parser had stored when it refused, such as the whole
            // line "GET /a" when the version word is missing.
            return out + "400 <" + wire.request.FileName() + ">\n";
        case TLcRequestStep::Waiting:
            // Waiting means the parser holds back until the response is sent; since NextRequest
            // follows every complete request here, no stream case expects this line.
            return out + "waiting\n";
        case TLcRequestStep::NeedMore:
            if (next == pieces.size()) {
                // Out of pieces: a stream that stopped exactly between requests adds nothing,
                // while buffered bytes or a request line already read mean a request was cut off.
                return out + (wire.parser.Buffered() > 0 || wire.parser.RequestLineRead() ? "incomplete\n" : "");
            }
            // The next piece is fed only when the parser asks for more, so each piece is fully
            // parsed before the next one arrives.
            wire.parser.Feed(pieces[next++]);
            break;
        }
    }
}

// what labels a failure, stream holds the raw bytes, and requests is the expected Transcript
// output.
struct StreamCase {
    const char* what;
    std::string stream;
    std::string requests;
};

const std::vector<StreamCase>& StreamCases()
{
    // Built once and shared by both stream tests. Among the expectations: a repeated field keeps
    // the first spelling of its name with the last value, a line without a colon is dropped, each
    // Cookie line stays separate under an upper-cased name, a negative Content-Length means no
    // body, and CR LF inside a length body is plain body data.
    static const std::vector<StreamCase> cases = {
        {"query split off", "GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "GET /a ?x=1 keep {Host: 127.0.0.1|} <>\n"},
        {"method upper-cased, 1.0 closes", "get /x HTTP/1.0\r\n\r\n", "GET /x ? close {} <>\n"},
        {"1.0 with keep-alive stays open", "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "GET /x ? keep {Connection: keep-alive|} <>\n"},
        {"1.1 asking to close", "GET /x HTTP/1.1\r\nconnection: Close\r\n\r\n", "GET /x ? close {connection: Close|} <>\n"},
        {"secure version word", "GET /s HTTPS/1.1\r\n\r\n", "GET /s ? keep {} <>\n"},
        {"fields trimmed, repeated keeps last, no colon skipped, cookies joined",
         "GET / HTTP/1.1\r\n X-A :  1 \r\njunk\r\nx-a: 2\r\nCookie: a=1\r\nCookie: b=2\r\n\r\n",
         "GET / ? keep {X-A: 2|COOKIE: a=1|COOKIE: b=2|} <>\n"},
        {"body by length, then a pipelined request",
         "POST /f HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /n HTTP/1.1\r\n\r\n",
         "POST /f ? keep {Content-Length: 5|} <hello>\nGET /n ? keep {} <>\n"},
        {"chunked body, then a pipelined request",
         "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\nGET /n HTTP/1.1\r\n\r\n",
         "POST /c ? keep {Transfer-Encoding: chunked|} <hello>\nGET /n ? keep {} <>\n"},
        {"chunks with an extension and upper-case digits",
         "PUT /c HTTP/1.1\r\nTransfer-Encoding: CHUNKED\r\n\r\n3\r\nabc\r\nA ; name=v\r\n0123456789\r\n0\r\n\r\n",
         "PUT /c ? keep {Transfer-Encoding: CHUNKED|} <abc0123456789>\n"},
        {"negative length means no body", "POST /m HTTP/1.1\r\nContent-Length: -5\r\n\r\nGET /n HTTP/1.1\r\n\r\n",
         "POST /m ? keep {Content-Length: -5|} <>\nGET /n ? keep {} <>\n"},
        {"zero length", "POST /z HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST /z ? keep {Content-Length: 0|} <>\n"},
        {"body bytes are bytes", "POST /b HTTP/1.1\r\nContent-Length: 4\r\n\r\n" + std::string("\0\r\n\xff", 4),
         "POST /b ? keep {Content-Length: 4|} <" + std::string("\0\r\n\xff", 4) + ">\n"},
        {"stream ends inside a body", "POST /f HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc", "incomplete\n"},
        {"stream ends inside a header", "GET / HTTP/1.1\r\nHost: x\r\n", "incomplete\n"},
        {"bare LF does not end a line", "GET / HTTP/1.1\n\n", "incomplete\n"},
        {"no version word", "GET /a\r\n\r\n", "400 <GET /a>\n"},
        {"no second blank", "GET HTTP/1.1\r\n\r\n", "400 <HTTP/1.1>\n"},
        {"no slash in the version", "A HTTP/ B\r\n\r\n", "400 <>\n"},
        {"non-numeric length", "POST /a HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", "400 </a>\n"},
        {"chunk size beyond 64 bits",
         "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", "400 </c>\n"},
        {"nothing after a refusal is read", "bad\r\nGET / HTTP/1.1\r\n\r\n", "400 <bad>\n"},
        {"a good request, then a bad one", "GET /1 HTTP/1.1\r\n\r\nBAD\r\n", "GET /1 ? keep {} <>\n400 <BAD>\n"},
    };
    return cases;
}

TEST(HttpRequestParserTest, StreamsGiveTheirRequests)
{
    for (const StreamCase& c : StreamCases()) {
        // Each stream as a single piece, the case where whole requests arrive in one packet.
        EXPECT_EQ(Transcript({c.stream}), c.requests) << c.what;
    }
}

// However a stream is cut into packets, the parser gives the same requests and bodies.
TEST(HttpRequestParserTest, EveryCutGivesTheSameRequests)
{
    std::string all;
    std::string allRequests;
    for (const StreamCase& c : StreamCases()) {
        const std::string_view s = c.stream;
        // cut runs up to and including the size, so an empty first or empty second piece is tried
        // too; ASSERT stops at the first failing cut instead of reporting hundreds.
        for (std::size_t cut = 0; cut <= s.size(); ++cut) {
            ASSERT_EQ(Transcript({s.substr(0, cut), s.substr(cut)}), c.requests) << c.what << " cut at " << cut;
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < s.size(); ++i) {
            bytes.push_back(s.substr(i, 1));
        }
        EXPECT_EQ(Transcript(bytes), c.requests) << c.what << " byte by byte";
        // Only streams that end cleanly join the pipeline: a refusal would stop every stream after
        // it, and an unfinished one would take the next stream's bytes as its own.
        if (c.requests.find("400") == std::string::npos && c.requests.find("incomplete") == std::string::npos) {
            all += c.stream;
            allRequests += c.requests;
        }
    }
    // Every good stream in one pipeline, cut at every point and cut into three.
    const std::string whole = Transcript({all});
    EXPECT_EQ(whole, allRequests);
    const std::string_view s = all;
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
        ASSERT_EQ(Transcript({s.substr(0, cut), s.substr(cut)}), whole) << "cut at " << cut;
        // Halves what follows the cut: for a 10-byte stream and cut 4 the pieces are bytes 0-3,
        // 4-6 and 7-9; at cut equal to the size both later pieces are empty.
        const std::size_t second = cut + (s.size() - cut) / 2;
        ASSERT_EQ(Transcript({s.substr(0, cut), s.substr(cut, second - cut), s.substr(second)}), whole);
    }
}

// A body by length comes as soon as the header is complete and then packet by packet; only
// the first delivery is "started", and only the last is complete.
TEST(HttpRequestParserTest, LengthBodyArrivesInDeliveries)
{
    Wire wire;
    wire.parser.Feed("POST /f HTTP/1.1\r\nContent-Length: 10\r\n\r\n");
    // The first delivery comes as soon as the header is done, before any body byte, so its Read is
    // empty.
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_TRUE(wire.parser.Started());
    EXPECT_TRUE(wire.parser.Active());
    EXPECT_FALSE(wire.parser.Complete());
    EXPECT_EQ(wire.parser.Read(), "");
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
    // Started holds for the first delivery only and is already false after the following Next.
    EXPECT_FALSE(wire.parser.Started());

    wire.parser.Feed("0123");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_FALSE(wire.parser.Complete());
    EXPECT_EQ(wire.parser.Read(), "0123");
    // 10 declared minus the 4 delivered.
    EXPECT_EQ(wire.parser.Remaining(), 6);
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);

    wire.parser.Feed("456789");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_TRUE(wire.parser.Complete());
    EXPECT_EQ(wire.parser.Read(), "456789");
    // Received counts every body byte delivered; once the request is complete, RequestLineRead and
    // HeaderComplete are both expected false.
    EXPECT_EQ(wire.parser.Received(), 10);
    EXPECT_FALSE(wire.parser.RequestLineRead());
    EXPECT_FALSE(wire.parser.HeaderComplete());
}

// A request without body is delivered once, already complete, and is still "started".
TEST(HttpRequestParserTest, RequestWithoutBodyIsDeliveredOnceComplete)
{
    Wire wire;
    wire.parser.Feed("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_TRUE(wire.parser.Started());
    EXPECT_TRUE(wire.parser.Complete());
    // No NextRequest was called, so the parser waits for the response even though nothing more is
    // buffered.
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Waiting);
    EXPECT_EQ(wire.parser.Buffered(), 0u);
}

// A second request in the same packet is read only after the first response went out, and
// the response object is cleared for it.
TEST(HttpRequestParserTest, PipelinedRequestWaitsForTheResponse)
{
    Wire wire;
    wire.parser.Feed("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(wire.request.FileName(), "/1");
    wire.response.SetValue("X-Answer", "1");
    // Both calls wait: the second request stays unparsed while the first response is outstanding,
    // so the request object still describes /1.
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Waiting);
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Waiting);
    EXPECT_EQ(wire.request.FileName(), "/1");
    // 19 is the whole of "GET /2 HTTP/1.1\r\n\r\n", still held unparsed.
    EXPECT_EQ(wire.parser.Buffered(), 19u);

    wire.parser.NextRequest();
    // The header set for /1 is gone, so the second response starts empty.
    EXPECT_EQ(wire.response.HeaderLines(), "");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(wire.request.FileName(), "/2");
    EXPECT_TRUE(wire.parser.Complete());
}

// Body bytes the connection does not read during their delivery wait for a later Read; the
// input holds no more than one packet, and an unread body never grows past the request limit:
// one that would is refused.
TEST(HttpRequestParserTest, UnreadBodyWaitsForReadUpToTheLimit)
{
    Wire wire;
    wire.parser.Feed("POST /big HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    const std::string packet(1000, 'b');
    int deliveries = 0;
    // Each 1000-byte packet gives one delivery; Read is called only after every hundredth, so up
    // to 100000 bytes wait unread, below the 128000 limit.
    while (!wire.parser.Complete()) {
        ASSERT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
        wire.parser.Feed(packet);
        // Buffered stays within one packet although up to 100000 body bytes are waiting for Read.
        EXPECT_LE(wire.parser.Buffered(), packet.size());
        ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
        ++deliveries;
        if (deliveries % 100 == 0) {
            ASSERT_EQ(wire.parser.Read().size(), 100 * packet.size());
        }
    }
    EXPECT_EQ(deliveries, 3000);
    EXPECT_EQ(wire.parser.Received(), 3000000);
    // The 3000th delivery was a hundredth one, so its Read took the last bytes and nothing is
    // left.
    EXPECT_EQ(wire.parser.Read(), "");

    Wire unread;
    unread.parser.Feed("POST /big HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n");
    ASSERT_EQ(unread.parser.Next(), TLcRequestStep::Delivery);
    int fed = 0;
    TLcRequestStep step;
    do {
        unread.parser.Feed(packet);
        fed += static_cast<int>(packet.size());
        step = unread.parser.Next();
    } while (step == TLcRequestStep::Delivery);
    EXPECT_EQ(step, TLcRequestStep::Invalid);
    // 128 packets fill the 128000-byte limit exactly and are still delivered; the 129th would make
    // 129000 unread bytes and is refused, so fed ends at 129000.
    EXPECT_EQ(fed, kMaxRequest + static_cast<int>(packet.size())) << "refused with the first byte over the limit";
}

TEST(HttpRequestParserTest, ChunkedBodyDeliversChunkDataAndChunkEnds)
{
    Wire wire;
    // The size line and three of the five data bytes arrive together; Remaining is the 2 still
    // owed to this chunk.
    wire.parser.Feed("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(wire.parser.ChunkState(), TLcChunkState::Data);
    EXPECT_EQ(wire.parser.Read(), "hel");
    EXPECT_EQ(wire.parser.Remaining(), 2);
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
    wire.parser.Feed("lo\r");
    // The last two data bytes and the CR arrive, yet nothing is delivered until the LF that ends
    // the chunk.
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
    EXPECT_EQ(wire.parser.ChunkState(), TLcChunkState::DataEnd);
    wire.parser.Feed("\n0\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(wire.parser.Read(), "lo");
    EXPECT_FALSE(wire.parser.Complete());
    // The zero-size chunk and its closing CR LF give a second delivery, the one that completes the
    // request.
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_TRUE(wire.parser.Complete());
    EXPECT_EQ(wire.parser.Received(), 5);
}

TEST(HttpRequestParserTest, LargestChunkSizeIsReadAndOnePastIsRefused)
{
    Wire wire;
    // The hex size may be surrounded by blanks; 7fffffffffffffff is the largest int64_t, and the
    // data byte "x" is already delivered, so Remaining is one less.
    wire.parser.Feed("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n 7fffffffffffffff \r\nx");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(wire.parser.Remaining(), std::numeric_limits<int64_t>::max() - 1);

    Wire past;
    // One past the largest int64_t.
    past.parser.Feed("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\n");
    EXPECT_EQ(past.parser.Next(), TLcRequestStep::Invalid);
    EXPECT_TRUE(past.parser.Refused());
    past.parser.Feed("GET / HTTP/1.1\r\n\r\n");
    // Once refused, input is dropped: the fed request is not buffered and Next only waits.
    EXPECT_EQ(past.parser.Next(), TLcRequestStep::Waiting);
    EXPECT_EQ(past.parser.Buffered(), 0u);
    // Reset clears the refusal, after which a new request is read normally.
    past.parser.Reset();
    past.parser.Feed("GET /again HTTP/1.1\r\n\r\n");
    ASSERT_EQ(past.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(past.request.FileName(), "/again");
}

// Builds a request line of exactly length bytes without its CR LF; length must be at least 14, the
// size of "GET /" plus " HTTP/1.1", or the count wraps. For 20 the path is "/" and six "a".
std::string RequestLineOf(std::size_t length)
{
    const std::string head = "GET /";
    const std::string tail = " HTTP/1.1";
    return head + std::string(length - head.size() - tail.size(), 'a') + tail;
}

TEST(HttpRequestParserTest, RequestLineLimit)
{
    {
        Wire wire;
        wire.parser.Feed(RequestLineOf(kMaxRequest) + "\r\n\r\n");
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
        // The 14 fixed bytes include the path's own "/", so the path is 13 bytes shorter than the
        // line: 127987.
        EXPECT_EQ(wire.request.FileName().size(), static_cast<std::size_t>(kMaxRequest) - 13);
    }
    {
        Wire wire;
        const std::string stream = RequestLineOf(kMaxRequest + 1) + "\r\n\r\n";
        wire.parser.Feed(stream);
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Invalid);
        // On refusal FileName holds the whole stream, CR LF pairs included.
        EXPECT_EQ(wire.request.FileName(), stream);
    }
    {
        // Without its CR LF the line may fill the limit and two bytes more.
        Wire wire;
        // 128002 bytes with no line end still wait, the 128003rd is refused, and FileName holds
        // all 128003.
        wire.parser.Feed(std::string(kMaxRequest + 2, 'a'));
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
        wire.parser.Feed("a");
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Invalid);
        EXPECT_EQ(wire.request.FileName().size(), static_cast<std::size_t>(kMaxRequest) + 3);
    }
    for (const int32_t noLimit : {0, -1}) {
        Wire wire(noLimit, noLimit);
        wire.parser.Feed(RequestLineOf(3 * kMaxRequest) + "\r\n\r\n");
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Delivery) << noLimit;
    }
}

// The limit of a line holds for chunk-size lines too.
TEST(HttpRequestParserTest, ChunkSizeLineLimit)
{
    const std::string head = "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const auto& [line, step] : std::vector<std::pair<std::string, TLcRequestStep>>{
             {std::string(30, '0') + "\r\n", TLcRequestStep::NeedMore},
             {std::string(31, '0') + "\r\n", TLcRequestStep::Invalid},
             {std::string(32, '0'), TLcRequestStep::NeedMore},
             {std::string(33, '0'), TLcRequestStep::Invalid}}) {
        // Request limit 30, header limit 0. A size line of 30 zeros with its CR LF fits and the
        // parser asks for more, while 31 is refused; without CR LF, 32 zeros wait and 33 are
        // refused, the same two-byte allowance as the request line.
        Wire wire(30, 0);
        wire.parser.Feed(head + line);
        EXPECT_EQ(wire.parser.Next(), step) << line.size();
    }
}

// A header block of "X: vvv...": the closing CR LF CR LF begins at position 3 + values + 1.
std::string HeaderBlockEndingAt(std::size_t position) { return "X: " + std::string(position - 4, 'v'); }

TEST(HttpRequestParserTest, HeaderBlockLimit)
{
    const std::string line = "GET / HTTP/1.1\r\n";
    {
        Wire wire;
        // The block's CR LF CR LF starts at 16000, so the value is 16000 - 4 = 15996 bytes.
        wire.parser.Feed(line + HeaderBlockEndingAt(kMaxHeader) + "\r\n\r\n");
        ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
        EXPECT_EQ(wire.request.GetValueUpper("X").size(), static_cast<std::size_t>(kMaxHeader) - 4);
    }
    {
        Wire wire;
        wire.parser.Feed(line + HeaderBlockEndingAt(kMaxHeader + 1) + "\r\n\r\n");
        // One more value byte moves the end to 16001 and is refused.
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Invalid);
    }
    {
        // Without its CR LF CR LF the block may fill the limit and four bytes more.
        Wire wire;
        // 16004 bytes without an end still wait; the 16005th is refused.
        wire.parser.Feed(line + std::string(kMaxHeader + 4, 'h'));
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
        wire.parser.Feed("h");
        EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Invalid);
    }
    {
        // The end is found however the block is cut, also in the middle of CR LF CR LF.
        const std::string block = HeaderBlockEndingAt(kMaxHeader) + "\r\n\r\n";
        // Cuts from just before the last value byte through each of the four end bytes, so the
        // first piece always lacks part of the end and must ask for more.
        for (std::size_t cut = block.size() - 5; cut < block.size(); ++cut) {
            Wire wire;
            wire.parser.Feed(line + block.substr(0, cut));
            EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
            wire.parser.Feed(block.substr(cut));
            EXPECT_EQ(wire.parser.Next(), TLcRequestStep::Delivery) << cut;
        }
    }
}

TEST(HttpRequestParserTest, MultipartBoundaryBecomesTheBodySeparator)
{
    // Only multipart/form-data gives a separator, matched without regard to case; quotes around
    // the boundary are removed, a lone quote is kept as it stands, and any other type leaves "&".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data; BOUNDARY=\"a b\"", "a b"},
        {"multipart/form-data; boundary=\"", "\""},
        {"multipart/mixed; boundary=abc", "&"},
        {"text/plain; boundary=abc", "&"},
    };
    for (const auto& [type, separator] : cases) {
        Wire wire;
        wire.parser.Feed("POST / HTTP/1.1\r\nContent-Type: " + type + "\r\n\r\n");
        ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
        EXPECT_EQ(wire.request.BodyValues().Separator(), separator) << type;
    }
}

// Counts how often OnHeaderComplete fires.
class HeaderCounter : public TObject {
public:
    void Count() { ++FCount; }
    int FCount = 0;
};

TEST(HttpRequestParserTest, HeaderCompleteFiresOncePerRequestBeforeItsBody)
{
    HeaderCounter counter;
    Wire wire;
    wire.parser.OnHeaderComplete = TEvent<>(&counter, &HeaderCounter::Count);
    wire.parser.Feed("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(counter.FCount, 1);
    // "ab" ends the first body and a second request follows in the same piece; this delivery
    // completes the first request, so the count stays 1 until NextRequest lets the second header
    // be read.
    wire.parser.Feed("abGET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(counter.FCount, 1);
    wire.parser.NextRequest();
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    EXPECT_EQ(counter.FCount, 2);
}

// Reset forgets the input and the request, as a disconnect does.
TEST(HttpRequestParserTest, ResetForgetsEverything)
{
    Wire wire;
    wire.parser.Feed("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    ASSERT_EQ(wire.parser.Next(), TLcRequestStep::Delivery);
    // Reset in the middle of a body, with 2 of its 5 bytes delivered.
    wire.parser.Reset();
    EXPECT_EQ(wire.parser.Buffered(), 0u);
    EXPECT_FALSE(wire.parser.RequestLineRead());
    EXPECT_EQ(wire.parser.Received(), 0);
    EXPECT_EQ(wire.request.FileName(), "");
    EXPECT_EQ(wire.parser.Next(), TLcRequestStep::NeedMore);
}

}  // namespace
