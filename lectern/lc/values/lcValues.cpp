/*
 * Implements the scalar value classes: every conversion they support, their failure messages, and
 * the bridges from a value object to the two text formats and back. A getter or setter that a
 * class does not override raises EConvertError with a "Can not convert …" message, built by
 * FailGet or FailSet from fixed endings and the class name. Reading a float, currency or date-time
 * as a whole number or a currency goes through integer helpers that work on the double's exact
 * binary value and answer false instead of wrapping. Type-bit sets decide what TypeCheck and
 * IsSimpleType accept. ObjectFromType maps each type ordinal to a fresh empty object.
 */
#include "lectern/lc/values/lcValues.h"

#include "classlib/PlatformText.h"
#include "lectern/lc/values/lcCodeFormat.h"
#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/values/lcValueContainers.h"
#include "lectern/lc/values/lcXmlRpc.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// ---- failures -------------------------------------------------------------------------------

// Endings of the getters' messages: "Can not convert " + class name + ending.
constexpr const char* kToBoolean = " to Boolean.";
constexpr const char* kToCurrency = " to Currency.";
constexpr const char* kToDateTime = " to TDateTime.";
constexpr const char* kToException = " to TLcExceptionValue.";
constexpr const char* kToVarName = " to TLcVariableName.";
constexpr const char* kToInteger = " to Integer.";
constexpr const char* kToFloat = " to Float.";
constexpr const char* kToString = " to AnsiString.";
constexpr const char* kToWideString = " to WideString.";
constexpr const char* kToText = " to Text.";
constexpr const char* kToStream = " to TStream.";
constexpr const char* kToVariant = " to Variant.";

// Sources of the setters' messages: "Can not convert " + source + " to " + class name + ".".
constexpr const char* kFromBoolean = "Boolean";
constexpr const char* kFromCurrency = "Currency";
constexpr const char* kFromDateTime = "TDateTime";
constexpr const char* kFromException = "TLcExceptionValue";
constexpr const char* kFromVarName = "TLcVariableName";
constexpr const char* kFromInteger = "Integer";
constexpr const char* kFromFloat = "Float";
constexpr const char* kFromString = "AnsiString";
constexpr const char* kFromStream = "TStream";
constexpr const char* kFromVariant = "Variant";

// [[noreturn]] lets each failing getter end in this call without a return statement; the message
// is "Can not convert " + class name + ending, for example "Can not convert TLcBooleanValue to
// Float.".
[[noreturn]] void FailGet(const TObject& self, const char* ending)
{
    throw EConvertError(std::string("Can not convert ") + self.ClassName() + ending);
}

// Builds the setter message, which puts the source before the class name: "Can not convert Float
// to TLcBooleanValue.".
[[noreturn]] void FailSet(const TObject& self, const char* source)
{
    throw EConvertError(std::string("Can not convert ") + source + " to " + self.ClassName() + ".");
}

using lc_detail::TypeBit;

// One bit per simple type, so IsSimpleType is one mask test; containers, Null and Variant are left
// out.
constexpr uint32_t kSimpleTypes = TypeBit(vt_Variable) | TypeBit(vt_Exception) | TypeBit(vt_Text) |
                                  TypeBit(vt_String) | TypeBit(vt_WideString) | TypeBit(vt_Boolean) |
                                  TypeBit(vt_Integer) | TypeBit(vt_Cardinal) | TypeBit(vt_LargeInt) |
                                  TypeBit(vt_Float) | TypeBit(vt_Currency) | TypeBit(vt_DateTime) |
                                  TypeBit(vt_ByteStream) | TypeBit(vt_OID);

// ---- text readings --------------------------------------------------------------------------

template <class Char>
bool AnyTextIsTrue(const std::basic_string<Char>& text)
{
    // Any text longer than the longest false word can only be true, so it is answered without
    // building a copy.
    constexpr size_t kLongestFalseWord = 5;   // "FALSE"
    if (text.empty() || text.size() > kLongestFalseWord) {
        // Reached for empty text (false) and for text of six or more characters (true).
        return !text.empty();
    }
    std::string upper;
    for (const Char c : text) {
        // Goes through the unsigned type so that a signed char above 0x7F does not turn into a
        // huge code when it is widened.
        const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
        if (code > 0x7F) {
            return true;   // none of the false words holds such a character
        }
        // Only ASCII letters are folded to upper case, so "no", "No" and "NO" all become "NO".
        upper += static_cast<char>(code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code);
    }
    // For example "f" becomes "F" and reads false, while "yes" or "1" reads true.
    return upper != "0" && upper != "F" && upper != "N" && upper != "FALSE" && upper != "NO";
}

using lc_detail::Widen;
std::string Narrow(const std::u16string& s) { return plat::WideToSystem(s); }

// ---- numbers --------------------------------------------------------------------------------
//
// Rounding and truncation work on the exact binary value of the double: frexp and ldexp are
// exact, and the rest is integer arithmetic, so the result does not depend on the FPU's
// rounding mode. Each helper answers false for NaN, infinities and results beyond int64.

constexpr int kMantissaBits = 53;            // of a double, the hidden bit included
constexpr uint64_t kTwoPow63 = uint64_t{1} << 63;
// Splitting the scale into 625 times 2^4 keeps the multiplier small, so mantissa times odd stays
// below 2^63, and lets the power of two move into the shift exactly.
constexpr uint32_t kCurrencyScaleOdd = 625;  // 10 000 = 625 * 2^4
constexpr int kCurrencyScalePow2 = 4;
constexpr int64_t kCurrencyScale = 10000;

// Applies the sign to a magnitude and checks the int64 range: a negative magnitude may reach 2^63,
// which becomes the minimum, while a positive one must stay below it.
bool FitInt64(bool negative, uint64_t magnitude, int64_t& result)
{
    if (negative) {
        if (magnitude > kTwoPow63) {
            return false;
        }
        result = magnitude == kTwoPow63 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude >= kTwoPow63) {
            return false;
        }
        result = static_cast<int64_t>(magnitude);
    }
    return true;
}

// x * (odd * 2^pow2) rounded to the nearest integer, halves to even. odd must stay below
// 2^10, so that the mantissa times odd fits in 63 bits.
bool RoundScaledHalfEven(double x, uint32_t odd, int pow2, int64_t& result)
{
    if (!std::isfinite(x)) {
        return false;
    }
    // Zero is handled here because frexp would give a zero fraction and the mantissa steps below
    // would have nothing to work on.
    if (x == 0) {
        result = 0;
        return true;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);   // in [0.5, 1)
    // The fraction in [0.5, 1) times 2^53 is the exact 53-bit integer mantissa, so |x| equals
    // mantissa * 2^(exponent - 53).
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, kMantissaBits));
    const uint64_t product = mantissa * odd;
    // Example: x = 2.5 gives fraction 0.625, exponent 2, mantissa 5 * 2^50 and, with odd 1 and
    // pow2 0, shift -51; for 1.5 as currency the product is 1875 * 2^51 and the shift -48, which
    // yields exactly 15000.
    const int shift = exponent - kMantissaBits + pow2;   // |x| * scale = product * 2^shift
    uint64_t magnitude = 0;
    if (shift >= 0) {
        // A left shift past 63 bits, or a product that would exceed 2^63 once shifted, is out of
        // int64 range; exactly 2^63 is let through so that FitInt64 can still accept it as the
        // negative minimum.
        if (shift > 63 || product > (kTwoPow63 >> shift)) {
            return false;
        }
        magnitude = product << shift;
    } else if (shift > -64) {
        const int dropped = -shift;
        magnitude = product >> dropped;
        // rest holds the dropped bits and half is their midpoint; for 2.5 the magnitude is 2 and
        // rest equals half, so it stays at the even 2, while 3.5 rounds up to 4.
        const uint64_t rest = product & ((uint64_t{1} << dropped) - 1);
        const uint64_t half = uint64_t{1} << (dropped - 1);
        if (rest > half || (rest == half && (magnitude & 1) != 0)) {
            ++magnitude;
        }
    }   // else below a half: 0
    // The sign is applied only after rounding the magnitude, so ties go to even on both sides of
    // zero.
    return FitInt64(x < 0, magnitude, result);
}

bool RoundHalfEven(double x, int64_t& result) { return RoundScaledHalfEven(x, 1, 0, result); }

bool Truncate(double x, int64_t& result)
{
    if (!std::isfinite(x)) {
        return false;
    }
    const double whole = std::trunc(x);
    // 2^63 converts to double exactly, so the test admits -2^63 and refuses every whole value at
    // or above 2^63 before the cast, which would otherwise have no defined result.
    const double limit = static_cast<double>(kTwoPow63);
    if (whole < -limit || whole >= limit) {
        return false;
    }
    result = static_cast<int64_t>(whole);
    return true;
}

// A currency amount rounded to whole units, halves to even.
int64_t RoundCurrency(Currency value)
{
    // Integer division truncates toward zero and the remainder keeps the dividend's sign; for
    // -15000 (-1.5) whole is -1 and rest -5000.
    int64_t whole = value / kCurrencyScale;
    const int64_t rest = value % kCurrencyScale;
    const int64_t restSize = rest < 0 ? -rest : rest;
    // A tie moves away from an odd whole, away from zero: -15000 becomes -2 and 25000 (2.5) stays
    // 2.
    if (restSize > kCurrencyScale / 2 || (restSize == kCurrencyScale / 2 && (whole & 1) != 0)) {
        whole += value < 0 ? -1 : 1;
    }
    return whole;
}

// The readings of a float-like value as an integer or currency, failing with the class's
// message when the value has none.
int64_t RoundedOrFail(double x, const TObject& self)
{
    int64_t result = 0;
    // Both a non-finite value and one outside int64 report the Integer ending, whatever the caller
    // asked for.
    if (!RoundHalfEven(x, result)) {
        FailGet(self, kToInteger);
    }
    return result;
}

int64_t TruncatedOrFail(double x, const TObject& self)
{
    int64_t result = 0;
    if (!Truncate(x, result)) {
        FailGet(self, kToInteger);
    }
    return result;
}

Currency FloatToCurrencyOrFail(double x, const TObject& self)
{
    Currency result = 0;
    // Rounds x times 10 000 to whole ten-thousandths, halves to even; out-of-range or non-finite
    // values report the Currency ending.
    if (!RoundScaledHalfEven(x, kCurrencyScaleOdd, kCurrencyScalePow2, result)) {
        FailGet(self, kToCurrency);
    }
    return result;
}

// Narrows a rounded or truncated reading to 32 bits, failing with the Integer ending instead of
// keeping the low bits.
int32_t IntegerOrFail(int64_t value, const TObject& self)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        FailGet(self, kToInteger);
    }
    return static_cast<int32_t>(value);
}

// A negative reading fails here as well, so -0.4 passes as 0 while -0.6 rounds to -1 and fails.
uint32_t CardinalOrFail(int64_t value, const TObject& self)
{
    if (value < 0 || value > std::numeric_limits<uint32_t>::max()) {
        FailGet(self, kToInteger);
    }
    return static_cast<uint32_t>(value);
}

// ---- variants -------------------------------------------------------------------------------

bool IsIntegerVariant(TVarType type)
{
    switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsWideVariant(TVarType type) { return type == varOleStr || type == varStrArg; }

}  // namespace

// ---- lc_detail ------------------------------------------------------------------------------

void lc_detail::FailCopy(const TObject& source, const TObject& target)
{
    throw ELcInfo(std::string("Can not copy ") + source.ClassName() + " to " + target.ClassName() + ".");
}

// kLimit is the largest whole amount whose ten-thousandths still fit in int64, 922337203685477, so
// the product below cannot overflow.
Currency lc_detail::WholeToCurrency(int64_t value, const TObject& self)
{
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / kCurrencyScale;
    if (value > kLimit || value < -kLimit) {
        FailGet(self, kToCurrency);
    }
    return value * kCurrencyScale;
}

bool lc_detail::TakeIntegerVariant(TLcSimpleValue& self, const Variant& value)
{
    if (!IsIntegerVariant(value.VarType())) {
        return false;
    }
    // Stores through SetLargeInt, so each class keeps the 64-bit value as its own SetLargeInt
    // does; a class that keeps the default passes the low 32 bits to SetInteger.
    self.SetLargeInt(value.Int64());
    return true;
}

// Widen converts from the system code page; SystemToUtf8 and Utf8ToSystem both pass through
// UTF-16.
std::u16string lc_detail::Widen(const std::string& text) { return plat::SystemToWide(text); }
std::string lc_detail::SystemToUtf8(const std::string& text) { return Utf8EncodeText(plat::SystemToWide(text)); }
std::string lc_detail::Utf8ToSystem(const std::string& utf8) { return plat::WideToSystem(Utf8DecodeText(utf8)); }
bool lc_detail::TextIsTrue(const std::string& text) { return AnyTextIsTrue(text); }
bool lc_detail::TextIsTrue(const std::u16string& text) { return AnyTextIsTrue(text); }
// Each parser answers 0 for empty text without calling the lcInfo reader; any other text is
// parsed, and whatever that reader does on bad text applies.
Currency lc_detail::ParseCurrency(const std::string& text) { return text.empty() ? 0 : TextToCurrency(text); }
TDateTime lc_detail::ParseDateTime(const std::string& text) { return text.empty() ? 0 : TextToDateTime(text); }
int32_t lc_detail::ParseInteger(const std::string& text) { return text.empty() ? 0 : TextToInteger(text); }
int64_t lc_detail::ParseLargeInt(const std::string& text) { return text.empty() ? 0 : TextToLargeInt(text); }
double lc_detail::ParseFloat(const std::string& text) { return text.empty() ? 0 : TextToFloat(text); }

// ---- types ----------------------------------------------------------------------------------

std::string LcValueTypeName(TLcValueType type)
{
    // The names are indexed by the enumeration's ordinals, so this table must follow the enum's
    // order and hold kLcValueTypeCount entries.
    static const char* const kNames[kLcValueTypeCount] = {
        "Null",     "Variable", "FunctionCall", "Exception", "Array",    "Record",     "DataSet",
        "Text",     "String",   "WideString",   "Boolean",   "Integer",  "Cardinal",   "LargeInt",
        "Float",    "Currency", "DateTime",     "ByteStream", "OID",     "Variant",
    };
    // The enumeration is unsigned, so this one comparison covers every ordinal outside it.
    return type < kLcValueTypeCount ? kNames[type] : "";
}

bool IsSimpleType(TLcValueType type) { return lc_detail::ReadsAs(kSimpleTypes, type); }

bool IsSimpleValue(const TLcValueObject* object)
{
    // No object counts as simple, the same as a null value.
    if (object == nullptr) {
        return true;
    }
    const TLcValueType type = object->GetType();
    return type == vt_Null || IsSimpleType(type);
}

std::unique_ptr<TLcValueObject> ObjectFromType(TLcValueType type)
{
    switch (type) {
    // vt_Null gets no object at all, so callers must accept an empty pointer.
    case vt_Null: return nullptr;
    case vt_Variable: return std::make_unique<TLcVariableName>();
    case vt_Exception: return std::make_unique<TLcExceptionValue>();
    case vt_Text: return std::make_unique<TLcTextValue>();
    case vt_String: return std::make_unique<TLcStringValue>();
    case vt_WideString: return std::make_unique<TLcWideStringValue>();
    case vt_Boolean: return std::make_unique<TLcBooleanValue>();
    case vt_Integer: return std::make_unique<TLcIntegerValue>();
    case vt_Cardinal: return std::make_unique<TLcCardinalValue>();
    case vt_LargeInt: return std::make_unique<TLcLargeIntValue>();
    case vt_Float: return std::make_unique<TLcFloatValue>();
    case vt_Currency: return std::make_unique<TLcCurrencyValue>();
    case vt_DateTime: return std::make_unique<TLcDateTimeValue>();
    case vt_ByteStream: return std::make_unique<TLcByteStream>();
    case vt_OID: return std::make_unique<TLcOIDValue>();
    case vt_FunctionCall: return std::make_unique<TLcFunctionInfo>();
    case vt_Array: return std::make_unique<TLcArray>();
    case vt_Record: return std::make_unique<TLcRecord>();
    case vt_Variant: return std::make_unique<TLcValue>();
    case vt_DataSet: return std::make_unique<TLcDataSet>();
    // Any ordinal the enumeration does not name ends here.
    default: throw ELcInfo("Unsupported object type in function ObjectFromType.");
    }
}

// ---- TLcValueObject -------------------------------------------------------------------------

void TLcValueObject::Kill() { delete this; }

// The four text operations hand the whole object to the format units, which pick the step for its
// most derived class.
void TLcValueObject::from_Code(const std::string& text, size_t& at) { ReadCode(*this, text, at); }
void TLcValueObject::from_XMLrpc(const std::string& text, size_t& at) { ReadXmlRpc(*this, text, at); }
void TLcValueObject::to_Code(TLcHugeString& builder) { WriteCode(*this, builder); }
void TLcValueObject::to_XMLRPC(TLcHugeString& builder) { WriteXmlRpc(*this, builder); }

// ---- TLcSimpleValue: failures and forwarding defaults ---------------------------------------

void TLcSimpleValue::Extracted() { delete this; }

// Each failing getter ends in a [[noreturn]] call, which is why none of them returns a value.
bool TLcSimpleValue::GetBoolean() { FailGet(*this, kToBoolean); }
Currency TLcSimpleValue::GetCurrency() { FailGet(*this, kToCurrency); }
TDateTime TLcSimpleValue::GetDateTime() { FailGet(*this, kToDateTime); }
std::string TLcSimpleValue::GetException() { FailGet(*this, kToException); }
std::string TLcSimpleValue::GetVarName() { FailGet(*this, kToVarName); }
int32_t TLcSimpleValue::GetInteger() { FailGet(*this, kToInteger); }
// Forwarding chain: GetCardinal keeps the low 32 bits of GetLargeInt, which reads GetInteger, so a
// class that supports only GetInteger gets all three readings.
uint32_t TLcSimpleValue::GetCardinal() { return static_cast<uint32_t>(GetLargeInt()); }
int64_t TLcSimpleValue::GetLargeInt() { return GetInteger(); }
double TLcSimpleValue::GetFloat() { FailGet(*this, kToFloat); }
std::string TLcSimpleValue::GetString() { FailGet(*this, kToString); }
std::u16string TLcSimpleValue::GetWideString() { FailGet(*this, kToWideString); }
std::string TLcSimpleValue::GetText() { FailGet(*this, kToText); }
TStream* TLcSimpleValue::GetByteStream() { FailGet(*this, kToStream); }
int64_t TLcSimpleValue::GetOID() { return GetLargeInt(); }
// Reads the value's id through GetLargeInt and asks the object manager for that object.
TObject* TLcSimpleValue::GetLinkedObject() { return GetObjectManager()->FindObject(GetLargeInt()); }
Variant TLcSimpleValue::GetVariant() { FailGet(*this, kToVariant); }

// At this level both true and false raise ELcInfo, not EConvertError; the simple classes override
// it.
void TLcSimpleValue::SetNull(bool)
{
    throw ELcInfo(std::string("Can not re-set ") + ClassName() + " to NULL.");
}
void TLcSimpleValue::SetBoolean(bool) { FailSet(*this, kFromBoolean); }
void TLcSimpleValue::SetCurrency(Currency) { FailSet(*this, kFromCurrency); }
void TLcSimpleValue::SetDateTime(TDateTime) { FailSet(*this, kFromDateTime); }
void TLcSimpleValue::SetException(const std::string&) { FailSet(*this, kFromException); }
void TLcSimpleValue::SetVarName(const std::string&) { FailSet(*this, kFromVarName); }
void TLcSimpleValue::SetInteger(int32_t) { FailSet(*this, kFromInteger); }
void TLcSimpleValue::SetCardinal(uint32_t value) { SetLargeInt(value); }
// Keeps only the low 32 bits; a class without SetInteger then fails with the Integer source in its
// message.
void TLcSimpleValue::SetLargeInt(int64_t value) { SetInteger(static_cast<int32_t>(value)); }
void TLcSimpleValue::SetFloat(double) { FailSet(*this, kFromFloat); }
void TLcSimpleValue::SetString(const std::string&) { FailSet(*this, kFromString); }
// Stores UTF-8 through SetString, so a class that lacks SetString fails with the AnsiString
// source.
void TLcSimpleValue::SetWideString(const std::u16string& value) { SetString(Utf8EncodeText(value)); }
// The system-code-page text is widened and then encoded as UTF-8 before reaching SetString.
void TLcSimpleValue::SetText(const std::string& value) { SetString(Utf8EncodeText(Widen(value))); }
void TLcSimpleValue::SetByteStream(TStream*) { FailSet(*this, kFromStream); }
void TLcSimpleValue::SetOID(int64_t value) { SetLargeInt(value); }
void TLcSimpleValue::SetLinkedObject(TObject* object) { SetLargeInt(GetObjectManager()->FindOID(object)); }
// At this level SetVariant raises instead of answering false; the classes that override it answer
// false for variants they refuse.
bool TLcSimpleValue::SetVariant(const Variant&) { FailSet(*this, kFromVariant); }

// ---- TLcExceptionValue, TLcVariableName -----------------------------------------------------

std::u16string TLcExceptionValue::GetWideString() { return Widen(FValue); }
// The variant holds the stored 8-bit string as it is.
Variant TLcExceptionValue::GetVariant() { return Variant(FValue); }

std::u16string TLcVariableName::GetWideString() { return Widen(FValue); }
Variant TLcVariableName::GetVariant() { return Variant(FValue); }

// ---- TLcByteStream --------------------------------------------------------------------------

void TLcByteStream::CopyFrom(TLcValueObject& source)
{
    // Copying requires the exact same class; any other source raises ELcInfo through FailCopy.
    auto* same = dynamic_cast<TLcByteStream*>(&source);
    if (same == nullptr) {
        lc_detail::FailCopy(source, *this);
    }
    // GetByteStream makes an empty stream in the source when it has none, so the copy always
    // receives a stream.
    SetByteStream(same->GetByteStream());
}

void TLcByteStream::Extracted()
{
    // release gives up ownership without freeing, so the stream survives the delete below.
    static_cast<void>(FStream.release());   // now owned by whoever asked for it
    delete this;
}

bool TLcByteStream::TypeCheck(TLcValueType type) const { return lc_detail::ReadsAs(lc_detail::kReadsAsStream, type); }

std::unique_ptr<TLcValueObject> TLcByteStream::copyOf()
{
    auto copy = std::make_unique<TLcByteStream>();
    copy->CopyFrom(*this);
    return copy;
}
// Without a stream the answer is empty text and no stream is made.
std::string TLcByteStream::GetString() { return FStream ? FStream->DataString() : std::string(); }
std::u16string TLcByteStream::GetWideString() { return Widen(GetString()); }
Variant TLcByteStream::GetVariant() { return Variant(GetString()); }

TStream* TLcByteStream::GetByteStream()
{
    // The stream is made on first request, so a fresh or nulled value hands back an empty stream
    // rather than none.
    if (!FStream) {
        FStream = std::make_unique<TMemoryStream>();
    }
    return FStream.get();
}

void TLcByteStream::SetNull(bool null)
{
    if (null) {
        FStream.reset();
    }
}

void TLcByteStream::SetByteStream(TStream* stream)
{
    // A null stream means null content: the own stream is freed.
    if (stream == nullptr) {
        FStream.reset();
        return;
    }
    // Handing back the value's own stream leaves it untouched, since clearing it first would empty
    // the source of the copy.
    if (stream == FStream.get()) {
        return;
    }
    if (FStream) {
        FStream->Clear();
    } else {
        FStream = std::make_unique<TMemoryStream>();
    }
    // The copy starts from the source's beginning whatever its position, then both streams are set
    // back to where the source stood.
    const int64_t position = stream->Position();
    FStream->CopyFrom(*stream, 0);   // 0: the whole of stream, from its start
    stream->SetPosition(position);
    FStream->SetPosition(position);
}

// ---- TLcBooleanValue ------------------------------------------------------------------------

Currency TLcBooleanValue::GetCurrency() { return FValue ? kCurrencyScale : 0; }
// Currency reading of the Boolean: true is 10000 ten-thousandths (1.0), false is 0.
Variant TLcBooleanValue::GetVariant() { return Variant(FValue); }

bool TLcBooleanValue::SetVariant(const Variant& value)
{
    // Only a Boolean variant is taken; numbers or text are answered with false.
    if (value.VarType() != varBoolean) {
        return false;
    }
    FValue = value.Boolean();
    return true;
}

// ---- TLcStringValue -------------------------------------------------------------------------

std::u16string TLcStringValue::GetWideString() { return Widen(FValue); }
Variant TLcStringValue::GetVariant() { return Variant(FValue); }

bool TLcStringValue::SetVariant(const Variant& value)
{
    // An 8-bit variant is stored as given; a wide one is narrowed to the system code page.
    if (value.VarType() == varString) {
        FValue = value.String();
    } else if (IsWideVariant(value.VarType())) {
        FValue = Narrow(value.WideString());
    } else {
        return false;
    }
    return true;
}

// ---- TLcWideStringValue ---------------------------------------------------------------------

std::string TLcWideStringValue::GetString() { return Narrow(FValue); }
Variant TLcWideStringValue::GetVariant() { return Variant(FValue); }
// The bytes are decoded as UTF-8, while GetString answers in the system code page.
void TLcWideStringValue::SetString(const std::string& value) { FValue = Utf8DecodeText(value); }

bool TLcWideStringValue::SetVariant(const Variant& value)
{
    if (value.VarType() == varString) {
        // An 8-bit variant is widened from the system code page; a wide one is stored as given.
        FValue = Widen(value.String());
    } else if (IsWideVariant(value.VarType())) {
        FValue = value.WideString();
    } else {
        return false;
    }
    return true;
}

// ---- TLcTextValue ---------------------------------------------------------------------------

std::string TLcTextValue::GetString() { return Narrow(Utf8DecodeText(FValue)); }
// The stored UTF-8 bytes are decoded straight to UTF-16.
std::u16string TLcTextValue::GetWideString() { return Utf8DecodeText(FValue); }
// The variant carries the text narrowed to the system code page, not the stored UTF-8 bytes.
Variant TLcTextValue::GetVariant() { return Variant(GetString()); }
void TLcTextValue::SetWideString(const std::u16string& value) { FValue = Utf8EncodeText(value); }
void TLcTextValue::SetText(const std::string& value) { FValue = Utf8EncodeText(Widen(value)); }

bool TLcTextValue::SetVariant(const Variant& value)
{
    if (value.VarType() == varString) {
        SetText(value.String());
    } else if (IsWideVariant(value.VarType())) {
        SetWideString(value.WideString());   // the same as SetText, without a detour through the code page
    } else {
        return false;
    }
    return true;
}

// ---- the integer classes --------------------------------------------------------------------

Currency TLcIntegerValue::GetCurrency() { return Currency{FValue} * kCurrencyScale; }
// The int32 range times 10 000 always fits in int64, so this reading cannot fail.
std::string TLcIntegerValue::GetString() { return IntegerToText(FValue); }
std::u16string TLcIntegerValue::GetWideString() { return Widen(GetString()); }
Variant TLcIntegerValue::GetVariant() { return Variant(FValue); }

// Any size of integer variant is taken; the value goes through SetLargeInt and so reaches
// SetInteger with its low 32 bits.
bool TLcIntegerValue::SetVariant(const Variant& value) { return lc_detail::TakeIntegerVariant(*this, value); }

Currency TLcCardinalValue::GetCurrency() { return Currency{FValue} * kCurrencyScale; }
std::string TLcCardinalValue::GetString() { return CardinalToText(FValue); }
std::u16string TLcCardinalValue::GetWideString() { return Widen(GetString()); }
Variant TLcCardinalValue::GetVariant() { return Variant(FValue); }

// TLcCardinalValue has no SetLargeInt of its own, so the low 32 bits reach SetInteger and are kept
// as unsigned.
bool TLcCardinalValue::SetVariant(const Variant& value) { return lc_detail::TakeIntegerVariant(*this, value); }


bool TLcOIDValue::SetVariant(const Variant& value)
{
    if (!IsIntegerVariant(value.VarType())) {
        return false;
    }
    try {
        // SetOID stores the value directly here; if storing raises anything, the value is reset to
        // 0 before the failure passes on.
        SetOID(value.Int64());
    } catch (...) {
        FValue = NullValue();
        throw;
    }
    return true;
}

// ---- TLcFloatValue, TLcCurrencyValue, TLcDateTimeValue --------------------------------------

Currency TLcFloatValue::GetCurrency() { return FloatToCurrencyOrFail(FValue, *this); }
// Rounds half to even, then checks the 32-bit range: 2.5 gives 2, 3.5 gives 4, and 3e9 fails with
// the Integer message.
int32_t TLcFloatValue::GetInteger() { return IntegerOrFail(RoundedOrFail(FValue, *this), *this); }
uint32_t TLcFloatValue::GetCardinal() { return CardinalOrFail(RoundedOrFail(FValue, *this), *this); }
int64_t TLcFloatValue::GetLargeInt() { return RoundedOrFail(FValue, *this); }
std::string TLcFloatValue::GetString() { return FloatToText(FValue); }
std::u16string TLcFloatValue::GetWideString() { return Widen(GetString()); }
Variant TLcFloatValue::GetVariant() { return Variant(FValue); }

bool TLcFloatValue::SetVariant(const Variant& value)
{
    // A date variant is refused here, although TLcDateTimeValue accepts it.
    if (value.VarType() != varSingle && value.VarType() != varDouble) {
        return false;
    }
    FValue = value.Float();
    return true;
}

bool TLcCurrencyValue::GetBoolean() { return FValue != 0; }
// The amount is rounded to whole units first, then checked against the 32-bit range.
int32_t TLcCurrencyValue::GetInteger() { return IntegerOrFail(RoundCurrency(FValue), *this); }
uint32_t TLcCurrencyValue::GetCardinal() { return CardinalOrFail(RoundCurrency(FValue), *this); }
int64_t TLcCurrencyValue::GetLargeInt() { return RoundCurrency(FValue); }
// 15000 becomes 1.5; the amount is converted to double before the division, so the fraction is
// kept.
double TLcCurrencyValue::GetFloat() { return static_cast<double>(FValue) / kCurrencyScale; }
std::string TLcCurrencyValue::GetString() { return CurrencyToText(FValue); }
std::u16string TLcCurrencyValue::GetWideString() { return Widen(GetString()); }
Variant TLcCurrencyValue::GetVariant() { return Variant::FromCurrency(FValue); }

bool TLcCurrencyValue::SetVariant(const Variant& value)
{
    if (value.VarType() != varCurrency) {
        return false;
    }
    FValue = value.Currency();   // a currency variant is already whole ten-thousandths
    return true;
}

// The day number times 10 000, rounded half to even; a date-time of 1.5 becomes 15000.
Currency TLcDateTimeValue::GetCurrency() { return FloatToCurrencyOrFail(FValue, *this); }
// Truncation drops the time of day toward zero, so 36526.75 gives 36526 and -0.5 gives 0.
int32_t TLcDateTimeValue::GetInteger() { return IntegerOrFail(TruncatedOrFail(FValue, *this), *this); }
uint32_t TLcDateTimeValue::GetCardinal() { return CardinalOrFail(TruncatedOrFail(FValue, *this), *this); }
int64_t TLcDateTimeValue::GetLargeInt() { return TruncatedOrFail(FValue, *this); }
std::string TLcDateTimeValue::GetString() { return DateTimeToText(FValue); }
std::u16string TLcDateTimeValue::GetWideString() { return Widen(GetString()); }
Variant TLcDateTimeValue::GetVariant() { return Variant::FromDate(FValue); }

bool TLcDateTimeValue::SetVariant(const Variant& value)
{
    const TVarType type = value.VarType();
    // Single, double and date variants are all taken as the day number through Float.
    if (type != varSingle && type != varDouble && type != varDate) {
        return false;
    }
    FValue = value.Float();
    return true;
}
