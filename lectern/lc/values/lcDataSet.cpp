/*
 * Implements the table value. TLcDataRow keeps the field definitions (a name list plus type, size
 * and required arrays indexed by field number), a list of rows held as TLcArray objects, and the
 * cursor FRow; GetObject and SetObject by name read and write the row under the cursor. SetObject
 * stores into a row's existing slot, into a new slot of an existing row, or into a fresh row
 * placed at FRow, and then gives an untyped field a default type taken from the stored value.
 * TLcDataRow refuses the value-object operations, and TLcDataSet overrides every one of them.
 * CopyFrom builds into a local data set and moves it in with TakeOver only once it is complete.
 * StringForm and TextForm walk every row with the cursor and put it back afterwards.
 */
#include "lectern/lc/values/lcDataSet.h"

#include "classlib/PlatformText.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/base/lcInfo.h"
#include "lectern/lc/base/lcLog.h"

#include <utility>

namespace {

using lc_detail::SystemToUtf8;
using lc_detail::Utf8ToSystem;

// One code per TLcFieldTypes value, in enum order, because the enum value is used directly as the
// index; a new enumerator needs its code at the matching position.
constexpr const char* kFieldTypeCodes[kLcFieldTypeCount] = {
    "U",  "S",  "SI", "I",  "WI", "B",  "F",  "C",  "BC", "DD", "T",  "D",  "BY", "VB", "AI", "O",  "M",  "G",
    "FM", "PO", "DO", "TB", "CU", "FC", "W",  "L",  "AD", "AR", "RF", "DS", "OB", "OC", "V",  "IT", "ID", "GU",
    "DT", "FB", "WC", "WM", "OT", "OI", "WL", "SH", "BB", "FE", "CO", "PA", "ST", "TO", "OJ", "SN",
};

// [[noreturn]] lets the overrides below that return a value end on this call without a return
// statement.
[[noreturn]] void NotOnRow(const char* operation)
{
    throw ELcInfo(std::string(operation) + " method not available for TLcDataRow");
}

// context ends in "(" so the logged text reads "context(name)"; nothing is logged unless
// LogInfoErrors is set, and callers rethrow afterwards.
void LogStoreError(const char* context, const std::string& name, const Exception& e)
{
    if (LogInfoErrors) {
        LogException(context + name + ")", e, "INFO");
    }
}

// Grows an array indexed by field number with zero entries so that index is inside it.
template <class T>
void GrowTo(std::vector<T>& entries, int32_t index)
{
    // For example, with a size of 2 and an index of 3, the array grows to 4, slots 2 and 3 become
    // T{}, and the caller then overwrites slot 3.
    if (entries.size() <= static_cast<size_t>(index)) {
        entries.resize(static_cast<size_t>(index) + 1, T{});
    }
}

template <class T>
T EntryAt(const std::vector<T>& entries, int32_t index)
{
    // A negative or past-the-end index reads as T{} (ft_Unknown, 0 or false), which is how the
    // shorter arrays give defaults.
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[index] : T{};
}


}  // namespace

const char* FieldTypeCode(TLcFieldTypes type)
{
    // The enum is uint8_t, so any byte can arrive here; values past the table give the ft_Unknown
    // code.
    return type < kLcFieldTypeCount ? kFieldTypeCodes[type] : kFieldTypeCodes[ft_Unknown];
}

bool FieldTypeOfCode(const std::string& code, TLcFieldTypes& type)
{
    // Linear search with exact case. type is left untouched when no code matches.
    for (int i = 0; i < kLcFieldTypeCount; ++i) {
        if (code == kFieldTypeCodes[i]) {
            type = static_cast<TLcFieldTypes>(i);
            return true;
        }
    }
    return false;
}

TLcFieldTypes DefaultFieldType(TLcValueType type)
{
    // Used by SetObject only while a field is still ft_Unknown; for example, vt_Cardinal,
    // vt_LargeInt and vt_OID all give ft_Largeint.
    switch (type) {
    case vt_Exception:
    case vt_Text:
    case vt_String: return ft_String;
    case vt_Array: return ft_Array;
    case vt_Record: return ft_ADT;
    case vt_DataSet: return ft_DataSet;
    case vt_WideString: return ft_WideString;
    case vt_Boolean: return ft_Boolean;
    case vt_Integer: return ft_Integer;
    case vt_Cardinal:
    case vt_LargeInt:
    case vt_OID: return ft_Largeint;
    case vt_Float: return ft_Float;
    case vt_Currency: return ft_Currency;
    case vt_DateTime: return ft_DateTime;
    case vt_ByteStream: return ft_Blob;
    default: return ft_Unknown;   // Null, Variable, FunctionCall, Variant
    }
}

// ---- TLcDataRow: fields ---------------------------------------------------------------------

TLcDataRow::TLcDataRow() = default;

TLcDataRow::~TLcDataRow()
{
    // Empties rows, fields and arrays under RunAtDestroy's label; the unique_ptr members free the
    // lists themselves afterwards.
    RunAtDestroy("TLcDataRow.Destroy", [this] { EmptyStorage(); });
}

int32_t TLcDataRow::FieldCount() const { return FFields ? FFields->Count() : 0; }

std::string TLcDataRow::FieldName(int32_t index) const
{
    // Checking against FieldCount also covers the case with no list, because FieldCount is 0 then.
    return index >= 0 && index < FieldCount() ? FFields->GetName(index) : std::string();
}

// -1 before the list exists; otherwise the list's own IndexOf decides how names compare.
int32_t TLcDataRow::FieldIndex(const std::string& name) const { return FFields ? FFields->IndexOf(name) : -1; }

// By number through EntryAt, so a field numbered past the end of an array reads as the default.
TLcFieldTypes TLcDataRow::FieldTypeAt(int32_t index) const { return EntryAt(FTypes, index); }
int32_t TLcDataRow::FieldSizeAt(int32_t index) const { return EntryAt(FSizes, index); }
bool TLcDataRow::FieldRequiredAt(int32_t index) const { return EntryAt(FRequired, index); }

// Idempotent: a known name returns its number and a new name is appended. Making the list here
// makes HasLists true from then on.
int32_t TLcDataRow::AddField(const std::string& name)
{
    if (!FFields) {
        FFields = std::make_unique<tLcFastStringObjList>();
    }
    // For example, with 2 fields a new name gets number 2; the caller's GrowTo then stretches its
    // array to 3 entries.
    const int32_t index = FFields->IndexOf(name);
    return index >= 0 ? index : FFields->Add(name, nullptr);
}

void TLcDataRow::SetFieldType(const std::string& name, TLcFieldTypes type)
{
    if (name.empty()) {
        throw ELcInfo("Can not set field type without field name.");
    }
    const int32_t index = AddField(name);
    GrowTo(FTypes, index);
    FTypes[index] = type;
}

void TLcDataRow::SetFieldSize(const std::string& name, int32_t size)
{
    if (name.empty()) {
        throw ELcInfo("Can not set field size without field name.");
    }
    const int32_t index = AddField(name);
    GrowTo(FSizes, index);
    FSizes[index] = size;
}

void TLcDataRow::SetFieldRequired(const std::string& name, bool required)
{
    if (name.empty()) {
        throw ELcInfo("Can not set required property for field without a field name.");
    }
    const int32_t index = AddField(name);
    GrowTo(FRequired, index);
    FRequired[index] = required;
}

// Contents go but the FRows and FFields objects stay, so HasLists remains true; FRow is not reset.
void TLcDataRow::EmptyStorage()
{
    if (FRows) {
        FRows->clear();
    }
    if (FFields) {
        FFields->Clear();
    }
    FTypes.clear();
    FSizes.clear();
    FRequired.clear();
}

// ---- TLcDataRow: cursor ---------------------------------------------------------------------

int32_t TLcDataRow::RowCount() const { return FRows ? static_cast<int32_t>(FRows->size()) : 0; }

void TLcDataRow::SetRow(int32_t row)
{
    // -1 (before the first row) is accepted, and so is any row past the end; SetObject refuses to
    // store at a negative row.
    if (row < -1) {
        throw ELcInfo("Can not move to a Row beyond BOF, index out of bounds.");
    }
    FRow = row;
}

void TLcDataRow::Next()
{
    // Stops at RowCount, so repeated calls leave the cursor there, where Eof is true. A cursor
    // already past RowCount stays where it is.
    if (FRow < RowCount()) {
        ++FRow;
    }
}

// With no rows this is true wherever the cursor is. A cursor of -1 over existing rows is not Eof.
bool TLcDataRow::Eof() const { return RowCount() == 0 || FRow >= RowCount(); }

TLcArray* TLcDataRow::RowValues(int32_t index) const
{
    // Null also for a row slot that SetObject's resize left empty, or that AppendRow was given as
    // none.
    return index >= 0 && index < RowCount() ? (*FRows)[index].get() : nullptr;
}

// ---- TLcDataRow: values ---------------------------------------------------------------------

TLcValueObject* TLcDataRow::GetObject(const std::string& name) const
{
    // Null when there is no row under the cursor, when the name is unknown, or when the row has no
    // value in that slot.
    TLcArray* values = RowValues(FRow);
    if (values == nullptr) {
        return nullptr;
    }
    const int32_t index = FieldIndex(name);
    return index >= 0 ? values->GetObject(index) : nullptr;
}

std::unique_ptr<TLcValueObject> TLcDataRow::SetObject(const std::string& name, TLcStoreArg value)
{
    // A none value is also refused here while the cursor is at -1.
    if (FRow < 0) {
        throw ELcInfo("TLcDataSet.SetObject: Row index beyond BOF.");
    }
    if (name.empty()) {
        throw ELcInfo("TLcDataSet.SetObject: Fields without a name not allowed. Set Field Data by using a Field Name.");
    }
    // A data set handed over into one of its own rows would own itself.
    if (!value.AsCopy() && value.Get() != nullptr && ValueHolds(*value.Get(), *this)) {
        throw ELcInfo("TLcDataSet.SetObject: a container can not be stored inside itself.");
    }
    // Kept before value is moved into a row, for the same-object test and the typing step at the
    // end.
    TLcValueObject* const stored = value.Get();
    const int32_t known = FieldIndex(name);
    TLcArray* existing = RowValues(FRow);
    std::unique_ptr<TLcValueObject> answer;

    // Known field in an existing row: TLcArray::SetObject handles removal, the same object, and
    // replacement or refusal.
    if (known >= 0 && existing != nullptr) {
        // A row with values: the row's own SetObject (a none value removes the field's value).
        if (existing->GetObject(known) == stored) {
            // The slot already owns this object; Disown stops value from freeing it when value
            // goes out of scope.
            value.Disown();
            return nullptr;
        }
        answer = existing->SetObject(known, std::move(value));
    } else {
        if (stored == nullptr) {
            return nullptr;   // a none value never makes a field or a row
        }
        // hadLists and inside only choose the context text logged on failure.
        const bool hadLists = FFields != nullptr && FRows != nullptr;
        const bool inside = FRow < RowCount();
        // A new field takes slot FieldCount, which is the number AddField gives it below. For
        // example, with 3 fields the value goes to slot 3 and AddField then returns 3.
        const int32_t index = known >= 0 ? known : FieldCount();
        if (existing != nullptr) {
            // A known row, a new field.
            try {
                existing->SetObject(index, std::move(value));
            } catch (const Exception& e) {
                LogStoreError("TLcDataSet.SetObject 3(", name, e);
                throw;
            }
        } else {
            // The row is filled before it goes into FRows, so a failed store leaves the row list
            // as it was and the new row is freed.
            auto row = std::make_unique<TLcArray>();
            try {
                row->SetObject(index, std::move(value));
            } catch (const Exception& e) {
                LogStoreError(!hadLists ? "TLcDataSet.SetObject 4("
                              : known < 0 ? "TLcDataSet.SetObject 3("
                              : inside    ? "TLcDataSet.SetObject("
                                          : "TLcDataSet.SetObject 2(",
                              name, e);
                throw;   // the new row goes with row
            }
            if (!FRows) {
                FRows = std::make_unique<TRowList>();
            }
            // For example, RowCount 2 and FRow 5 resize the list to 6, leaving rows 2 to 4 null
            // before row 5 gets the new array.
            if (FRows->size() <= static_cast<size_t>(FRow)) {
                FRows->resize(static_cast<size_t>(FRow) + 1);
            }
            (*FRows)[FRow] = std::move(row);
        }
        // The name is added only after the store succeeded, so a failed store adds no field.
        if (known < 0) {
            AddField(name);
        }
    }
    // Looked up again because the field may only just have been added.
    const int32_t index = FieldIndex(name);
    if (stored != nullptr && FieldTypeAt(index) == ft_Unknown) {
        // Read back so that the type comes from what the row holds after the store; a type with no
        // mapping keeps ft_Unknown.
        if (TLcValueObject* now = GetObject(name)) {
            const TLcFieldTypes type = DefaultFieldType(now->GetType());
            if (type != ft_Unknown) {
                GrowTo(FTypes, index);
                FTypes[index] = type;
            }
        }
    }
    return answer;
}

// ---- TLcDataRow: the value-object operations are the data set's ------------------------------

void TLcDataRow::Clear() { NotOnRow("Clear"); }
// Each of these throws ELcInfo on any class that does not override it; TLcDataSet overrides all
// nine.
void TLcDataRow::CopyFrom(TLcValueObject&) { NotOnRow("CopyFrom"); }
TLcValueType TLcDataRow::GetType() const { NotOnRow("GetType"); }
bool TLcDataRow::TypeCheck(TLcValueType) const { NotOnRow("TypeCheck"); }
void TLcDataRow::from_Code(const std::string&, size_t&) { NotOnRow("from_Code"); }
void TLcDataRow::from_XMLrpc(const std::string&, size_t&) { NotOnRow("from_XMLrpc"); }
std::unique_ptr<TLcValueObject> TLcDataRow::copyOf() { NotOnRow("copyOf"); }
void TLcDataRow::to_Code(TLcHugeString&) { NotOnRow("to_Code"); }
void TLcDataRow::to_XMLRPC(TLcHugeString&) { NotOnRow("to_XMLRPC"); }

// ---- TLcDataSet -----------------------------------------------------------------------------

TLcDataSet::~TLcDataSet()
{
    // Same teardown as the row's destructor, labelled for the data set.
    RunAtDestroy("TLcDataSet.Destroy", [this] { EmptyStorage(); });
}

// The lists survive, so a cleared data set still refuses CopyFrom and both text readers.
void TLcDataSet::Clear() { EmptyStorage(); }

void TLcDataSet::CopyFrom(TLcValueObject& source)
{
    // The class is checked before the in-use test, so a source of the wrong class fails through
    // FailCopy even when this set is in use.
    auto* from = dynamic_cast<TLcDataSet*>(&source);
    if (from == nullptr) {
        lc_detail::FailCopy(source, *this);
    }
    if (HasLists()) {
        throw ELcInfo("Can not merge DataSets. This DataSet already has data assigned.");
    }
    // Everything is built in a local data set, so a failing row copy leaves this one untouched and
    // the local's destructor frees the partial copy.
    TLcDataSet copy;
    // Setting the three properties by name in source order recreates the same field numbers.
    // Entries past the source's arrays read as defaults and become explicit entries here.
    for (int32_t i = 0, count = from->FieldCount(); i < count; ++i) {
        const std::string name = from->FieldName(i);
        copy.SetFieldType(name, from->FieldTypeAt(i));
        copy.SetFieldSize(name, from->FieldSizeAt(i));
        copy.SetFieldRequired(name, from->FieldRequiredAt(i));
    }
    // A source without a row list gives none, so the copy has a row list only where the source had
    // one; null rows stay null.
    if (from->FRows) {
        copy.FRows = std::make_unique<TRowList>();
        copy.FRows->reserve(from->FRows->size());
        for (const auto& row : *from->FRows) {
            std::unique_ptr<TLcArray> rowCopy;
            if (row) {
                rowCopy = std::make_unique<TLcArray>();
                rowCopy->CopyFrom(*row);
            }
            copy.FRows->push_back(std::move(rowCopy));
        }
    }
    // The cursor is not copied; the emptied local is destroyed on return.
    TakeOver(copy);
}

void TLcDataSet::from_Code(const std::string& text, size_t& at)
{
    // Only a data set with neither list reaches TLcValueObject's reader.
    if (HasLists()) {
        throw ELcInfo("Can not merge DataSet data. TLcDataSet object is already in use.");
    }
    TLcValueObject::from_Code(text, at);
}

void TLcDataSet::from_XMLrpc(const std::string& text, size_t& at)
{
    if (HasLists()) {
        throw ELcInfo("Can not merge DataSet data. TLcDataSet object is already in use.");
    }
    TLcValueObject::from_XMLrpc(text, at);
}

std::unique_ptr<TLcValueObject> TLcDataSet::copyOf()
{
    // A new data set has no lists, so CopyFrom's in-use test passes.
    auto copy = std::make_unique<TLcDataSet>();
    copy->CopyFrom(*this);
    return copy;
}

void TLcDataSet::to_Code(TLcHugeString& builder) { TLcValueObject::to_Code(builder); }
void TLcDataSet::to_XMLRPC(TLcHugeString& builder) { TLcValueObject::to_XMLRPC(builder); }

void TLcDataSet::AppendRow(std::unique_ptr<TLcArray> row)
{
    // A none row is kept as well: it counts in RowCount and reads back as none from RowValues.
    if (!FRows) {
        FRows = std::make_unique<TRowList>();
    }
    FRows->push_back(std::move(row));
}

void TLcDataSet::TakeOver(TLcDataSet& source)
{
    // All five members are replaced and whatever this set held before is freed by the assignments;
    // FRow is left as it was.
    FFields = std::move(source.FFields);
    FTypes = std::move(source.FTypes);
    FSizes = std::move(source.FSizes);
    FRequired = std::move(source.FRequired);
    FRows = std::move(source.FRows);
}

namespace {

// Every row as "(" + pieces of the fields that hold a value, joined by "; " + ")" + CR LF. The
// cursor walks the rows and is put back afterwards, also when a piece fails.
template <class TPiece>
std::string RowsForm(TLcDataSet& set, TPiece&& piece)
{
    struct TRestore {
        TLcDataSet& Set;
        int32_t Row;
        ~TRestore() { Set.SetRow(Row); }
    } restore{set, set.Row()};
    std::string form;
    // Rows are walked from 0 to Eof. Fields that isNull reports are skipped, so fields a=1 and b
    // absent give "(a=1)\r\n".
    for (set.First(); !set.Eof(); set.Next()) {
        form += "(";
        bool first = true;
        for (int32_t i = 0, count = set.FieldCount(); i < count; ++i) {
            const std::string name = set.FieldName(i);
            if (set.isNull(name)) {
                continue;
            }
            if (!first) {
                form += "; ";
            }
            first = false;
            form += piece(name);
        }
        form += ")\r\n";
    }
    return form;
}

}  // namespace

std::string TLcDataSet::StringForm()
{
    // The pieces come from GetString, which reads the row under the cursor as the walk moves it.
    return RowsForm(*this, [this](const std::string& name) { return name + "=" + GetString(name); });
}

std::string TLcDataSet::TextForm()
{
    // The pieces are built as UTF-8 and the whole text is decoded to wide characters and then
    // converted to the system code page.
    return plat::WideToSystem(Utf8DecodeText(RowsForm(
        *this, [this](const std::string& name) { return SystemToUtf8(name) + "=" + SystemToUtf8(GetText(name)); })));
}
