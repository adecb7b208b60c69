// Shared by the fuzz targets of the two value formats: reading arbitrary text into each kind
// of container, and the round trip a text that was read must survive. Reading either gives a
// value or raises ELcInfo or EConvertError (their base ECorruptInput is all that is caught);
// writing a value that was read gives text, or the one refusal the format may make of such a
// value; nothing else may happen (no overflow, no stack exhaustion, no leak on a failure path).
#pragma once

#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/values/lcXmlRpc.h"
#include "lectern/lc/base/lcFastStrings.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The two formats: text of a value, and a value read from text.
// TRefusal: the exception by which the writer may refuse a value the reader gave.
struct TCodeFormat {
    static void Write(TLcValueObject& value, TLcHugeString& builder) { value.to_Code(builder); }
    static void Read(TLcValueObject& value, const std::string& text, size_t& at) { value.from_Code(text, at); }
    struct TRefusal {};  // never raised: the code format refuses nothing it read
};
struct TXmlRpcFormat {
    static void Write(TLcValueObject& value, TLcHugeString& builder) { value.to_XMLRPC(builder); }
    static void Read(TLcValueObject& value, const std::string& text, size_t& at) { value.from_XMLrpc(text, at); }
    // The reader takes the characters XML allows nowhere (raw, the controls also as
    // references); the writer refuses a text that holds one.
    using TRefusal = ELcUnwritableCharacter;
};

template <class TFormat>
std::string WriteValue(TLcValueObject* value)
{
    TLcValue holder;
    holder.SetObject(value != nullptr ? value->copyOf() : nullptr);
    TLcHugeString builder;
    TFormat::Write(holder, builder);
    return builder.GetText();
}

// Reads text into a new T; none when the text is refused.
template <class TFormat, class T>
std::unique_ptr<T> ReadInto(const std::string& text)
{
    auto container = std::make_unique<T>();
    size_t at = 0;
    try {
        TFormat::Read(*container, text, at);
    } catch (const ECorruptInput&) {
        return nullptr;  // ELcInfo or EConvertError: text the format refuses
    }
    return container;
}

// text reads into every container; when a holder reads it, the value's text reads back to a
// value that writes the same text again (unless the format's writer may refuse the value).
template <class TFormat, class... TMore>
void FuzzValueFormat(const std::string& text)
{
    ReadInto<TFormat, TLcRecord>(text);
    ReadInto<TFormat, TLcArray>(text);
    ReadInto<TFormat, TLcFunctionInfo>(text);
    ReadInto<TFormat, TLcDataSet>(text);
    (ReadInto<TFormat, TMore>(text), ...);
    std::unique_ptr<TLcValue> holder = ReadInto<TFormat, TLcValue>(text);
    if (!holder) {
        return;
    }
    // A value that was read and that the writer refuses in any other way is a finding: that
    // exception travels on.
    std::string written;
    try {
        written = WriteValue<TFormat>(holder->GetObject());
    } catch (const typename TFormat::TRefusal&) {
        return;
    }
    TLcValue back;
    size_t again = 0;
    TFormat::Read(back, written, again);
    const std::string rewritten = WriteValue<TFormat>(back.GetObject());
    if (again != written.size() || rewritten != written) {
        std::fprintf(stderr, "round trip differs:\n%s\n%s\n", written.c_str(), rewritten.c_str());
        std::abort();
    }
}
