/*
 * Checks TLcHttpValues, which parses name=value text with a separator it detects, or a multipart
 * body once a boundary is set as separator, and composes changed values back into text. Tests set
 * text with SetEncodedText or AddText, then read it through lookups by name or index, which find
 * names without regard to case; multipart faults surface as ELcInfo from the first lookup, with
 * what was parsed before the fault kept. Text past a cache limit goes to a temporary file that
 * Clear, a recomposition or a read-back deletes, and multipart cases run in memory and from file
 * expecting identical results. Dump renders the state for comparison.
 */
#include "lectern/lc/http/lcHttpValues.h"

#include "lectern/lc/base/lcInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// Every name with its values ("name=v1|v2") or upload ("name@file:start:length"), in list
// order and joined by "; ". Upload starts are given as 0-based offsets into the body.
std::string Dump(TLcHttpValues& values)
{
    std::string out;
    for (int i = 0; i < values.NameCount(); ++i) {
        const std::string name = values.NameAt(i);
        if (!out.empty()) {
            out += "; ";
        }
        out += name;
        if (const TUploadFileObject* upload = values.UploadOf(name)) {
            // Start counts from 1 when the text is in memory and from 0 in a temporary file, so 1
            // is taken off only in memory; in the "upload" case the content follows 69 bytes of
            // delimiter and headers and dumps as 69 either way.
            const bool inFile = !values.TempFileName().empty();
            out += "@" + upload->FileName() + ":" + std::to_string(upload->Start() - (inFile ? 0 : 1)) + ":" +
                   std::to_string(upload->Length());
            continue;
        }
        out += "=";
        // A name whose values were all removed prints as "name=" with nothing after it.
        for (int j = 0; j < values.ValueCountOf(name); ++j) {
            if (j > 0) {
                out += "|";
            }
            out += values.ValueOf(name, j);
        }
    }
    return out;
}

// ---- name=value pairs -----------------------------------------------------------------------

TEST(HttpValuesPairs, ParseTable)
{
    // The expected separator is the one detected from the text. The rows show that a segment
    // without "=" ("x", "flag") is dropped, empty segments are skipped, an empty name is kept,
    // only the first "=" splits ("b==2" gives "=2"), blanks around a name are trimmed while the
    // value keeps its trailing ones, and names differing only in case share one entry under the
    // first spelling.
    struct Case {
        const char* text;
        const char* separator;
        const char* dump;
    } cases[] = {
        {"a=1&b=2&a=3", "&", "a=1|3; b=2"},
        {"x=1;y=2", ";", "x=1; y=2"},
        {"x=1&y=2;z", "&", "x=1; y=2;z"},
        {"x", "&", ""},
        {"&&a=1&&", "&", "a=1"},
        {"flag&a=1&=e&b==2", "&", "a=1; =e; b==2"},
        {" \tname =value \r\n;k=", ";", "name=value \r\n; k="},
        {"A=1&a=2", "&", "A=1|2"},
        {"a=%41+b", "&", "a=%41+b"},  // kept as it stands: no decoding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TLcHttpValues values;
        values.SetEncodedText(c.text);
        EXPECT_EQ(Dump(values), c.dump);
        EXPECT_EQ(values.Separator(), c.separator);
    }
}

TEST(HttpValuesPairs, LookupsByNameAndIndex)
{
    TLcHttpValues values;
    values.SetEncodedText("a=1&b=2&a=3");
    EXPECT_EQ(values.NameCount(), 2);
    EXPECT_EQ(values.ValueCountOf("A"), 2);
    EXPECT_EQ(values.ValueOf("a", 1), "3");
    EXPECT_EQ(values.ValueOf("a", 2), "");
    EXPECT_EQ(values.ValueOf("missing", 0), "");
    EXPECT_EQ(values.ValueCountOf("missing"), 0);
    EXPECT_EQ(values.ValueAt(0), "3");  // the last value
    // Index 2 is past the two names.
    EXPECT_EQ(values.NameAt(2), "");
    EXPECT_EQ(values.ValueAt(2), "");
}

TEST(HttpValuesPairs, NegativeIndexesAreRejected)
{
    TLcHttpValues values;
    values.SetEncodedText("a=1&b=2");
    EXPECT_EQ(values.NameAt(-1), "");
    EXPECT_EQ(values.ValueAt(-1), "");
    EXPECT_EQ(values.ValueOf("a", -1), "");
    values.SetNameAt(-1, "x");
    values.SetValueAt(-1, "x");
    // Neither setter changed anything, so the composed text is the original.
    EXPECT_EQ(values.EncodedText(), "a=1&b=2");
    TStringArray array;
    array.Add("only");
    EXPECT_EQ(array.ValueAt(-1), "");
}

TEST(HttpValuesPairs, ChangesAreComposedInListOrder)
{
    TLcHttpValues values;
    values.SetEncodedText("a=1;b=2;a=3;c=x");
    values.SetValueAt(1, "two words");  // no encoding
    // Renames c, the third name, so lookups under "c" no longer find it while "c2" does.
    values.SetNameAt(2, "C2");
    // Index 0 is the name a, not the first pair; its last value 3 goes, and composing lists each
    // name once where it first appeared, so no trace of a=3 is left.
    values.SetValueAt(0, "");  // removes a's last value
    EXPECT_EQ(values.EncodedText(), "a=1;b=two words;C2=x");
    values.SetValueAt(0, "");  // a's array is left empty: the name holds nothing
    EXPECT_EQ(values.ValueCountOf("a"), 0);
    // The emptied name stays in the list and so still composes as "a=".
    EXPECT_EQ(values.EncodedText(), "a=;b=two words;C2=x");
    values.SetValueAt(0, "new");
    // Switching to "&" recomposes the same pairs with the new separator.
    values.SetSeparator("&");
    EXPECT_EQ(values.EncodedText(), "a=new&b=two words&C2=x");
    EXPECT_EQ(values.ValueOf("c2", 0), "x");
    EXPECT_EQ(values.ValueCountOf("c"), 0);
}

TEST(HttpValuesPairs, ComposeThenParseGivesTheSameValues)
{
    const char* texts[] = {"a=1&b=2&a=3", "k=v;k=w;m=", "x= spaced value &y==z", "only=one"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TLcHttpValues values;
        values.SetEncodedText(text);
        // An edit before composing, so the round trip covers changed values and not only parsed
        // ones.
        values.SetValueAt(0, "changed");
        const std::string before = Dump(values);
        const std::string composed = values.EncodedText();
        TLcHttpValues again;
        again.SetEncodedText(composed);
        EXPECT_EQ(Dump(again), before);
        EXPECT_EQ(again.Separator(), values.Separator());
    }
}

TEST(HttpValuesPairs, AddedTextIsParsedWithoutRepeatingEarlierValues)
{
    TLcHttpValues values;
    values.SetEncodedText("a=1");
    EXPECT_EQ(values.ValueCountOf("a"), 1);
    // The appended text carries its own separator, so b becomes a second name while a keeps its
    // single value.
    values.AddText("&b=2");
    EXPECT_EQ(Dump(values), "a=1; b=2");
    values.SetValueAt(1, "3");
    values.AddText("&c=4");  // composes the change first
    EXPECT_EQ(Dump(values), "a=1; b=3; c=4");
}

// ---- temporary file ---------------------------------------------------------------------------

TEST(HttpValuesFile, LargeTextMovesToATemporaryFileThatClearDeletes)
{
    TLcHttpValues values;
    // 4 bytes of "big=", 19990 of x and 6 of "&s=end" make 20000, enough to spill; the 15999-byte
    // text below stays in memory.
    std::string text = "big=" + std::string(20000 - 4 - 6, 'x') + "&s=end";
    ASSERT_EQ(text.size(), 20000u);
    values.SetEncodedText(text);
    const std::string file = values.TempFileName();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(FileIsOpenable(file));
    EXPECT_EQ(values.EncodedText(), text);
    // Clear drops the text and deletes the file, which FileIsOpenable then no longer finds.
    values.Clear();
    EXPECT_TRUE(values.TempFileName().empty());
    EXPECT_FALSE(FileIsOpenable(file));

    // Below the limit the text stays in memory; a negative limit never spills.
    values.SetEncodedText(std::string(15999, 'y'));
    EXPECT_TRUE(values.TempFileName().empty());
    // With -1 even the 20000-byte text stays in memory.
    values.SetCacheLimit(-1);
    values.SetEncodedText(text);
    EXPECT_TRUE(values.TempFileName().empty());
    // A limit of 10 sends this 11-byte text to a file.
    values.SetCacheLimit(10);
    values.SetEncodedText("a=1&b=2&c=3");
    EXPECT_FALSE(values.TempFileName().empty());
    // Pairs are read back into memory to be parsed, and the file goes.
    const std::string small = values.TempFileName();
    EXPECT_EQ(Dump(values), "a=1; b=2; c=3");
    EXPECT_TRUE(values.TempFileName().empty());
    EXPECT_FALSE(FileIsOpenable(small));
}

// ---- multipart ------------------------------------------------------------------------------

std::string Part(const std::string& boundary, const std::string& disposition, const std::string& content,
                 const std::string& headers = "")
{
    // One part: delimiter line, disposition, optional extra header lines each ending in CR LF, the
    // blank line, the content and the CR LF that comes before the following delimiter.
    return "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n" + headers + "\r\n" + content + "\r\n";
}

// A one-part body with boundary "bnd" whose first line is line.
std::string FirstLine(const std::string& line) { return "--bnd\r\n" + line + "\r\n\r\nv\r\n--bnd--\r\n"; }

// dump is expected even where error is set, since pairs parsed before the fault stay.
struct MultipartCase {
    const char* title;
    std::string boundary;
    std::string body;
    std::string dump;
    std::string error;  // the message of the ELcInfo raised, or empty
};

std::vector<MultipartCase> MultipartCases()
{
    const std::string d = "bnd";
    const std::string w = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
    const std::string q = "'()+_,-./:=? x";  // every character a boundary may hold
    const std::string end = "--bnd--\r\n";
    std::vector<MultipartCase> c;
    c.push_back({"one field", d, Part(d, "form-data; name=\"f\"", "abc") + end, "f=abc", ""});
    // 69 is the 0-based offset of "abc": 7 bytes of "--bnd\r\n", 21 of "Content-Disposition: ", 37
    // of the disposition and two CR LF pairs.
    c.push_back({"upload", d, Part(d, "form-data; name=\"f\"; filename=\"a.txt\"", "abc") + end,
                 "f@a.txt:69:3", ""});
    c.push_back({"extra header line", d,
                 Part(d, "form-data; name=\"f\"", "abc", "Content-Type: text/plain\r\n") + end, "f=abc", ""});
    c.push_back({"fields, a repeated name and a file", w,
                 "preamble\r\n" + Part(w, "form-data; name=\"a\"", "1") + Part(w, "form-data; name=\"b\"", "") +
                     Part(w, "form-data; name=\"A\"", "line1\r\nline2") +
                     Part(w, "form-data; name=\"up\"; filename=\"x.bin\"", std::string("\0\1\2", 3),
                          "Content-Type: application/octet-stream\r\n") +
                     "--" + w + "--\r\n",
                 "a=1|line1\r\nline2; b=; up@x.bin:428:3", ""});
    c.push_back({"boundary text inside content", d, Part(d, "form-data; name=\"f\"", "x--bndy\r\n-bnd") + end,
                 "f=x--bndy\r\n-bnd", ""});
    c.push_back({"punctuation boundary", q, Part(q, "form-data; name=\"f\"", "v") + "--" + q + "--\r\n", "f=v", ""});
    c.push_back({"names and blanks", d,
                 Part(d, " form-data ;name = \"n m\" ;  FILENAME=\"\"", "v") +
                     Part(d, "FORM-DATA; NAME=\"f\"; filename=\"b c\"  ", "w") + end,
                 "n m=v; f@b c:143:1", ""});
    // Two uploads under one name: the second file's name, position and length replace the first.
    c.push_back({"later upload replaces the earlier", d,
                 Part(d, "form-data; name=\"f\"; filename=\"1\"", "aa") +
                     Part(d, "form-data; name=\"f\"; filename=\"2\"", "bbb") + end,
                 "f@2:134:3", ""});
    c.push_back({"parts that hold nothing", d,
                 "--bnd\r\nContent-Disposition: form-data; name=\"a\"\r\n--bnd\r\n"
                 "Content-Disposition: form-data; name=\"b\"\r\nX: y\r\n" +
                     Part(d, "form-data; name=\"c\"", "") + end,
                 "c=", ""});
    // A body ending without the final delimiter, or without the CR LF after it, still gives its
    // field.
    c.push_back({"no final boundary", d, Part(d, "form-data; name=\"f\"", "abc") + "--bnd", "f=abc", ""});
    c.push_back({"final boundary without CR LF", d, Part(d, "form-data; name=\"f\"", "abc") + "--bnd--", "f=abc", ""});
    // Text with no delimiter yields no names and no error.
    c.push_back({"no boundary at all", d, "a=1&b=2", "", ""});
    c.push_back({"boundary at the very start", d, "bnd\r\n", "", ""});
    // Content cut off before any delimiter is an error, and nothing is kept.
    c.push_back({"cut off inside the content", d, "--bnd\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nabc",
                 "", "Delimiter missing after Multipart data."});
    // The second part's content is not followed by CR LF and a delimiter, so it fails while the
    // first part, already parsed, stays.
    c.push_back({"content ends with LF only", d,
                 Part(d, "form-data; name=\"a\"", "1") + "--bnd\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n"
                                                         "abc\n--bnd--\r\n",
                 "a=1", "Delimiter missing after Multipart data."});
    c.push_back({"LF line ends", d, "--bnd\nContent-Disposition: form-data; name=\"f\"\n\nabc\n--bnd--\n", "",
                 "Missing <CRLF> after Delimiter in Multipart text"});
    c.push_back({"disposition line without CR LF", d, "--bnd\r\nContent-Disposition: form-data; name=\"f\"", "",
                 "Missing <CRLF> in Multipart text"});
    c.push_back({"header line without CR LF", d, "--bnd\r\nContent-Disposition: form-data; name=\"f\"\r\nX: y",
                 "", "Missing <CRLF> after content disposition param."});
    c.push_back({"second header line without CR LF", d,
                 "--bnd\r\nContent-Disposition: form-data; name=\"f\"\r\nX: y\r\nZ", "",
                 "Missing <CRLF> after content header."});
    c.push_back({"empty first line", d, "--bnd\r\n\r\n\r\nabc\r\n--bnd--\r\n", "",
                 "Missing field name in Multipart text."});
    c.push_back({"boundary not preceded by dashes", d, "xx" + Part(d, "form-data; name=\"a\"", "1").substr(2) + end, "",
                 "Missing \"--\" at the beginning of a new Multipart data"});
    c.push_back({"attachment", d, Part(d, "attachment; name=\"f\"", "abc") + end, "",
                 "Invalid disposition type \" attachment\", expecting \"FORM-DATA\" in Multipart text"});
    // Names are compared without regard to case, so "F" repeats "f": a field and an upload may not
    // share a name in either order, and the first one stays.
    c.push_back({"field then file under one name", d,
                 Part(d, "form-data; name=\"f\"", "abc") + Part(d, "form-data; name=\"F\"; filename=\"a\"", "x") +
                     end,
                 "f=abc", "Duplicate value for \"F\" in Multipart text"});
    c.push_back({"file then field under one name", d,
                 Part(d, "form-data; name=\"f\"; filename=\"a\"", "x") + Part(d, "form-data; name=\"f\"", "abc") +
                     end,
                 "f@a:65:1", "Duplicate value for \"f\" in Multipart text"});
    c.push_back({"no colon", d, FirstLine("Content-Disposition form-data; name=\"f\""), "",
                 "Missing \":\" (after \"Content-disposition\"?) in Multipart text"});
    c.push_back({"other header first", d, FirstLine("Content-Type: text/plain"), "",
                 "Missing \"Content-disposition\" in Multipart data"});
    c.push_back({"no semicolon", d, Part(d, "form-data name=\"f\"", "v") + end, "",
                 "Missing \";\" (after \"form-data\"?) in Multipart text."});
    c.push_back({"no equals", d, Part(d, "form-data; name", "v") + end, "",
                 "Missing \"=\" (after \"name\"?) in Multipart text."});
    c.push_back({"not name", d, Part(d, "form-data; title=\"f\"", "v") + end, "",
                 "Invalid disposition param \" title\", expecting \"NAME\" in Multipart text"});
    c.push_back({"unquoted name", d, Part(d, "form-data; name=f", "v") + end, "",
                 "Parameter names have to be in quotes. Missing opening <\"> in Multipart text"});
    c.push_back({"unclosed name", d, Part(d, "form-data; name=\"f", "v") + end, "",
                 "Parameter names have to be in quotes. Missing closing <\"> in Multipart text"});
    c.push_back({"data after the name", d, Part(d, "form-data; name=\"f\" junk", "v") + end, "",
                 "Error. Data after content disposition param: \"junk\"."});
    c.push_back({"filename without equals", d, Part(d, "form-data; name=\"f\"; filename", "v") + end, "",
                 "Missing \"=\" (after \"filename\"?) in Multipart text."});
    c.push_back({"not filename", d, Part(d, "form-data; name=\"f\"; size=\"3\"", "v") + end, "",
                 "Invalid disposition param \" size\", expecting \"FILENAME\" in Multipart text"});
    c.push_back({"data after the file name", d, Part(d, "form-data; name=\"f\"; filename=\"a\"; x", "v") + end,
                 "", "Error. Data after content disposition param: \"; x\"."});
    return c;
}

// Parses the body with the boundary, either in memory or from a temporary file.
void ParseBody(TLcHttpValues& values, const MultipartCase& c, bool inFile)
{
    // Limit 1 forces the body into a temporary file and -1 keeps it in memory; the boundary is set
    // as separator before AddText. A failing ASSERT here returns only from this helper, so the
    // caller goes on checking.
    values.SetCacheLimit(inFile ? 1 : -1);
    values.SetSeparator(c.boundary);
    values.AddText(c.body);
    ASSERT_EQ(values.TempFileName().empty(), !inFile);
}

TEST(HttpValuesMultipart, MemoryAndFileReadersGiveTheSameResult)
{
    // Upload position and length are int64_t, so positions beyond the int32_t range fit.
    static_assert(std::is_same_v<decltype(TUploadFileObject("", 0, 0).Start()), int64_t>);
    static_assert(std::is_same_v<decltype(TUploadFileObject("", 0, 0).Length()), int64_t>);
    for (const MultipartCase& c : MultipartCases()) {
        for (const bool inFile : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (inFile ? " (file)" : " (memory)"));
            TLcHttpValues values;
            ParseBody(values, c, inFile);
            std::string error;
            try {
                // The first lookup after AddText is where the body is parsed and where a fault is
                // raised.
                values.NameCount();
            } catch (const ELcInfo& e) {
                error = e.Message();
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(Dump(values), c.dump);  // what was parsed before a fault stays
        }
    }
}

TEST(HttpValuesMultipart, UploadPositionsLocateTheContentInEitherMedium)
{
    const std::string body = Part("BND", "form-data; name=\"a\"", "1") +
                             Part("BND", "form-data; name=\"f\"; filename=\"a.txt\"", "file\r\ncontent") + "--BND--\r\n";
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "file" : "memory");
        TLcHttpValues values;
        ParseBody(values, {"", "BND", body, "", ""}, inFile);
        // The upload's name also holds its file name as an ordinary value.
        EXPECT_EQ(values.ValueOf("f", 0), "a.txt");
        EXPECT_EQ(values.ValueCountOf("f"), 1);
        const TUploadFileObject* upload = values.UploadOf("F");
        ASSERT_NE(upload, nullptr);
        // Start counts from 1 in memory, so the substring begins at Start - 1; in the file it is
        // used as the offset as it stands.
        const std::string content =
            inFile ? ReadFileRange(values.TempFileName(), 0, upload->Length(), upload->Start())
                   : values.EncodedText().substr(static_cast<size_t>(upload->Start() - 1),
                                                 static_cast<size_t>(upload->Length()));
        EXPECT_EQ(content, "file\r\ncontent");
    }
}

TEST(HttpValuesMultipart, ComposeThenParseGivesTheSameValues)
{
    const std::string boundary = "xYz-42";
    const std::string body = Part(boundary, "form-data; name=\"a\"", "1") +
                             Part(boundary, "form-data; name=\"b\"", "two\r\nlines") +
                             Part(boundary, "form-data; name=\"a\"", "3") +
                             Part(boundary, "form-data; name=\"up\"; filename=\"u.txt\"", "data") + "--" + boundary +
                             "--\r\n";
    TLcHttpValues values;
    ParseBody(values, {"", boundary, body, "", ""}, false);
    // Index 1 is b.
    values.SetValueAt(1, "changed");
    const std::string composed = values.EncodedText();
    TLcHttpValues again;
    again.SetSeparator(boundary);
    again.AddText(composed);
    // The upload comes back as a value holding its file name.
    EXPECT_EQ(Dump(again), "a=1|3; b=changed; up=u.txt");

    // Pairs switched to a boundary compose as a multipart body.
    TLcHttpValues pairs;
    pairs.SetEncodedText("k=v&k=w&e=");
    // Switching to a boundary makes EncodedText compose a multipart body from the pairs; the empty
    // value of e survives the round trip.
    pairs.SetSeparator("BND");
    const std::string multipart = pairs.EncodedText();
    EXPECT_EQ(multipart.substr(0, 5), "--BND");
    TLcHttpValues back;
    back.SetSeparator("BND");
    back.AddText(multipart);
    EXPECT_EQ(Dump(back), "k=v|w; e=");
}

TEST(HttpValuesMultipart, ChangesToABodyInATemporaryFileAreNotLost)
{
    const std::string body = Part("BND", "form-data; name=\"a\"", "1") + Part("BND", "form-data; name=\"b\"", "2") +
                             "--BND--\r\n";
    TLcHttpValues values;
    ParseBody(values, {"", "BND", body, "", ""}, true);
    const std::string file = values.TempFileName();
    values.SetValueAt(0, "changed");
    // Composing after an edit carries the edit and deletes the temporary file.
    const std::string composed = values.EncodedText();
    EXPECT_NE(composed.find("\r\n\r\nchanged\r\n"), std::string::npos) << composed;
    EXPECT_TRUE(values.TempFileName().empty());
    EXPECT_FALSE(FileIsOpenable(file));

    // An edit followed by more text keeps the edit as well.
    TLcHttpValues more;
    ParseBody(more, {"", "BND", Part("BND", "form-data; name=\"a\"", "1") + "--BND--\r\n", "", ""}, true);
    EXPECT_EQ(Dump(more), "a=1");
    more.SetValueAt(0, "edited");
    // After more text the body is in a temporary file, yet the edit is kept.
    more.AddText("epilogue");
    EXPECT_FALSE(more.TempFileName().empty());
    EXPECT_EQ(Dump(more), "a=edited");
}

TEST(HttpValuesMultipart, SettingEncodedTextForgetsTheBoundary)
{
    TLcHttpValues values;
    values.SetSeparator("D");
    // The second boundary replaces the first, and SetEncodedText then drops it for the separator
    // detected in the text.
    values.SetSeparator("DD");
    values.SetEncodedText("x=1;y=2");
    EXPECT_EQ(values.Separator(), ";");
    EXPECT_EQ(Dump(values), "x=1; y=2");
}

}  // namespace
