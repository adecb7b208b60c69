/*
 * Reads and writes the compact code text form of values. The writer functions append items to a
 * TLcHugeString, and the reader functions parse a string from a position `at` that they move
 * forward. Both sets are bundled into kCodeFormat and handed to the shared walk in lc_detail
 * (WriteValue / ReadValue). That walk picks the step for each kind of value and counts nesting
 * through CodeDepth. Container readers call ObjectFromCode for each element; it finds the type
 * code, builds the object and calls its from_Code, which comes back here through ReadCode.
 */
#include "lectern/lc/values/lcCodeFormat.h"

#include "classlib/PlatformText.h"
#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/base/lcInfo.h"
#include "lectern/lc/values/lcValueContainers.h"
#include "lectern/lc/values/lcValueFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using lc_detail::SystemToUtf8;
using lc_detail::Utf8ToSystem;

// ---- signs and codes ------------------------------------------------------------------------

constexpr char kNameSign = ':';
constexpr char kTypeSign = '=';
constexpr char kStringMark = '"';
constexpr char kMidSign = ',';
constexpr char kEndSign = ';';

// Type codes by TLcValueType; Variant has none (a holder writes its content's).
constexpr const char* kTypeCodes[kLcValueTypeCount] = {
    "X", "V", "FC", "E", "AR", "RE", "DS", "T", "S", "W", "B", "I", "K", "L", "F", "C", "D", "BS", "O", "",
};
// The rows header is longer than kLongestTypeCode, so ObjectFromCode never matches it; only
// ReadDataSet reads it, through ReadCountItem.
constexpr const char* kRowsCode = "ROWS";
// The longest type code the reader looks up.
constexpr size_t kLongestTypeCode = 2;
// The most digits a length or count can have and still fit in 64 bits (2^63 - 1 has 19).
constexpr size_t kMostCountDigits = 18;
// The shortest element: the empty item "X=;".
constexpr size_t kShortestItemBytes = 3;
// How much of an unknown type code a failure message quotes.
constexpr size_t kQuotedCodeBytes = 32;

// The one way the reader reports a corrupt text.
[[noreturn]] void Corrupt(const std::string& message) { throw ELcInfo(message); }

// The index is the enum value, so kTypeCodes must stay in TLcValueType order.
const char* TypeCode(TLcValueType type) { return kTypeCodes[type]; }


// ---- nesting --------------------------------------------------------------------------------

// The calling thread's open container levels of this format, counted by the shared walk.
int& CodeDepth()
{
    // thread_local gives each thread its own count, so a walk on one thread does not use up
    // another thread's nesting limit; the reference lets the walk change it.
    thread_local int depth = 0;
    return depth;
}

// ---- writing --------------------------------------------------------------------------------

void WriteEmpty(TLcHugeString& b, const char* code)
{
    // For example, code "I" gives "I=;".
    b.Append(std::string(code) + kTypeSign + kEndSign);
}

void WriteShort(TLcHugeString& b, const char* code, const std::string& text)
{
    // For example, "I" and "42" give "I=42;". ReadShort ends the text at the first ";", so text
    // must not hold one; ReadableName checks function names for this.
    b.Append(std::string(code) + kTypeSign + text + kEndSign);
}

void WriteCounted(TLcHugeString& b, const char* code, std::string bytes)
{
    // Empty bytes become the empty item ("S=;") rather than S=0"";, and ReadCounted turns the
    // empty item back into an empty string.
    if (bytes.empty()) {
        WriteEmpty(b, code);
        return;
    }
    // The length prefix lets the payload hold any byte, quotes and ";" included: "abc" as a string
    // gives S=3"abc";.
    b.Append(std::string(code) + kTypeSign + std::to_string(bytes.size()) + kStringMark);
    b.Append(std::move(bytes));
    b.Append(std::string(1, kStringMark) + kEndSign);
}

// A number item: the empty item for zero.
void WriteNumber(TLcHugeString& b, const char* code, bool zero, const std::string& text)
{
    // Zero costs only the empty item; ReadSimple turns an empty float back into 0.
    if (zero) {
        WriteEmpty(b, code);
    } else {
        WriteShort(b, code, text);
    }
}

// Whether a name goes through the format unchanged: it must not hold stop (the sign that
// ends it), and it must survive the trip through UTF-8. The writer refuses any other name, and
// so does the reader (overlong UTF-8 can decode to the sign).
bool NameSurvives(const std::string& name, const std::string& utf8, char stop)
{
    // Both checks are needed: a name holding stop would be cut short when read, and a name that
    // changes through the conversion would come back different.
    return name.find(stop) == std::string::npos && Utf8ToSystem(utf8) == name;
}

// A name as UTF-8, refused when the reader would not give it back.
std::string ReadableName(const std::string& name, char stop, const char* what)
{
    std::string utf8 = SystemToUtf8(name);
    if (!NameSurvives(name, utf8, stop)) {
        Corrupt(std::string(what) + " \"" + name + "\" can not be read back.");
    }
    return utf8;
}

// A name read as UTF-8 and narrowed, refused when the writer could not write it again.
std::string WritableName(const std::string& utf8, char stop, const char* what)
{
    std::string name = Utf8ToSystem(utf8);
    if (!NameSurvives(name, SystemToUtf8(name), stop)) {
        Corrupt(std::string(what) + " \"" + name + "\" can not be written back.");
    }
    return name;
}

// Runs write for element index; a failure comes back as ELcInfo with the element's place.
template <class TWrite>
void WriteElement(const char* tag, int32_t index, const char* separator, TWrite&& write)
{
    // A failure's message becomes tag, index, the exception's class name, separator and message,
    // e.g. "idx#2 " + class name + ": " + message. Each enclosing container adds its own prefix in
    // front, so the outermost place comes first.
    try {
        write();
    } catch (const Exception& e) {
        throw ELcInfo(tag + std::to_string(index) + " " + e.ClassName() + separator + e.Message());
    }
}

void WriteElementValue(TLcHugeString& b, TLcValueObject* value)
{
    // A null element is written as "X=;", which ObjectFromCode reads back as no object.
    if (value != nullptr) {
        value->to_Code(b);
    } else {
        WriteEmpty(b, TypeCode(vt_Null));
    }
}

void WriteRecordPart(TLcRecord& record, TLcHugeString& b)
{
    const int32_t count = record.TLcRecord::Count();   // fields only, also for TLcInfo
    // The count comes first because the reader needs it to know how many name/value pairs follow.
    WriteShort(b, TypeCode(vt_Record), IntegerToText(count));
    for (int32_t i = 0; i < count; ++i) {
        WriteElement("fld#", i, ": ", [&] {
            // The reader takes the name up to the first ":", which is why ReadableName refuses
            // names holding it.
            b.Append(ReadableName(record.FieldName(i), kNameSign, "Field name") + kNameSign);
            WriteElementValue(b, record.FieldObject(i));
        });
    }
}

void WriteArray(TLcArray& array, TLcHugeString& b)
{
    const int32_t count = array.Count();
    WriteShort(b, TypeCode(vt_Array), IntegerToText(count));
    for (int32_t i = 0; i < count; ++i) {
        WriteElement("idx#", i, ": ", [&] { WriteElementValue(b, array.GetObject(i)); });
    }
}

void WriteDataSet(TLcDataSet& set, TLcHugeString& b)
{
    const int32_t fields = set.FieldCount();
    WriteShort(b, TypeCode(vt_DataSet), IntegerToText(fields));
    for (int32_t i = 0; i < fields; ++i) {
        // A field definition reads, for example, "Age:" + type code + ",4,T;" for a required field
        // "Age" of size 4.
        WriteElement("fld#", i, " : ", [&] {
            b.Append(ReadableName(set.FieldName(i), kNameSign, "Field name") + kNameSign +
                     FieldTypeCode(set.FieldTypeAt(i)) + kMidSign + IntegerToText(set.FieldSizeAt(i)) + kMidSign +
                     (set.FieldRequiredAt(i) ? "T" : "F") + kEndSign);
        });
    }
    const int32_t rows = set.RowCount();
    // The rows header follows the field definitions; ReadDataSet expects it exactly there.
    WriteShort(b, kRowsCode, IntegerToText(rows));
    for (int32_t i = 0; i < rows; ++i) {
        // A row that is null is written as "X=;"; the reader accepts that or an array, nothing
        // else.
        WriteElement("row#", i, ": ", [&] { WriteElementValue(b, set.RowValues(i)); });
    }
}

void WriteCall(TLcFunctionInfo& call, TLcHugeString& b)
{
    // The name sits in a short item that ends at ";", so it is checked against ";" rather than
    // ":". The record part follows, giving "FC=name;RE=n;...".
    WriteShort(b, TypeCode(vt_FunctionCall), ReadableName(call.FunctionName(), kEndSign, "Function name"));
    WriteRecordPart(call, b);
}

void WriteHolder(TLcValue& holder, TLcHugeString& b) { holder.to_Code(b); }

std::string WideBytes(const std::u16string& wide)
{
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void WriteSimple(TLcSimpleValue& value, TLcHugeString& b)
{
    const TLcValueType type = value.GetType();
    const char* code = TypeCode(type);
    switch (type) {
    case vt_String: WriteCounted(b, code, value.GetString()); break;
    // Text is written as its UTF-8 bytes; ReadSimple hands them back through SetString.
    case vt_Text: WriteCounted(b, code, dynamic_cast<TLcTextValue&>(value).Utf8Bytes()); break;
    case vt_Exception: WriteCounted(b, code, value.GetException()); break;
    case vt_Variable: WriteCounted(b, code, SystemToUtf8(value.GetVarName())); break;
    case vt_WideString: WriteCounted(b, code, WideBytes(value.GetWideString())); break;
    case vt_ByteStream: WriteCounted(b, code, value.GetString()); break;
    // False is the empty item "B=;" and true is "B=T;".
    case vt_Boolean: WriteNumber(b, code, !value.GetBoolean(), "T"); break;
    case vt_Integer: {
        const int32_t v = value.GetInteger();
        WriteNumber(b, code, v == 0, IntegerToText(v));
        break;
    }
    case vt_Cardinal: {
        const uint32_t v = value.GetCardinal();
        WriteNumber(b, code, v == 0, CardinalToText(v));
        break;
    }
    case vt_LargeInt: {
        const int64_t v = value.GetLargeInt();
        WriteNumber(b, code, v == 0, LargeIntToText(v));
        break;
    }
    case vt_OID: {
        const int64_t v = value.GetOID();
        WriteNumber(b, code, v == 0, LargeIntToText(v));
        break;
    }
    case vt_Float: {
        const double v = value.GetFloat();
        WriteNumber(b, code, v == 0, ExactFloatText(v));
        break;
    }
    case vt_Currency: {
        const Currency v = value.GetCurrency();
        WriteNumber(b, code, v == 0, CurrencyToText(v));
        break;
    }
    case vt_DateTime: {
        const TDateTime v = value.GetDateTime();
        WriteNumber(b, code, v == 0, DateTimeToText(v));
        break;
    }
    // Any type without a case raises ELcInfo naming the class.
    default: throw ELcInfo("Value class " + std::string(value.ClassName()) + " has no to_Code.");
    }
}

// ---- reading --------------------------------------------------------------------------------

// The unread rest of the text from at.
size_t Left(const std::string& text, size_t at) { return at < text.size() ? text.size() - at : 0; }

// Position of c at or after from; npos when absent.
size_t Find(const std::string& text, char c, size_t from)
{
    // A start at or past the end answers npos instead of searching.
    return from < text.size() ? text.find(c, from) : std::string::npos;
}

// The first checks of an item of code: data left, the type sign after the code, the code.
// Answers the position just after the type sign.
size_t OpenItem(const std::string& text, size_t at, const char* code, size_t leastAfterCode,
                const char* endOfText = "No more data. Starting position beyond end-of-AnsiString.")
{
    // Example with code "I" and leastAfterCode 1: at least two bytes must remain, text[at + 1]
    // must be "=", and the answer is at + 2. A leastAfterCode of at least 1 makes the type-sign
    // index safe; ReadCounted passes 2 so that text[start] exists too.
    if (at >= text.size()) {
        Corrupt(endOfText);
    }
    const size_t codeLength = std::strlen(code);
    if (Left(text, at) < codeLength + leastAfterCode) {
        Corrupt("Not enough data to include type info.");
    }
    if (text[at + codeLength] != kTypeSign) {
        Corrupt("End Mark not found.");
    }
    if (text.compare(at, codeLength, code) != 0) {
        Corrupt("Expected object type specifier not found.");
    }
    return at + codeLength + 1;
}

// Decimal digits only, at most kMostCountDigits of them; false otherwise.
bool ParseCount(const std::string& text, size_t from, size_t to, uint64_t& count)
{
    // Eighteen digits stay below 10^18, well under 2^63, so count * 10 + digit cannot overflow; an
    // empty range fails.
    if (to <= from || to - from > kMostCountDigits) {
        return false;
    }
    count = 0;
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        count = count * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// A counted item of code: its bytes (empty for the empty item).
std::string ReadCounted(const std::string& text, size_t& at, const char* code,
                        const char* endOfText = "No more data. Starting position beyond end-of-AnsiString.")
{
    const size_t start = OpenItem(text, at, code, 2, endOfText);
    // "S=;" is the empty item and yields an empty string.
    if (text[start] == kEndSign) {
        at = start + 1;
        return {};
    }
    const size_t mark = Find(text, kStringMark, start);
    if (mark == std::string::npos) {
        Corrupt("String START-MARK missing.");
    }
    uint64_t length = 0;
    if (!ParseCount(text, start, mark, length)) {
        Corrupt("Length value missing.");
    }
    const size_t first = mark + 1;
    // For S=3"abc"; the first payload byte follows the opening quote, and at least length + 2
    // bytes must remain there for the closing quote and ";". It is written as a subtraction so
    // that a huge length cannot overflow the sum.
    if (length > Left(text, first) || Left(text, first) - length < 2) {
        Corrupt("Not enough data.");
    }
    const size_t end = first + static_cast<size_t>(length);
    if (text[end] != kStringMark) {
        Corrupt("String END-MARK missing.");
    }
    if (text[end + 1] != kEndSign) {
        Corrupt("COMMAND END-MARK missing.");
    }
    // The position moves past the closing ";", onto the next item.
    at = end + 2;
    return text.substr(first, static_cast<size_t>(length));
}

// A short item of code: its text.
std::string ReadShort(const std::string& text, size_t& at, const char* code)
{
    const size_t start = OpenItem(text, at, code, 1);
    const size_t end = Find(text, kEndSign, start);
    if (end == std::string::npos) {
        Corrupt("END-MARK missing.");
    }
    at = end + 1;
    // The answer is everything between "=" and the first ";", possibly empty.
    return text.substr(start, end - start);
}

// The text from at up to the sign stop, which is consumed.
std::string ReadUpTo(const std::string& text, size_t& at, char stop, const char* missing)
{
    const size_t end = Find(text, stop, at);
    if (end == std::string::npos) {
        Corrupt(missing);
    }
    std::string piece = text.substr(at, end - at);
    // The stop sign is consumed, so the next read starts just after it.
    at = end + 1;
    return piece;
}

// The element count of a container header: decimal (empty is 0), never more than the
// elements the unread text could hold.
int32_t ReadCountItem(const std::string& text, size_t& at, const char* code, const char* missing)
{
    const std::string digits = ReadShort(text, at, code);
    uint64_t count = 0;
    // An empty count means 0.
    if (!digits.empty() && !ParseCount(digits, 0, digits.size(), count)) {
        Corrupt(missing);
    }
    // Each element takes at least three bytes, so 30 unread bytes allow at most 10 elements; a
    // larger count fails before any element is read.
    if (count > Left(text, at) / kShortestItemBytes) {
        Corrupt("Not enough data.");
    }
    return static_cast<int32_t>(count);
}

std::u16string WideFromBytes(const std::string& bytes)
{
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    // A trailing odd byte is ignored; pairs are joined low byte first, undoing WideBytes.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wide += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return wide;
}

void ReadSimple(TLcSimpleValue& value, const std::string& text, size_t& at)
{
    const TLcValueType type = value.GetType();
    const char* code = TypeCode(type);
    switch (type) {
    case vt_String:
    // String and Text share SetString; Text's payload is the UTF-8 that WriteSimple wrote.
    case vt_Text: value.SetString(ReadCounted(text, at, code)); break;
    case vt_Exception: value.SetException(ReadCounted(text, at, code)); break;
    case vt_Variable: value.SetVarName(Utf8ToSystem(ReadCounted(text, at, code))); break;
    case vt_WideString: value.SetWideString(WideFromBytes(ReadCounted(text, at, code))); break;
    case vt_ByteStream: {
        const std::string bytes =
            ReadCounted(text, at, code, "No more data. Starting position beyond end-of-String.");
        lc_detail::FillByteStream(value, bytes);
        break;
    }
    case vt_Boolean: value.SetBoolean(lc_detail::TextIsTrue(ReadShort(text, at, code))); break;
    case vt_Integer: value.SetInteger(lc_detail::ParseInteger(ReadShort(text, at, code))); break;
    case vt_Cardinal:
        // The 64-bit parser is used because a cardinal can exceed the int32 range; the cast keeps
        // the low 32 bits.
        value.SetCardinal(static_cast<uint32_t>(lc_detail::ParseLargeInt(ReadShort(text, at, code))));
        break;
    case vt_LargeInt: value.SetLargeInt(lc_detail::ParseLargeInt(ReadShort(text, at, code))); break;
    case vt_OID: value.SetOID(lc_detail::ParseLargeInt(ReadShort(text, at, code))); break;
    case vt_Float: {
        const std::string number = ReadShort(text, at, code);
        // An empty float is the zero that WriteNumber wrote as the empty item.
        value.SetFloat(number.empty() ? 0 : ReadFloatText(number));
        break;
    }
    case vt_Currency: value.SetCurrency(lc_detail::ParseCurrency(ReadShort(text, at, code))); break;
    case vt_DateTime: value.SetDateTime(lc_detail::ParseDateTime(ReadShort(text, at, code))); break;
    default: throw ELcInfo("Value class " + std::string(value.ClassName()) + " has no from_Code.");
    }
}

// The fields of a record part (from "RE=n;") into record, which is empty.
void ReadRecordPart(TLcRecord& record, const std::string& text, size_t& at)
{
    try {
        const int32_t count = ReadCountItem(text, at, TypeCode(vt_Record), "TLcRecord.from_Code: Field Count missing.");
        for (int32_t i = 0; i < count; ++i) {
            const std::string name =
                WritableName(ReadUpTo(text, at, kNameSign, "END-MARK missing."), kNameSign, "Field name");
            // An element written as "X=;" arrives as no object and is appended as the field's
            // value.
            record.AppendField(name, ObjectFromCode(text, at));
        }
    } catch (...) {
        // The exception is rethrown unchanged after the fields are cleared, so the caller sees the
        // original failure.
        record.TLcRecord::Clear();   // the fields only: a TLcInfo keeps its listed objects
        throw;
    }
}

void ReadCall(TLcFunctionInfo& call, const std::string& text, size_t& at)
{
    // The name is read before the record part; if that part fails, the name is reset so the call
    // is left empty.
    call.SetFunctionName(WritableName(ReadShort(text, at, TypeCode(vt_FunctionCall)), kEndSign, "Function name"));
    try {
        ReadRecordPart(call, text, at);
    } catch (...) {
        call.SetFunctionName({});
        throw;
    }
}

void ReadArray(TLcArray& array, const std::string& text, size_t& at)
{
    try {
        const int32_t count = ReadCountItem(text, at, TypeCode(vt_Array), "TLcArray.from_Code: Field Count missing.");
        for (int32_t i = 0; i < count; ++i) {
            array.AppendItem(ObjectFromCode(text, at));
        }
    } catch (...) {
        // A failed array keeps none of the elements it had already read.
        array.Clear();
        throw;
    }
}

void ReadDataSet(TLcDataSet& set, const std::string& text, size_t& at)
{
    // A failure anywhere below leaves set untouched, because only fresh is filled.
    TLcDataSet fresh;   // taken over only when all of it was read
    const int32_t fields =
        ReadCountItem(text, at, TypeCode(vt_DataSet), "TLcDataSet.from_Code: Field Count missing.");
    for (int32_t i = 0; i < fields; ++i) {
        const std::string name =
            WritableName(ReadUpTo(text, at, kNameSign, "END-MARK missing."), kNameSign, "Field name");
        const std::string typeCode = ReadUpTo(text, at, kMidSign, "MID-MARK missing.");
        const std::string size = ReadUpTo(text, at, kMidSign, "MID-MARK missing.");
        const std::string flag = ReadUpTo(text, at, kEndSign, "END-MARK missing.");
        TLcFieldTypes type = ft_Unknown;
        if (!FieldTypeOfCode(typeCode, type)) {
            Corrupt("Unknown Field Type specifier \"" + typeCode + "\".");
        }
        fresh.SetFieldType(name, type);
        fresh.SetFieldSize(name, TextToInteger(size));
        // The flag is compared in upper case, so "t" also marks a required field; any other text
        // means not required.
        fresh.SetFieldRequired(name, UpperCaseStr(flag) == "T");
    }
    const int32_t rows = ReadCountItem(text, at, kRowsCode, "TLcDataSet.from_Code: Row Count missing.");
    for (int32_t i = 0; i < rows; ++i) {
        std::unique_ptr<TLcValueObject> row = ObjectFromCode(text, at);
        // A null row ("X=;") passes this check and is appended as an empty pointer.
        if (row && row->GetType() != vt_Array) {
            Corrupt("TLcDataSet.from_Code: row " + std::to_string(i) + " is not an array.");
        }
        // The cast is sound because the type was just checked to be vt_Array.
        fresh.AppendRow(std::unique_ptr<TLcArray>(static_cast<TLcArray*>(row.release())));
    }
    set.TakeOver(fresh);
}

void ReadHolder(TLcValue& holder, const std::string& text, size_t& at) { holder.SetObject(ObjectFromCode(text, at)); }

// The code format's steps of the walk both formats share.
constexpr lc_detail::TLcValueFormat kCodeFormat{
    "to_Code", "from_Code", kCodeNestingLimit, "Values nested deeper than ", CodeDepth, false,
    {WriteSimple, WriteCall, WriteRecordPart, WriteArray, WriteDataSet, WriteHolder},
    {ReadSimple, ReadCall, ReadRecordPart, ReadArray, ReadDataSet, ReadHolder},
};

}  // namespace

// ---- floats ---------------------------------------------------------------------------------

std::string ExactFloatText(double value)
{
    std::string text = FloatToText(value);
    // Non-finite values keep FloatToText's NAN/INF words, which ReadFloatText understands.
    if (!std::isfinite(value) || ReadFloatText(text) == value) {
        return text;
    }
    // The shortest form that reads back exactly, with the exponent written as FloatToText does.
    char buffer[40];
    // std::to_chars without a format gives the shortest text that reads back to the same double;
    // 40 bytes hold any such text.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, r.ptr);
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        // The exponent is restyled: "1e+300" becomes "1E300" and "1e-07" becomes "1E-07".
        const size_t digits = text[e + 1] == '+' ? e + 2 : e + 1;
        text = text.substr(0, e) + "E" + text.substr(digits);
    }
    return text;
}

double ReadFloatText(const std::string& text)
{
    const std::string upper = UpperCaseStr(text);
    // The words are compared in upper case, so "nan" and "-inf" are read as well.
    if (upper == "NAN") {
        return std::nan("");
    }
    if (upper == "INF" || upper == "+INF") {
        return HUGE_VAL;
    }
    if (upper == "-INF") {
        return -HUGE_VAL;
    }
    return TextToFloat(text);
}

// ---- entry points ---------------------------------------------------------------------------

std::unique_ptr<TLcValueObject> ObjectFromCode(const std::string& text, size_t& at)
{
    // The type code is the text from at up to the first "=".
    const size_t sign = Find(text, kTypeSign, at);
    if (sign == std::string::npos) {
        Corrupt("Object type specifier not found.");
    }
    const size_t length = sign - at;
    int found = -1;
    // Only codes of one or two bytes are looked up, so Variant's empty code never matches; for
    // example "AR=2;" has length 2 and matches "AR".
    if (length >= 1 && length <= kLongestTypeCode) {
        for (int t = 0; t < kLcValueTypeCount; ++t) {
            if (text.compare(at, length, kTypeCodes[t]) == 0 && std::strlen(kTypeCodes[t]) == length) {
                found = t;
                break;
            }
        }
    }
    if (found < 0) {
        // At most 32 bytes of an unknown code are quoted, so a long run of garbage does not bloat
        // the message.
        Corrupt("Unknown object type specifier \"" + text.substr(at, std::min(length, kQuotedCodeBytes)) + "\".");
    }
    if (found == vt_Null) {
        // ReadShort consumes the "X=...;" item; whatever stands between "=" and ";" is discarded.
        ReadShort(text, at, TypeCode(vt_Null));
        return nullptr;
    }
    std::unique_ptr<TLcValueObject> object = ObjectFromType(static_cast<TLcValueType>(found));
    // The new object's from_Code reads its own item and moves at past it.
    object->from_Code(text, at);
    return object;
}

void WriteCode(TLcValueObject& object, TLcHugeString& builder)
{
    // The shared walk applies this format's write steps to object.
    lc_detail::WriteValue(kCodeFormat, object, builder);
}

void ReadCode(TLcValueObject& object, const std::string& text, size_t& at)
{
    // The shared walk applies this format's read steps, moving at past the value.
    lc_detail::ReadValue(kCodeFormat, object, text, at);
}
