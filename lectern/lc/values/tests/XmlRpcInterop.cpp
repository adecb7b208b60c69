// Test helper for the XML-RPC interop check with another program's reader and writer
// (XmlRpcInterop.py).
//
//   XmlRpcInterop read    reads documents separated by NUL bytes from stdin and prints, one line
//                         of JSON each, the value each reads as (a holder's reading) in a neutral
//                         form, or {"error": ...}:
//                           null, {"int": "12"}, {"bool": true}, {"str": "..."}, {"float": "2.5"},
//                           {"date": "yyyymmddThh:mm:ss"}, {"b64": "..."}, {"array": [...]},
//                           {"struct": [[name, value], ...]}, {"fault": [code, message]},
//                           {"call": name, "fields": [[name, value], ...]}
//   XmlRpcInterop write   reads values that the other program made from stdin, one after the
//                         other in the form below, builds each in our value model and prints
//                         the XML-RPC text our writer makes of it, one line of JSON each, or
//                         {"error": ...} when our writer refuses the value:
//                           N                     no value
//                           B0, B1                Boolean
//                           I<decimal>;           integer (32 bits)
//                           F<text>;              float
//                           S<n>:<n bytes>        text in UTF-8
//                           D<yyyymmddThh:mm:ss>  date-time
//                           X<n>:<n bytes>        bytes
//                           A<n>; and n values    array
//                           R<n>; and n times S-like name and value    struct
//                           E<code>;<n>:<bytes>   fault (an exception value inside a value)
//                           C<n>:<name> P<array>  a call with positional parameters
//                           C<n>:<name> K<struct> a call with named parameters
//                         Integers and texts go into each of the model's classes in turn.
#include "lectern/lc/values/lcXmlRpc.h"

#include "classlib/PlatformText.h"
#include "lectern/lc/values/lcCodeFormat.h"
#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/base/lcInfo.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

std::string Json(const std::string& bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<uint8_t>(c) < 0x20) {
            char escape[8];
            // Six characters plus the terminator fit the eight-byte buffer. The byte goes through
            // uint8_t before unsigned so the value printed is the byte's own 0 to 31.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<uint8_t>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Converts system code page text to UTF-8 by way of the wide form. Field, function and variable
// names are stored as system text, as the write mode's Utf8ToSystem calls show.
std::string Utf8(const std::string& system) { return Utf8EncodeText(plat::SystemToWide(system)); }

// The json argument is inserted without escaping, so callers pass text already formed by Json,
// Form or a literal.
std::string Tagged(const char* tag, const std::string& json) { return std::string("{\"") + tag + "\": " + json + "}"; }

// A two-element array of an escaped name and an already formed value, the shape used for struct
// members and call fields.
std::string Pair(const std::string& name, const std::string& value) { return "[" + Json(name) + ", " + value + "]"; }

// The neutral form of a value as the reader gives it.
std::string Form(TLcValueObject* value);

std::string Members(TLcRecord& record)
{
    std::string out;
    // The qualified TLcRecord::Count skips any override in a derived class such as
    // TLcFunctionInfo, so only the record's own fields are listed, in index order.
    for (int32_t i = 0, count = record.TLcRecord::Count(); i < count; ++i) {
        out += (i ? ", " : "") + Pair(Utf8(record.FieldName(i)), Form(record.FieldObject(i)));
    }
    return "[" + out + "]";
}

// A fault's code and message: "#code:message" or the message alone.
std::string FaultForm(const std::string& text)
{
    // "#12:boom" gives ["12", "boom"] and "#:x" gives ["", "x"]. Text without a leading '#' or
    // without a colon, such as "boom" or "#12", gets code "0" with the whole text as message. This
    // matches the write mode, which stores code "0" as the bare message.
    const size_t colon = text.find(':');
    if (text.size() > 1 && text[0] == '#' && colon != std::string::npos) {
        return "[" + Json(text.substr(1, colon - 1)) + ", " + Json(text.substr(colon + 1)) + "]";
    }
    return "[" + Json("0") + ", " + Json(text) + "]";
}

std::string Form(TLcValueObject* value)
{
    if (value == nullptr) {
        return "null";
    }
    // A holder prints as its content, recursively, so a holder inside a holder also reads as its
    // innermost value.
    if (auto* holder = dynamic_cast<TLcValue*>(value)) {
        return Form(holder->GetObject());
    }
    if (auto* v = dynamic_cast<TLcSimpleValue*>(value)) {
        switch (v->GetType()) {
        case vt_Integer:
        case vt_Cardinal:
        case vt_LargeInt:
        // All four integer classes print under one "int" tag, as the decimal text of their 64-bit
        // value.
        case vt_OID: return Tagged("int", Json(LargeIntToText(v->GetLargeInt())));
        case vt_Boolean: return Tagged("bool", v->GetBoolean() ? "true" : "false");
        case vt_String: return Tagged("str", Json(v->GetString()));
        // The dynamic_cast to a reference throws std::bad_cast if a vt_Text value is not a
        // TLcTextValue, and Read does not catch that.
        case vt_Text: return Tagged("str", Json(dynamic_cast<TLcTextValue&>(*v).Utf8Bytes()));
        case vt_WideString: return Tagged("str", Json(Utf8EncodeText(v->GetWideString())));
        case vt_Variable: return Tagged("str", Json(Utf8(v->GetVarName())));
        case vt_Float: return Tagged("float", Json(ExactFloatText(v->GetFloat())));
        case vt_Currency: return Tagged("float", Json(CurrencyToText(v->GetCurrency())));
        case vt_DateTime: return Tagged("date", Json(DateTimeToISO(v->GetDateTime())));
        case vt_ByteStream: {
            std::string b64;
            // Line breaks are dropped from the Base64 text, so the form is one unbroken string
            // however the encoder wraps its lines.
            for (const char c : Base64EncodeText(v->GetString())) {
                if (c != '\r' && c != '\n') {
                    b64 += c;
                }
            }
            return Tagged("b64", Json(b64));
        }
        case vt_Exception: return Tagged("fault", FaultForm(v->GetException()));
        // Types without a neutral form print as the JSON string "?" rather than a tagged object.
        default: return "\"?\"";
        }
    }
    // A data set prints as a struct with LC.DATASET.FIELDS, an array of one struct per field, and
    // LC.DATASET.ROWS, each row's own form. A field gets Size only when it is nonzero and Required
    // only when it is true.
    if (auto* set = dynamic_cast<TLcDataSet*>(value)) {
        std::string fields;
        for (int32_t i = 0; i < set->FieldCount(); ++i) {
            std::string field = Pair("Name", Tagged("str", Json(Utf8(set->FieldName(i))))) + ", " +
                                Pair("Type", Tagged("str", Json(FieldTypeCode(set->FieldTypeAt(i)))));
            if (set->FieldSizeAt(i) != 0) {
                field += ", " + Pair("Size", Tagged("int", Json(IntegerToText(set->FieldSizeAt(i)))));
            }
            if (set->FieldRequiredAt(i)) {
                field += ", " + Pair("Required", Tagged("bool", "true"));
            }
            fields += (i ? ", " : "") + Tagged("struct", "[" + field + "]");
        }
        std::string rows;
        for (int32_t i = 0; i < set->RowCount(); ++i) {
            rows += (i ? ", " : "") + Form(set->RowValues(i));
        }
        return Tagged("struct", "[" + Pair("LC.DATASET.FIELDS", Tagged("array", "[" + fields + "]")) + ", " +
                                    Pair("LC.DATASET.ROWS", Tagged("array", "[" + rows + "]")) + "]");
    }
    // Calls are tested before records because a call is also a TLcRecord, as Members shows. The
    // record branch would print a call as a plain struct and lose its name.
    if (auto* call = dynamic_cast<TLcFunctionInfo*>(value)) {
        return "{\"call\": " + Json(Utf8(call->FunctionName())) + ", \"fields\": " + Members(*call) + "}";
    }
    if (auto* record = dynamic_cast<TLcRecord*>(value)) {
        return Tagged("struct", Members(*record));
    }
    if (auto* array = dynamic_cast<TLcArray*>(value)) {
        std::string items;
        for (int32_t i = 0; i < array->Count(); ++i) {
            items += (i ? ", " : "") + Form(array->GetObject(i));
        }
        return Tagged("array", "[" + items + "]");
    }
    return "\"?\"";
}

int Read()
{
    // All of stdin is read first and then split at each NUL. A trailing NUL ends the last document
    // without making an empty one, because the loop stops once start reaches the size. Two NULs in
    // a row yield an empty document, which is parsed like any other.
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string document = input.substr(start, end - start);
        start = end + 1;
        // Each document gets a fresh holder. at is not compared with the document's size
        // afterwards, so text after the first value is not reported.
        TLcValue holder;
        size_t at = 0;
        try {
            holder.from_XMLrpc(document, at);
            std::cout << Form(&holder) << "\n";
        } catch (const Exception& e) {
            std::cout << Tagged("error", Json(e.Message())) << "\n";
        }
    }
    return 0;
}

// A new T, filled by set.
template <class T, class Set>
std::unique_ptr<TLcValueObject> Made(Set&& set)
{
    auto v = std::make_unique<T>();
    set(*v);
    return v;
}

// Builds the values of the write mode's input (see the top of the file).
class TValueBuilder {
public:
    // FAt is the read position in the whole input. FTurn counts every value read so far, across
    // all top-level values.
    explicit TValueBuilder(std::string input) : FInput(std::move(input)) {}

    bool AtEnd() const { return FAt >= FInput.size(); }

    // The next top-level value: a call or any value.
    std::unique_ptr<TLcValueObject> Next()
    {
        // Only a top-level value may be a call. A 'C' inside an array or struct reaches Value's
        // default case and throws "unknown value kind C".
        if (Peek() != 'C') {
            return Value();
        }
        ++FAt;
        auto call = std::make_unique<TLcFunctionInfo>();
        call->SetFunctionName(lc_detail::Utf8ToSystem(Counted()));
        // Any shape but 'P' takes the named path. If the value after it is not a record, the
        // dynamic_cast to a reference throws std::bad_cast. Example: "C1:fPA1;I5;" is f with the
        // positional array [5].
        const char shape = Take();
        std::unique_ptr<TLcValueObject> params = Value();
        if (shape == 'P') {
            // Positional parameters are kept as a single field "PARAMS" holding the array.
            call->SetObject("PARAMS", std::move(params));
        } else {
            auto& record = dynamic_cast<TLcRecord&>(*params);
            // Named parameters become the call's own fields, in the record's order, instead of one
            // PARAMS field.
            for (int32_t i = 0, count = record.TLcRecord::Count(); i < count; ++i) {
                const std::string name = record.FieldName(i);
                call->AppendField(name, record.SetObject(name, TLcStoreArg::Forget()));
            }
        }
        return call;
    }

private:
    char Peek() const
    {
        if (AtEnd()) {
            // Write does not catch std::runtime_error, so truncated or unknown input ends the
            // program instead of printing an error line.
            throw std::runtime_error("input ends inside a value");
        }
        return FInput[FAt];
    }
    char Take()
    {
        const char c = Peek();
        ++FAt;
        return c;
    }
    std::string UpTo(char stop)
    {
        // Returns the text up to the stop character and moves past it. At "12;A..." UpTo(';')
        // gives "12" and leaves FAt at 'A'.
        const size_t end = FInput.find(stop, FAt);
        if (end == std::string::npos) {
            throw std::runtime_error("input ends inside a value");
        }
        std::string piece = FInput.substr(FAt, end - FAt);
        FAt = end + 1;
        return piece;
    }
    std::string Counted()
    {
        // At "3:abcI1;" this gives "abc" and leaves FAt at 'I'. std::stoul throws
        // std::invalid_argument on text that is not a number. substr clamps at the input's end, so
        // an overlong count yields the shorter tail and pushes FAt past the end, which AtEnd then
        // treats as the end.
        const size_t n = std::stoul(UpTo(':'));
        std::string bytes = FInput.substr(FAt, n);
        FAt += n;
        return bytes;
    }

    std::unique_ptr<TLcValueObject> Value()
    {
        // The turn is taken before the kind is read, so every value advances the rotation,
        // including N and containers. A value's class depends on its position among all values
        // read: at turn 0 an integer becomes TLcIntegerValue, at turn 1 TLcLargeIntValue.
        const int turn = FTurn++;
        switch (const char kind = Take()) {
        case 'N': return nullptr;
        case 'B': {
            // Any character but '1' reads as false.
            const bool flag = Take() == '1';
            return Made<TLcBooleanValue>([&](auto& v) { v.SetBoolean(flag); });
        }
        case 'I': {
            // std::stol reads a long and the cast narrows it to 32 bits. "I-5;" gives -5.
            const int32_t n = static_cast<int32_t>(std::stol(UpTo(';')));
            std::unique_ptr<TLcSimpleValue> v;
            switch (turn % 4) {
            case 0: v = std::make_unique<TLcIntegerValue>(); break;
            case 1: v = std::make_unique<TLcLargeIntValue>(); break;
            case 2: v = std::make_unique<TLcOIDValue>(); break;
            // TLcCardinalValue is used only for n >= 0; a negative n on this turn falls back to
            // TLcIntegerValue.
            default: v = n >= 0 ? std::unique_ptr<TLcSimpleValue>(std::make_unique<TLcCardinalValue>())
                                : std::unique_ptr<TLcSimpleValue>(std::make_unique<TLcIntegerValue>());
            }
            v->SetInteger(n);
            return v;
        }
        case 'F': {
            // The end pointer is not checked, so text that does not parse gives 0.0 without an
            // error.
            const double number = std::strtod(UpTo(';').c_str(), nullptr);
            return Made<TLcFloatValue>([&](auto& v) { v.SetFloat(number); });
        }
        case 'S': {
            const std::string utf8 = Counted();
            switch (turn % 4) {
            // The string class keeps the UTF-8 bytes unchanged. Text and wide string get the
            // decoded UTF-16, and the variable name gets the system code page.
            case 0: return Made<TLcStringValue>([&](auto& v) { v.SetString(utf8); });
            case 1: return Made<TLcTextValue>([&](auto& v) { v.SetWideString(Utf8DecodeText(utf8)); });
            case 2: return Made<TLcWideStringValue>([&](auto& v) { v.SetWideString(Utf8DecodeText(utf8)); });
            default: return Made<TLcVariableName>([&](auto& v) { v.SetVarName(lc_detail::Utf8ToSystem(utf8)); });
            }
        }
        case 'D': {
            // Exactly 17 characters with no terminator, so "D20240229T12:00:00" is followed
            // directly by the next value.
            const TDateTime date = ISOToDateTime(FInput.substr(FAt, 17));
            FAt += 17;
            return Made<TLcDateTimeValue>([&](auto& v) { v.SetDateTime(date); });
        }
        case 'X': {
            const std::string bytes = Counted();
            return Made<TLcByteStream>([&](auto& v) {
                v.GetByteStream()->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            });
        }
        case 'A': {
            auto v = std::make_unique<TLcArray>();
            // The count is read once, and each element is a full recursive Value, so this builder
            // sets no depth limit.
            for (long n = std::stol(UpTo(';')); n > 0; --n) {
                v->AppendItem(Value());
            }
            return v;
        }
        case 'R': {
            auto v = std::make_unique<TLcRecord>();
            for (long n = std::stol(UpTo(';')); n > 0; --n) {
                const std::string name = lc_detail::Utf8ToSystem(Counted());
                v->AppendField(name, Value());
            }
            return v;
        }
        case 'E': {
            // Code "0" stores the message alone. Any other code stores "#code:message", which
            // FaultForm splits again. "E12;4:boom" gives "#12:boom".
            const std::string code = UpTo(';');
            const std::string message = Counted();
            return Made<TLcExceptionValue>(
                [&](auto& v) { v.SetException(code == "0" ? message : "#" + code + ":" + message); });
        }
        default: throw std::runtime_error(std::string("unknown value kind ") + kind);
        }
    }

    std::string FInput;
    size_t FAt = 0;
    int FTurn = 0;
};

int Write()
{
    TValueBuilder values(std::string((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>()));
    while (!values.AtEnd()) {
        TLcValue holder;
        // Builder exceptions are thrown here, outside the try, so they end the program. A
        // top-level N leaves the holder empty.
        holder.SetObject(values.Next());
        TLcHugeString builder;
        try {
            holder.to_XMLRPC(builder);
            std::cout << Json(builder.GetText()) << "\n";
        } catch (const ELcUnwritableCharacter& e) {
            std::cout << Tagged("error", Json(e.Message())) << "\n";
        } catch (const ELcInfo& e) {  // a name that would not read back
            std::cout << Tagged("error", Json(e.Message())) << "\n";
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing or unknown mode prints the usage and returns 2.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read") {
        return Read();
    }
    if (mode == "write") {
        return Write();
    }
    std::cerr << "usage: XmlRpcInterop read | write\n";
    return 2;
}
