/*
 * Tests the XML-RPC writer and reader of the value library as a pair. Most cases write a value,
 * compare the text byte for byte with a fixed document, then read that document back and compare
 * the result with what the test kit's AsAfterXmlRpc makes of the value. The helpers in the
 * anonymous namespace wrap the two directions: Xml writes through to_XMLRPC into a builder, Read
 * parses with ObjectFromXMLrpc and demands that all text was consumed, and ReadHolder reads
 * through a TLcValue so whole method responses are accepted too. Further tests pin exact error
 * messages for corrupt input, the refusal of characters XML 1.0 forbids, nesting limits,
 * linear-time entity handling and random round trips.
 */
#include "lectern/lc/values/lcXmlRpc.h"

#include "classlib/DateUtils.h"
#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/base/lcInfo.h"
#include "lectern/lc/base/tests/ExpectError.h"
#include "lectern/lc/values/tests/RandomValues.h"
#include "lectern/lc/values/tests/ValueTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes any value in XML-RPC form into a fresh TLcHugeString and answers its text, so tests
// compare whole documents and anything the writer throws reaches the test's ExpectError.
std::string Xml(TLcValueObject& value)
{
    TLcHugeString builder;
    value.to_XMLRPC(builder);
    return builder.GetText();
}

// at is the read position that ObjectFromXMLrpc advances. Requiring it to end at the text's size
// makes every read also prove that the reader consumed the whole document. For a nil value the
// answer is null.
Obj Read(const std::string& text)
{
    size_t at = 0;
    Obj value = ObjectFromXMLrpc(text, at);
    EXPECT_EQ(at, text.size()) << text;
    return value;
}

// Reads text into a holder (which also reads whole method responses) and answers its content.
Obj ReadHolder(const std::string& text)
{
    TLcValue holder;
    size_t at = 0;
    holder.from_XMLrpc(text, at);
    EXPECT_EQ(at, text.size()) << text;
    // Answers the holder's content as an Obj; it is null for a nil value or an empty response,
    // which the tests of empty params rely on.
    return holder.SetObject(TLcStoreArg::Forget());
}

// dynamic_cast of a null pointer also yields null, so a nil value reports "(not simple)" just as a
// container does.
std::string StringOf(const Obj& value)
{
    auto* simple = dynamic_cast<TLcSimpleValue*>(value.get());
    return simple != nullptr ? simple->GetString() : "(not simple)";
}

}  // namespace

TEST(LcXmlRpc, SimpleValuesWriteStandardElementsAndReadBack)
{
    // 2024-02-29 is a leap day, so TryEncodeDate must succeed. date is that day's midnight, and
    // fractions added to it are parts of a day.
    TDateTime date = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, date));
    std::vector<std::pair<Obj, std::string>> cases;
    // Each case pairs a value with the exact document the writer must produce. Here the three
    // markup characters are escaped as entities.
    cases.emplace_back(Str("a<b&c>d"), "<value><string>a&lt;b&amp;c&gt;d</string></value>");
    // CR is written as the reference &#13; while LF stays literal, so an XML parser's line-end
    // normalisation cannot merge the pair into one LF.
    cases.emplace_back(Str("cr\r\nlf"), "<value><string>cr&#13;\nlf</string></value>");
    // Text, wide string and variable name values are all written as <string> in UTF-8. The
    // variable name's single high byte comes out as a two-byte sequence, so its text is converted,
    // not copied.
    cases.emplace_back(Make<TLcTextValue>([](auto& v) { v.SetString("\xC3\xA9"); }),
                       "<value><string>\xC3\xA9</string></value>");
    cases.emplace_back(Make<TLcWideStringValue>([](auto& v) { v.SetWideString(u"\u20AC"); }),
                       "<value><string>\xE2\x82\xAC</string></value>");
    cases.emplace_back(Make<TLcVariableName>([](auto& v) { v.SetVarName("\xE9"); }),
                       "<value><string>\xC3\xA9</string></value>");
    cases.emplace_back(Make<TLcBooleanValue>([](auto& v) { v.SetBoolean(true); }),
                       "<value><boolean>1</boolean></value>");
    // A default-constructed boolean writes 0.
    cases.emplace_back(Make<TLcBooleanValue>([](auto&) {}), "<value><boolean>0</boolean></value>");
    // Every integer kind shares the i4 tag, even for values beyond 32 bits such as 4294967295 and
    // -4294967296; the type test below shows that they read back as vt_LargeInt.
    cases.emplace_back(Int(-7), "<value><i4>-7</i4></value>");
    cases.emplace_back(Make<TLcCardinalValue>([](auto& v) { v.SetCardinal(4294967295u); }),
                       "<value><i4>4294967295</i4></value>");
    cases.emplace_back(Make<TLcLargeIntValue>([](auto& v) { v.SetLargeInt(-4294967296); }),
                       "<value><i4>-4294967296</i4></value>");
    // A default float writes 0. The sum 0.1 + 0.2 is written with 17 significant digits,
    // 0.30000000000000004, so it reads back as the identical double.
    cases.emplace_back(Make<TLcFloatValue>([](auto&) {}), "<value><double>0</double></value>");
    cases.emplace_back(Make<TLcFloatValue>([](auto& v) { v.SetFloat(0.1 + 0.2); }),
                       "<value><double>0.30000000000000004</double></value>");
    // Currency 15000 is written as the double 1.5, a scale of 10000. It reads back as a float,
    // which is one reason the comparison uses AsAfterXmlRpc.
    cases.emplace_back(Make<TLcCurrencyValue>([](auto& v) { v.SetCurrency(15000); }),
                       "<value><double>1.5</double></value>");
    // date + 0.75 is three quarters of a day after midnight, 18:00:00. It is written in the
    // compact ISO 8601 form, with no separators in the date.
    cases.emplace_back(Make<TLcDateTimeValue>([&](auto& v) { v.SetDateTime(date + 0.75); }),
                       "<value><dateTime.iso8601>20240229T18:00:00</dateTime.iso8601></value>");
    // The stream's three bytes come out base64-encoded. An empty stream still writes its opening
    // and closing tags.
    cases.emplace_back(Make<TLcByteStream>([](auto& v) { v.GetByteStream()->WriteBuffer("xyz", 3); }),
                       "<value><base64>eHl6</base64></value>");
    cases.emplace_back(Make<TLcByteStream>([](auto&) {}), "<value><base64></base64></value>");
    // For each case the written text must match exactly; the text read back is then compared with
    // the converted form, because some kinds change type on the way.
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Xml(*value), text);
        Obj back = Read(text);
        Obj expected = AsAfterXmlRpc(value.get());
        ExpectSame(expected.get(), back.get(), text);
    }
    // An empty holder writes <nil/>. Reading nil answers null, the tag matches regardless of case,
    // and a blank before the slash is allowed.
    TLcValue empty;
    EXPECT_EQ(Xml(empty), "<value><nil/></value>");
    EXPECT_EQ(Read("<value><nil/></value>"), nullptr);
    EXPECT_EQ(Read("<value><NIL /></value>"), nullptr);
}

TEST(LcXmlRpc, ReaderTakesShortFormsAliasesAndMarkup)
{
    // Each text must read as a string with the given content. Untagged content is a string and
    // keeps its blanks, tags match regardless of case, and comments and the XML declaration are
    // skipped. &QUOT; and &Lt; resolve regardless of case, numeric references become UTF-8, and an
    // unknown entity such as &copy; or an ampersand followed by a blank stays literal.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"<value>plain text</value>", "plain text"},
        {"<value>  padded </value>", "  padded "},
        {"<value></value>", ""},
        {"<VALUE><String>x</STRING></value>", "x"},
        {"<value><!-- note --><string>y</string></value>", "y"},
        {"<?xml version='1.0'?>\n<value><string>z</string></value>", "z"},
        {"<value><string>&#65;&QUOT;&copy;&amp;&Lt;</string></value>", "A\"&copy;&<"},
        {"<value><string>&#233;&#x20AC;</string></value>", "\xC3\xA9\xE2\x82\xAC"},
        {"<value><string>a & b</string></value>", "a & b"},
        // Character references: &#0; is the zero byte; one that is not well formed, or names no
        // character, is literal text.
        {"<value><string>a&#0;b&#x0;</string></value>", std::string("a\0b\0", 4)},
        {"<value><string>&#65</string></value>", "&#65"},
        {"<value><string>R&#D</string></value>", "R&#D"},
        {"<value><string>&#65;&#66 &#;&#x;</string></value>", "A&#66 &#;&#x;"},
        {"<value><string>&#12 x</string></value>", "&#12 x"},
        {"<value><string>&#xD800;&#1114112;&#x110000;</string></value>", "&#xD800;&#1114112;&#x110000;"},
    };
    for (const auto& [text, value] : strings) {
        Obj back = Read(text);
        // The ASSERT stops at the first text that reads as null, since StringOf would otherwise
        // hide why it failed.
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(back->GetType(), vt_String) << text;
        EXPECT_EQ(StringOf(back), value) << text;
    }
    // Alternative tag spellings map to the same type: i4 and int both give vt_LargeInt, and blanks
    // around the number are allowed. A struct may omit its <member> tags and an array its <data>.
    // A struct whose first name is faultString becomes an exception, so the first name decides the
    // struct's kind.
    const std::vector<std::pair<std::string, TLcValueType>> types = {
        {"<value><i4>7</i4></value>", vt_LargeInt},
        {"<value><int> 7 </int></value>", vt_LargeInt},
        {"<value><dateTime>20240229T18:00:00</dateTime></value>", vt_DateTime},
        {"<value><timestamp>20240229T18:00:00</timestamp></value>", vt_DateTime},
        {"<value><binary>eHl6</binary></value>", vt_ByteStream},
        {"<value><base64Binary>eHl6</base64Binary></value>", vt_ByteStream},
        {"<value><struct><name>a</name><value><i4>1</i4></value></struct></value>", vt_Record},
        {"<struct><member><name>faultString</name><value>x</value></member></struct>", vt_Exception},
        {"<value><array><value>1</value></array></value>", vt_Array},
    };
    for (const auto& [text, type] : types) {
        Obj back = Read(text);
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(back->GetType(), type) << text;
    }
    // An Integer reads an i4 as 7 and writes it back the same way.
    TLcIntegerValue seven;
    size_t at = 0;
    // Reading into a concrete TLcIntegerValue, not through ObjectFromXMLrpc, keeps the value's own
    // type, so it does not become a large int.
    seven.from_XMLrpc("<value><i4>7</i4></value>", at);
    EXPECT_EQ(seven.GetInteger(), 7);
    EXPECT_EQ(Xml(seven), "<value><i4>7</i4></value>");

    // Bare name and value pairs make a record.
    Obj record = Read("<name>a</name><value><i4>1</i4></value><name>b</name><value>x</value>");
    ASSERT_NE(record, nullptr);
    // StringForm lists fields as name=value, joined by "; " inside parentheses.
    EXPECT_EQ(dynamic_cast<TLcRecord&>(*record).StringForm(), "(a=1; b=x)");
}

TEST(LcXmlRpc, FaultsCarryCodeAndMessage)
{
    // An exception text of the form "#code:message" is split into faultCode and faultString. For
    // example, "#12" gives code 12 and an empty message, so it reads back as "#12:". "#0:zero"
    // writes code 0, and code 0 reads back as the bare message "zero". "#x1:Oops" has no digit
    // after "#", so the code is 0 and the whole text, "#" included, is the message.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // text, code written, text read back
        {"#12:Oops", "12", "#12:Oops"},
        {"Oops", "0", "Oops"},
        {"#12", "12", "#12:"},
        {"#-3:a:b", "-3", "#-3:a:b"},
        {"#x1:Oops", "0", "#x1:Oops"},
        {"#+:sign only", "0", "#+:sign only"},   // a code needs a digit
        {"#0:zero", "0", "zero"},
        {"#", "0", "#"},
    };
    for (const auto& [text, code, back] : cases) {
        TLcExceptionValue fault;
        fault.SetException(text);
        const std::string xml = Xml(fault);
        // Only the faultCode member is checked here, including its <int> tag; the complete
        // document is checked after the loop.
        EXPECT_NE(xml.find("<name>faultCode</name><value><int>" + code + "</int>"), std::string::npos) << xml;
        Obj read = Read(xml);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(dynamic_cast<TLcExceptionValue&>(*read).GetException(), back) << text;
    }
    TLcExceptionValue oops;
    oops.SetException("#12:Oops");
    // A fault is a struct of faultCode and then faultString, with members separated by CRLF.
    EXPECT_EQ(Xml(oops),
              "<value><struct>\r\n<member><name>faultCode</name><value><int>12</int></value></member>\r\n"
              "<member><name>faultString</name><value><string>Oops</string></value></member>\r\n</struct></value>");
    // A fault in a method response.
    Obj fault = ReadHolder("<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>4</int>"
                           "</value></member><member><name>faultString</name><value><string>Too many</string>"
                           "</value></member></struct></value></fault></methodResponse>");
    ASSERT_NE(fault, nullptr);
    // Code 4 and message "Too many" are joined again as "#4:Too many".
    EXPECT_EQ(dynamic_cast<TLcExceptionValue&>(*fault).GetException(), "#4:Too many");
}

TEST(LcXmlRpc, ContainersByteForByte)
{
    // The record's null member "n" is left out of the written struct, and the name "a<&" is
    // escaped inside its <name>.
    TLcRecord record;
    record.SetObject("a<&", Int(1));
    record.SetObject("n", nullptr);
    auto inner = std::make_unique<TLcArray>();
    // Setting index 1 of an empty array gives it a nil at index 0, which is written as <nil/>
    // before "x".
    inner->SetObject(1, Str("x"));
    record.SetObject("list", std::move(inner));
    const std::string text =
        "<value><struct>\r\n<member><name>a&lt;&amp;</name><value><i4>1</i4></value></member>\r\n"
        "<member><name>list</name><value><array><data>\r\n<value><nil/></value>\r\n"
        "<value><string>x</string></value>\r\n</data></array></value></member>\r\n</struct></value>";
    EXPECT_EQ(Xml(record), text);
    Obj back = Read(text);
    // Compared with AsAfterXmlRpc's form of the record, not with the record itself, so any change
    // the format makes is allowed for.
    Obj expected = AsAfterXmlRpc(&record);
    ExpectSame(expected.get(), back.get(), text);

    // A data set is written as a struct of two members. LC.DATASET.FIELDS is an array with one
    // struct per field, holding Name, Type, and Size and Required only where they are set.
    // LC.DATASET.ROWS is an array with one array per row.
    TLcDataSet set;
    set.SetFieldSize("n", 8);
    set.SetFieldRequired("n", true);
    set.SetObject("n", Str("v"));
    set.SetRow(1);
    // Field k is created after row 1 is selected. In the text the first row holds only "v", while
    // the second holds nil for n and 3 for k.
    set.SetObject("k", Int(3));
    const std::string setText =
        "<value><struct><member><name>LC.DATASET.FIELDS</name>\r\n<value><array><data>\r\n"
        "<value><struct>\r\n<member><name>Name</name><value>n</value></member>\r\n"
        "<member><name>Type</name><value>S</value></member>\r\n"
        "<member><name>Size</name><value><int>8</int></value></member>\r\n"
        "<member><name>Required</name><value><boolean>1</boolean></value></member>\r\n</struct></value>\r\n"
        "<value><struct>\r\n<member><name>Name</name><value>k</value></member>\r\n"
        "<member><name>Type</name><value>I</value></member>\r\n</struct></value>\r\n"
        "</data></array></value></member>\r\n<member><name>LC.DATASET.ROWS</name>\r\n<value><array><data>\r\n"
        "<value><array><data>\r\n<value><string>v</string></value>\r\n</data></array></value>\r\n"
        "<value><array><data>\r\n<value><nil/></value>\r\n<value><i4>3</i4></value>\r\n</data></array></value>\r\n"
        "</data></array></value></member></struct></value>";
    EXPECT_EQ(Xml(set), setText);
    back = Read(setText);
    expected = AsAfterXmlRpc(&set);
    ExpectSame(expected.get(), back.get(), "data set");
}

TEST(LcXmlRpc, FunctionCallsInTheirThreeShapes)
{
    // Four shapes are covered. No PARAMS writes no <params> at all, a PARAMS array writes one
    // <param> per element, an empty PARAMS array writes an empty <params></params>, and named
    // fields write one struct parameter. The function name is escaped like any other text.
    TLcFunctionInfo none;
    none.SetFunctionName("f&g");
    TLcFunctionInfo positional;
    positional.SetFunctionName("sum");
    auto params = std::make_unique<TLcArray>();
    params->SetObject(0, Int(1));
    params->SetObject(1, Str("two"));
    positional.SetObject("PARAMS", std::move(params));
    TLcFunctionInfo emptyList;
    emptyList.SetFunctionName("e");
    emptyList.SetObject("PARAMS", std::make_unique<TLcArray>());
    TLcFunctionInfo named;
    named.SetFunctionName("n");
    named.SetObject("a", Int(1));
    const std::vector<std::pair<TLcFunctionInfo*, std::string>> cases = {
        {&none, "<methodCall><methodName>f&amp;g</methodName></methodCall>"},
        {&positional, "<methodCall><methodName>sum</methodName><params>\r\n<param><value><i4>1</i4></value></param>\r\n"
                      "<param><value><string>two</string></value></param>\r\n</params></methodCall>"},
        {&emptyList, "<methodCall><methodName>e</methodName><params></params></methodCall>"},
        {&named, "<methodCall><methodName>n</methodName><params>\r\n<param><value><struct>\r\n<member><name>a</name>"
                 "<value><i4>1</i4></value></member>\r\n</struct></value></param>\r\n</params></methodCall>"},
    };
    // Each shape must produce its exact text and read back as AsAfterXmlRpc's form of the call.
    for (const auto& [call, text] : cases) {
        EXPECT_EQ(Xml(*call), text);
        Obj back = Read(text);
        Obj expected = AsAfterXmlRpc(call);
        ExpectSame(expected.get(), back.get(), text);
    }
    // One positional record is one struct parameter, as a standard peer writes
    // login({"user": "bob"}); it reads back as the call's named parameters.
    TLcFunctionInfo login;
    login.SetFunctionName("login");
    auto user = std::make_unique<TLcRecord>();
    user->SetObject("user", Str("bob"));
    auto list = std::make_unique<TLcArray>();
    list->SetObject(0, std::move(user));
    login.SetObject("PARAMS", std::move(list));
    const std::string loginText = "<methodCall><methodName>login</methodName><params>\r\n<param><value><struct>\r\n"
                                  "<member><name>user</name><value><string>bob</string></value></member>\r\n"
                                  "</struct></value></param>\r\n</params></methodCall>";
    EXPECT_EQ(Xml(login), loginText);
    Obj loginBack = Read(loginText);
    ASSERT_NE(loginBack, nullptr);
    // The single record parameter comes back as the call's named fields, so StringForm shows
    // (user=bob) with no PARAMS.
    EXPECT_EQ(dynamic_cast<TLcFunctionInfo&>(*loginBack).StringForm(), "(user=bob)");
    // Named values can say PARAMS and such an array: that call is read as the record's fields
    // at once, so it writes the same text again.
    Obj namedParams = Read("<methodCall><methodName>login</methodName><params><param><name>PARAMS</name><value>"
                           "<array><data><value><struct><member><name>user</name><value>bob</value></member></struct>"
                           "</value></data></array></value></param></params></methodCall>");
    ASSERT_NE(namedParams, nullptr);
    // Although this text names its parameter PARAMS, writing the result produces the plain
    // positional text of the login call above.
    EXPECT_EQ(Xml(*namedParams), loginText);

    // Other spellings of the same calls.
    Obj single = Read("<call><methodName> s </methodName><params><param><value>x</value></param></params></call>");
    ASSERT_NE(single, nullptr);
    auto& call = dynamic_cast<TLcFunctionInfo&>(*single);
    // The method name is trimmed ("s", not " s "), <call> is accepted in place of <methodCall>,
    // and an unnamed param lands in PARAMS.
    EXPECT_EQ(call.FunctionName(), "s");
    ASSERT_NE(call.GetArray("PARAMS"), nullptr);
    EXPECT_EQ(call.GetArray("PARAMS")->GetString(0), "x");
    // A self-closing <params/> gives a call with no fields at all.
    Obj bare = Read("<methodCall><methodName>b</methodName><params/></methodCall>");
    EXPECT_EQ(dynamic_cast<TLcFunctionInfo&>(*bare).Count(), 0);
}

TEST(LcXmlRpc, MethodResponses)
{
    // A single unnamed param answers its value directly. The declaration and the newlines between
    // tags are skipped.
    Obj one = ReadHolder("<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><int>5</int></value>\n"
                         "</param>\n</params>\n</methodResponse>\n");
    EXPECT_EQ(StringOf(one), "5");
    // Two unnamed params answer an array in their order.
    Obj two = ReadHolder("<methodResponse><params><param><value>a</value></param><param><value>b</value></param>"
                         "</params></methodResponse>");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(dynamic_cast<TLcArray&>(*two).Count(), 2);
    EXPECT_EQ(dynamic_cast<TLcArray&>(*two).GetString(1), "b");
    // Named params answer a record of those names.
    Obj named = ReadHolder("<methodResponse><params><param><name>a</name><value>1</value></param>"
                           "<param><name>b</name><value>2</value></param></params></methodResponse>");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(dynamic_cast<TLcRecord&>(*named).StringForm(), "(a=1; b=2)");
    // Empty params, self-closed or not, answer null.
    EXPECT_EQ(ReadHolder("<methodResponse><params/></methodResponse>"), nullptr);
    EXPECT_EQ(ReadHolder("<methodResponse><params></params></methodResponse>"), nullptr);
    // A bare <params> outside <methodResponse> is read in the same way.
    Obj bare = ReadHolder("<params><param><value><i4>3</i4></value></param></params>");
    EXPECT_EQ(StringOf(bare), "3");
}

TEST(LcXmlRpc, CorruptTextsFailWithTheFormatsMessages)
{
    // Each text must throw ELcInfo with exactly this message. Missing closing tags are named in
    // upper case, in the order they would have to follow. Unknown type tags, a member without a
    // name, a fault struct with a third name, and each data-set structure error have their own
    // message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<value><string>x</string>", "XML-RPC Error: Closing Tag(s) missing: </VALUE>"},
        {"<value><string>x</value>", "XML-RPC Error: Closing Tag(s) missing: </STRING></VALUE>"},
        {"", "XML-RPC Error: Type identifier expected."},
        {"<value><!-- open <string>x</string></value>", "XML-RPC Error: Tag closing \"-->\" expected, but missing."},
        {"<value><?pi <string>x</string></value>", "XML-RPC Error: Tag closing \"?>\" expected, but missing."},
        {"<value><string>x", "XML-RPC Error: Tag opening \"<\" expected, but missing."},
        {"<value><string", "XML-RPC Error: Tag closing \">\" expected, but missing."},
        {"<value><bogus>1</bogus></value>", "XML-RPC Error: Type identifier expected, <BOGUS> found."},
        {"<struct><member>x</member></struct>",
         "XML-RPC Error: <Struct><Member> Tags followed by plain data (<Name> expected)."},
        {"<value><struct><name>faultCode</name><value>1</value><name>other</name><value>2</value></struct></value>",
         "XML-RPC Error: \"faultCode\" or \"faultString\" expected, but \"other\" found."},
        {"<value><struct><name>faultCode</name><value><array></array></value></struct></value>",
         "XML-RPC Error parsing \"fault\": faultCode value expected, complex object found."},
        {"<value><struct><name>LC.DATASET.ROWS</name><value><array></array></value></struct></value>",
         "XML-RPC Error parsing DataSet: Field definitions missing, tags <member><name>LC.DATASET.ROWS</name> not "
         "found."},
        {"<value><struct><name>LC.DATASET.FIELDS</name><value><array></array></value><name>x</name><value>1</value>"
         "</struct></value>",
         "XML-RPC Error parsing DataSet: \"LC.DATASET.FIELDS\" or \"LC.DATASET.ROWS\" in <name> expected, but \"x\" "
         "found."},
        {"<value><struct><name>LC.DATASET.FIELDS</name><value><array></array></value><name>LC.DATASET.FIELDS</name>"
         "<value><array></array></value></struct></value>",
         "XML-RPC Error parsing DataSet: <member><name>LC.DATASET.FIELDS</name> already parsed, second Fields "
         "definition found."},
        {"<value><struct><name>LC.DATASET.FIELDS</name><value>1</value></struct></value>",
         "XML-RPC Error parsing Dataset: DataSet Fields definitions inside <array> expected, different data type "
         "found."},
        {"<value><struct><name>LC.DATASET.FIELDS</name><value><array><value>1</value></array></value></struct>"
         "</value>",
         "XML-RPC Error parsing Dataset: Field definition inside <struc> expected, different data type found."},
        {"<methodCall><name>x</name></methodCall>", "XML-RPC Error: Tag <METHODNAME> expected, but <NAME> found."},
    };
    for (const auto& [text, message] : cases) {
        // ExpectError checks both the exception type and its exact message.
        ExpectError<ELcInfo>([&] { Read(text); }, message);
    }
    size_t at = 0;
    // A concrete TLcIntegerValue demands an integer tag. An untagged value, a string, or a stray
    // closing tag each fail with their own message.
    TLcIntegerValue number;
    ExpectError<ELcInfo>([&] { number.from_XMLrpc("<value>7</value>", at); },
                         "XML-RPC Error: Tag <> found, but <INT> expected.");
    at = 0;
    ExpectError<ELcInfo>([&] { number.from_XMLrpc("<value><string>7</string></value>", at); },
                         "XML-RPC Error: Tag <STRING> found, while <INT> was expected.");
    at = 0;
    ExpectError<ELcInfo>([&] { number.from_XMLrpc("<value></i4></value>", at); },
                         "XML-RPC Error: Type identifier or </value> expected (</I4> found).");
    // A non-numeric i4 fails in the number conversion, which raises EConvertError, not ELcInfo.
    EXPECT_THROW(Read("<value><i4>seven</i4></value>"), EConvertError);
}

TEST(LcXmlRpc, FailedReadsLeaveContainersEmptyAndInUseIsRefused)
{
    // Each text breaks off or goes wrong after some content has already been read into a fresh
    // container of that kind.
    const std::vector<std::pair<std::string, std::function<Obj()>>> cases = {
        {"<value><struct><member><name>a</name><value><i4>1</i4></value></member><member>", [] { return Obj(new TLcRecord); }},
        {"<value><array><data><value>1</value><value><i4>x</i4></value></data></array></value>", [] { return Obj(new TLcArray); }},
        {"<methodCall><methodName>f</methodName><params><param><value>1</value></param><param>", [] { return Obj(new TLcFunctionInfo); }},
        {"<value><struct><name>LC.DATASET.FIELDS</name><value><array><value><struct><name>Name</name><value>a</value>"
         "<name>Type</name><value>S</value></struct></value></array></value><name>LC.DATASET.ROWS</name><value>1</value>",
         [] { return Obj(new TLcDataSet); }},
    };
    for (const auto& [text, make] : cases) {
        Obj container = make();
        size_t at = 0;
        // After the throw the container must be empty again. Reading the empty container's own
        // text succeeds, whereas a container holding data would refuse it, and writing gives that
        // same text.
        EXPECT_ANY_THROW(container->from_XMLrpc(text, at)) << text;
        const std::string good = Xml(*make());
        at = 0;
        container->from_XMLrpc(good, at);   // empty again: not refused
        EXPECT_EQ(Xml(*container), good) << text;
    }
    // A container that already holds data refuses any read with an "already in use" message;
    // TLcFunctionInfo reports itself as a record.
    size_t at = 0;
    TLcRecord record;
    record.SetObject("a", Int(1));
    ExpectError<ELcInfo>([&] { record.from_XMLrpc("<value><struct></struct></value>", at); },
                         "Can not merge Record data. TLcRecord object is already in use.");
    TLcArray array;
    array.SetObject(0, Int(1));
    ExpectError<ELcInfo>([&] { array.from_XMLrpc("<value><array></array></value>", at); },
                         "Can not merge Array data. TLcArray object is already in use.");
    TLcFunctionInfo call;
    call.SetObject("a", Int(1));
    ExpectError<ELcInfo>([&] { call.from_XMLrpc("<methodCall></methodCall>", at); },
                         "Can not merge Record data. TLcRecord object is already in use.");
    TLcValue holder;
    holder.SetObject(Int(1));
    ExpectError<ELcInfo>([&] { holder.from_XMLrpc("<value>1</value>", at); },
                         "Can not merge data. TLcValue object is already in use.");
}

TEST(LcXmlRpc, WriterRefusesNamesThatCanNotBeReadBack)
{
    // Names that the reader would trim, such as those with a leading blank, a trailing tab or a
    // trailing newline, are refused when written, since they could not read back as the same name.
    TLcRecord record;
    record.SetObject(" padded", Int(1));
    ExpectError<ELcInfo>([&] { Xml(record); }, "Field name \" padded\" can not be read back.");
    TLcFunctionInfo call;
    call.SetFunctionName("f\t");
    ExpectError<ELcInfo>([&] { Xml(call); }, "Function name \"f\t\" can not be read back.");
    TLcDataSet set;
    set.SetFieldType("x\n", ft_String);
    ExpectError<ELcInfo>([&] { Xml(set); }, "Field name \"x\n\" can not be read back.");
}

// XML 1.0 allows no character below U+0020 but tab, LF and CR, not even as a reference: a peer
// refuses a document that holds one. The writer refuses such a text in every place it writes
// text, naming the character; the reader takes them as it did.
TEST(LcXmlRpc, WriterRefusesCharactersXmlForbidsAndTheReaderStillTakesThem)
{
    // Covers each place the writer writes text: the simple text values, an exception message, a
    // record field name, a function name, a data set field name, and a string after an earlier
    // element in an array.
    const std::vector<std::pair<const char*, std::function<Obj(const std::string&)>>> places = {
        {"String", [](const std::string& t) { return Str(t); }},
        {"Text", [](const std::string& t) { return Make<TLcTextValue>([&](auto& v) { v.SetString(t); }); }},
        {"WideString",
         [](const std::string& t) {
             return Make<TLcWideStringValue>([&](auto& v) { v.SetWideString(std::u16string(t.begin(), t.end())); });
         }},
        {"Variable", [](const std::string& t) { return Make<TLcVariableName>([&](auto& v) { v.SetVarName(t); }); }},
        {"Exception", [](const std::string& t) { return Make<TLcExceptionValue>([&](auto& v) { v.SetException("#4:" + t); }); }},
        {"field name",
         [](const std::string& t) {
             auto record = std::make_unique<TLcRecord>();
             record->SetObject(t, Int(1));
             return Obj(std::move(record));
         }},
        {"function name",
         [](const std::string& t) {
             auto call = std::make_unique<TLcFunctionInfo>();
             call->SetFunctionName(t);
             return Obj(std::move(call));
         }},
        {"data set field name",
         [](const std::string& t) {
             auto set = std::make_unique<TLcDataSet>();
             set->SetFieldType(t, ft_String);
             return Obj(std::move(set));
         }},
        {"element of an array",
         [](const std::string& t) {
             auto array = std::make_unique<TLcArray>();
             array->AppendItem(Int(1));
             array->AppendItem(Str(t));
             return Obj(std::move(array));
         }},
    };
    // Covers the 29 characters below U+0020 other than tab, LF and CR, which are 32 codes minus
    // those three.
    for (int c = 0; c < 0x20; ++c) {
        if (c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        char code[8];
        // The code is formatted as four upper-case hex digits; for example, 1 gives "0001".
        std::snprintf(code, sizeof code, "%04X", unsigned(c));
        const std::string message = std::string("XML-RPC Error: Character U+") + code +
                                    " can not be written: XML allows no character below U+0020 but tab, LF and CR.";
        // The refused character sits between "a" and "b".
        const std::string text = std::string("a") + char(c) + "b";
        for (const auto& [place, make] : places) {
            SCOPED_TRACE(std::string(place) + " with U+" + code);
            Obj value = make(text);
            TLcValue holder;
            // Wrapping the value in a TLcValue makes the writer go through the holder.
            holder.SetObject(std::move(value));
            ExpectError<ELcUnwritableCharacter>([&] { Xml(holder); }, message);
        }
        // XmlEncodeText makes the same check and throws the same message.
        ExpectError<ELcUnwritableCharacter>([&] { XmlEncodeText(text); }, message);
        // The reader takes the character, raw and as a reference.
        EXPECT_EQ(StringOf(Read("<value><string>" + text + "</string></value>")), text);
        // The same character as a decimal reference, for example "&#1;", also reads back to the
        // same text.
        EXPECT_EQ(StringOf(Read("<value><string>a&#" + std::to_string(c) + ";b</string></value>")), text);
    }
    // Only the first refused character is named, here U+0001; the rest of the text does not change
    // the message.
    ExpectError<ELcUnwritableCharacter>([] { XmlEncodeText("\x01x]]>y\r\n\xff"); },
                                        "XML-RPC Error: Character U+0001 can not be written: XML allows no "
                                        "character below U+0020 but tab, LF and CR.");
    // Allowed text is kept apart from escapes. Tab and LF stay as they are, "]]>" has its ">"
    // escaped as &gt;, CR becomes &#13;, and bytes 0x7F and 0xFF pass unchanged.
    EXPECT_EQ(XmlEncodeText("\tx]]>y\r\n\x7f\xff"), "\tx]]&gt;y&#13;\n\x7f\xff");
}

namespace {

// The values that may hold any UTF-16 text, each made from wide text: a string and a fault
// message holding its UTF-8 as the library stores wide text (each unit by itself, so a
// surrogate pair as two three-byte halves), a text, a wide string, and a string in an array.
std::vector<std::pair<const char*, std::function<Obj(const std::u16string&)>>> WideTextPlaces()
{
    return {
        {"String", [](const std::u16string& w) { return Make<TLcStringValue>([&](auto& v) { v.SetWideString(w); }); }},
        {"Text", [](const std::u16string& w) { return Make<TLcTextValue>([&](auto& v) { v.SetWideString(w); }); }},
        {"WideString",
         [](const std::u16string& w) { return Make<TLcWideStringValue>([&](auto& v) { v.SetWideString(w); }); }},
        {"Exception",
         [](const std::u16string& w) {
             return Make<TLcExceptionValue>([&](auto& v) { v.SetException("#4:" + Utf8EncodeText(w)); });
         }},
        {"element of an array",
         [](const std::u16string& w) {
             auto array = std::make_unique<TLcArray>();
             array->AppendItem(Int(1));
             array->AppendItem(Make<TLcWideStringValue>([&](auto& v) { v.SetWideString(w); }));
             return Obj(std::move(array));
         }},
    };
}

// Formats a UTF-16 unit as four upper-case hex digits, for example 0xD83D as "D83D", for messages
// and traces.
std::string Hex(char16_t unit)
{
    char code[8];
    std::snprintf(code, sizeof code, "%04X", unsigned(unit));
    return code;
}

}  // namespace

// A character beyond U+FFFF is written as the one four-byte UTF-8 sequence of its character,
// whether the text holds it as a surrogate pair or as the two three-byte halves the library's
// UTF-8 makes of one; it reads back as the same pair, and so do the halves older writers left.
TEST(LcXmlRpc, CharactersBeyondTheBasicPlaneAreWrittenAsOneSequence)
{
    // Each entry pairs a character held as a UTF-16 surrogate pair with its four-byte UTF-8
    // sequence. The first and the last character beyond U+FFFF are both included.
    const std::vector<std::pair<std::u16string, std::string>> characters = {
        {u"\U00010000", "\xF0\x90\x80\x80"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [pair, utf8] : characters) {
        // The character occurs twice, so the check covers more than one sequence in a text.
        const std::u16string wide = u"a" + pair + u"b" + pair;
        const std::string written = "a" + utf8 + "b" + utf8;
        for (const auto& [place, make] : WideTextPlaces()) {
            SCOPED_TRACE(std::string(place) + " with U+" + Hex(pair[0]) + " U+" + Hex(pair[1]));
            TLcValue holder;
            holder.SetObject(make(wide));
            const std::string text = Xml(holder);
            EXPECT_NE(text.find(written), std::string::npos) << text;
            // No byte 0xED may remain. In UTF-8 that lead byte begins the encodings of U+D000 to
            // U+DFFF, which include the three-byte halves of a surrogate pair.
            EXPECT_EQ(text.find('\xED'), std::string::npos) << text;
        }
        const std::string document = "<value><string>" + written + "</string></value>";
        // XmlEncodeText rewrites the library's two halves into the single four-byte sequence.
        EXPECT_EQ(XmlEncodeText(Utf8EncodeText(wide)), written);
        TLcWideStringValue wideBack;
        size_t at = 0;
        // Both wide-text kinds decode the four-byte sequence back into the original surrogate
        // pair.
        wideBack.from_XMLrpc(document, at);
        EXPECT_EQ(wideBack.GetWideString(), wide);
        TLcTextValue textBack;
        at = 0;
        textBack.from_XMLrpc(document, at);
        EXPECT_EQ(textBack.GetWideString(), wide);
        // The halves as older writers wrote them.
        TLcWideStringValue oldBack;
        at = 0;
        // Utf8EncodeText of the wide text gives the two-halves form, which must also read back as
        // the pair.
        oldBack.from_XMLrpc("<value><string>" + Utf8EncodeText(wide) + "</string></value>", at);
        EXPECT_EQ(oldBack.GetWideString(), wide);
    }
}

// XML 1.0 allows neither U+FFFE nor U+FFFF, and a surrogate half without its partner is no
// character at all: a peer refuses the whole document that holds one. The writer refuses such
// a text, naming the character (the first half that lacks its partner); the reader takes them.
TEST(LcXmlRpc, WriterRefusesNoncharactersAndLoneSurrogateHalves)
{
    // Each case pairs a text with the unit the message must name. The cases are U+FFFE and U+FFFF,
    // a high half with no low after it (in the middle or at the end), a low half alone, a low
    // before a high, two highs before one low (where the first high lacks a partner), and a valid
    // pair followed by a stray low.
    const std::vector<std::pair<std::u16string, char16_t>> cases = {
        {u"a\uFFFEb", 0xFFFE},
        {u"a\uFFFFb", 0xFFFF},
        {u"a" + std::u16string(1, 0xD800) + u"b", 0xD800},
        {u"a" + std::u16string(1, 0xDBFF), 0xDBFF},
        {u"a" + std::u16string(1, 0xDC00) + u"b", 0xDC00},
        {std::u16string{0xDFFF, 0xD800}, 0xDFFF},
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, 0xD83D},
        {u"\U0001F600" + std::u16string(1, 0xDE00), 0xDE00},
    };
    for (const auto& [wide, unit] : cases) {
        // Units from FFFE up get the noncharacter message; every other case gets the surrogate
        // message.
        const std::string message = "XML-RPC Error: Character U+" + Hex(unit) + " can not be written: " +
                                    (unit >= 0xFFFE ? "XML allows neither U+FFFE nor U+FFFF."
                                                    : "XML allows no surrogate half without its partner.");
        for (const auto& [place, make] : WideTextPlaces()) {
            SCOPED_TRACE(std::string(place) + " with U+" + Hex(unit));
            TLcValue holder;
            holder.SetObject(make(wide));
            ExpectError<ELcUnwritableCharacter>([&] { Xml(holder); }, message);
        }
        const std::string bytes = Utf8EncodeText(wide);
        // The same text as UTF-8 bytes is refused by XmlEncodeText with the same message, yet a
        // reader takes those bytes back unchanged.
        ExpectError<ELcUnwritableCharacter>([&] { XmlEncodeText(bytes); }, message);
        EXPECT_EQ(StringOf(Read("<value><string>" + bytes + "</string></value>")), bytes);
    }
    // Their neighbours are characters.
    for (const char* allowed : {"\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBC"}) {
        // Each is a three-byte sequence just outside the refused ranges, so it passes through
        // XmlEncodeText unchanged.
        EXPECT_EQ(XmlEncodeText(allowed), allowed);
    }
}

// A refused character is the writer's refusal, not damaged input: what judges input by the
// corrupt-input base (the book reader, the fuzz targets) lets it travel on, and a message that
// quotes the class names it as what it is.
TEST(LcXmlRpc, RefusedCharacterIsNoCorruptInput)
{
    // One raw text per kind of refusal: a control character and two three-byte sequences of the
    // kinds refused above.
    const char* const texts[] = {"a\x01z", "a\xEF\xBF\xBEz", "a\xED\xA0\x80z"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TLcValue holder;
        holder.SetObject(Str(text));
        try {
            Xml(holder);
            ADD_FAILURE() << "nothing raised";
        } catch (const ECorruptInput& e) {
            ADD_FAILURE() << "raised as corrupt input: " << e.ClassName() << ": " << e.Message();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), "ELcUnwritableCharacter");
        }
    }
}

// What the reader takes, the writer writes, and that text reads back to a value that writes
// the same text again.
void ExpectRoundTrip(const std::string& text)
{
    Obj first = ReadHolder(text);
    TLcValue holder;
    // The first read may answer null. The holder is given a copy, so first stays exactly as it was
    // read.
    holder.SetObject(first ? first->copyOf() : nullptr);
    std::string written;
    // Writing must not throw, because whatever the reader accepted, the writer must be able to
    // write.
    ASSERT_NO_THROW(written = Xml(holder)) << text;
    Obj again = ReadHolder(written);
    TLcValue back;
    back.SetObject(std::move(again));
    // Texts are compared here, not values: writing the value read back must give the first written
    // text again.
    EXPECT_EQ(Xml(back), written) << text;
}

TEST(LcXmlRpc, WhatIsReadWritesAndReadsBackTheSame)
{
    const std::string overlongBlank = "\xC0\xA0", overlongDot = "\xC0\xAE";
    // Each text is checked only for stability: read, write, read, write must give the same text
    // twice.
    const std::vector<std::string> texts = {
        // Names are trimmed after their decoding too.
        "<value><struct><member><name>a" + overlongBlank + "</name><value>1</value></member></struct></value>",
        "<methodCall><methodName>f" + overlongBlank + "</methodName></methodCall>",
        "<methodCall><methodName>f</methodName><params><param><name>n" + overlongBlank +
            "</name><value>1</value></param></params></methodCall>",
        // A field definition's name is trimmed as member names are.
        "<value><struct><member><name>LC.DATASET.FIELDS</name><value><array><data><value><struct><member><name>Name"
        "</name><value> a </value></member><member><name>Type</name><value>S</value></member></struct></value>"
        "</data></array></value></member></struct></value>",
        // The type of a struct is told by its first member's name as the readers decode it.
        "<value><struct><member><name>LC" + overlongDot + "DATASET.FIELDS</name><value><array></array></value>"
        "</member></struct></value>",
    };
    for (const std::string& text : texts) {
        ExpectRoundTrip(text);
    }
}

TEST(LcXmlRpc, NamedValuesAreAStructWithoutItsTags)
{
    // Named values of a method response or a call are told apart by their first name, as a
    // bare struct is: so the value reads back the same once it is written as a struct.
    const std::string fault = "<param><name>faultCode</name><value><int>4</int></value></param>"
                              "<param><name>faultString</name><value>x</value></param>";
    const std::string response = "<methodResponse><params>" + fault + "</params></methodResponse>";
    const std::string call = "<methodCall><methodName>m</methodName><params>" + fault + "</params></methodCall>";
    ExpectRoundTrip(response);
    ExpectRoundTrip(call);
    // A data set's member that is neither of its two is refused, as in a struct. This text was
    // read as a record that was then written as a data set the reader refused.
    const std::string found = Base64DecodeText(
        "PCFhcmFtcyU8cGFtcj48cGFyYW0+PCE8bWV0T0UdRFM8L25hbWU+PCE8bWU+PG5hbWU+TEMuREFUQVNFVC5GSUVMRFM8L25hbWU+PCE8bQsA"
        "AAAAAAAAZT48bmFtZT5MQy5EQVQuRklFTERTPC9uYW1lPjwhYXJhbXIAAABlPjwvm8A8L3ZhAA0kZT48dmFsdWU+PGQ=");
    TLcValue holder;
    size_t at = 0;
    ExpectError<ELcInfo>([&] { holder.from_XMLrpc(found, at); },
                         "XML-RPC Error parsing DataSet: \"LC.DATASET.FIELDS\" or \"LC.DATASET.ROWS\" in <name> "
                         "expected, but \"LC.DAT.FIELDS\" found.");

    // Named response params that begin with faultCode read as the exception "#4:x".
    Obj exception = ReadHolder(response);
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(exception->GetType(), vt_Exception);
    EXPECT_EQ(dynamic_cast<TLcExceptionValue&>(*exception).GetException(), "#4:x");
    // Named response params that begin with LC.DATASET.FIELDS read as a data set whose first field
    // is "a".
    Obj set = ReadHolder("<methodResponse><params><param><name>LC.DATASET.FIELDS</name><value><array><data><value>"
                         "<struct><member><name>Name</name><value>a</value></member><member><name>Type</name><value>I"
                         "</value></member></struct></value></data></array></value></param></params>"
                         "</methodResponse>");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetType(), vt_DataSet);
    EXPECT_EQ(dynamic_cast<TLcDataSet&>(*set).FieldName(0), "a");
    // In a call, a fault is one positional parameter.
    Obj faultCall = ReadHolder(call);
    ASSERT_NE(faultCall, nullptr);
    TLcArray* params = dynamic_cast<TLcFunctionInfo&>(*faultCall).GetArray("PARAMS");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->GetString(0), "#4:x");
}

TEST(LcXmlRpc, BareAmpersandsAreReadInLinearTime)
{
    // Each "&" looks for its ";" only within an entity's reach.
    const std::string text = "<value><string>" + std::string(4 << 20, '&') + "</string></value>";
    const auto start = std::chrono::steady_clock::now();
    Obj back = Read(text);
    // The ten-second bound catches quadratic time without timing the reader closely. Every
    // ampersand must stay literal, so the length is unchanged.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(StringOf(back).size(), size_t{4} << 20);
}

TEST(LcXmlRpc, NestingIsLimited)
{
    // nested(n) wraps one nil in n arrays, each opened as <value><array><data>, so
    // nested(kXmlRpcNestingLimit) is the deepest document that is accepted.
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) {
            text += "<value><array><data>";
        }
        text += "<value><nil/></value>";
        for (int i = 0; i < levels; ++i) {
            text += "</data></array></value>";
        }
        return text;
    };
    Obj deepest = Read(nested(kXmlRpcNestingLimit));
    ASSERT_NE(deepest, nullptr);
    // One more level is refused, with a message that names the limit.
    ExpectError<ELcInfo>([&] { Read(nested(kXmlRpcNestingLimit + 1)); },
                         "XML-RPC Error: Values nested deeper than " + std::to_string(kXmlRpcNestingLimit) + " levels.");
    std::string deep;
    // 100000 unclosed structs, and likewise 100000 nested responses, must end in ELcInfo.
    for (int i = 0; i < 100000; ++i) {
        deep += "<struct><name>a</name>";
    }
    EXPECT_THROW(Read(deep), ELcInfo);
    std::string responses;
    for (int i = 0; i < 100000; ++i) {
        responses += "<methodResponse><params><param>";
    }
    EXPECT_THROW(ReadHolder(responses), ELcInfo);
}

TEST(LcXmlRpc, RandomTreesRoundTrip)
{
    // The fixed seed 4711 makes the 400 trees the same on every run, so a failing tree can be
    // found again by its index.
    constexpr int kTrees = 400;
    constexpr int kDepth = 4;
    TRandomValues random(4711, {/*WholeSeconds=*/true, /*PrintableText=*/false, /*NoCalls=*/false,
                                /*XmlCharacters=*/true});
    for (int i = 0; i < kTrees; ++i) {
        Obj tree = random.Tree(kDepth);
        TLcValue holder;
        // The holder gets a copy, so tree itself stays available for AsAfterXmlRpc.
        holder.SetObject(tree ? tree->copyOf() : nullptr);
        const std::string text = Xml(holder);
        Obj back = Read(text);
        Obj expected = AsAfterXmlRpc(tree.get());
        // The message carries at most the first 400 characters of the text.
        ExpectSame(expected.get(), back.get(), "tree " + std::to_string(i) + ": " + text.substr(0, 400));
        // What was read writes what the expected tree writes (currency has become a float).
        TLcValue again;
        again.SetObject(std::move(back));
        TLcValue expectedHolder;
        expectedHolder.SetObject(std::move(expected));
        // Besides equal values, writing the value read back must give the same text as writing the
        // expected one.
        EXPECT_EQ(Xml(again), Xml(expectedHolder)) << "tree " << i;
        // Stops at the first failing tree, so one fault is not reported hundreds of times.
        if (HasFailure()) {
            break;
        }
    }
}
