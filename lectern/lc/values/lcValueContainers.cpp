/*
 * Implements the value containers: a holder with one content (TLcValue), a record of named fields
 * (TLcRecord, with TLcFunctionInfo and TLcInfo built on it) and an array indexed by number
 * (TLcArray). Every store goes through TLcStoreArg, which carries either an owned object to hand
 * over or a borrowed one to copy. Stores share the same rules: a none value removes, storing the
 * object already there does nothing, ValueHolds refuses a container stored inside itself, and an
 * occupied slot is replaced only when it holds a simple value. The typed getters accept simple
 * values and holders and raise EConvertError otherwise; with AutoCreate on, a missing array or
 * record is made and stored. CopyFrom and the text readers refuse a container that already has
 * storage.
 */
#include "lectern/lc/values/lcValueContainers.h"

#include "classlib/PlatformText.h"
#include "lectern/lc/values/lcDataSet.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/base/lcInfo.h"
#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/mem/memStringObjList.h"

#include <type_traits>
#include <utility>

// Global switch read by the logging helpers here and in the data set; as an atomic it is read
// without a lock.
std::atomic<bool> LogInfoErrors{false};

// The field list of a record: entry i of Names (the name index) is Values[i]. Names holds no
// objects; the values are owned here.
struct TLcRecord::TFieldList {
    // Entry i of Values may be null: a field whose value was removed keeps its name and slot.
    tLcFastStringObjList Names;
    std::vector<std::unique_ptr<TLcValueObject>> Values;
};

namespace {

using lc_detail::SystemToUtf8;
using lc_detail::Utf8ToSystem;

// Node block size of the object list of TLcInfo (nothing in the system fills it).
constexpr int kInfoObjectsBlockSize = 16;

// Prefixes of the conversion failures: the holder's, and the record's and array's.
constexpr const char* kHolderPrefix = "Unable to convert ";
constexpr const char* kItemPrefix = "Can not convert ";

constexpr const char* kToBoolean = " to Boolean.";
constexpr const char* kToInteger = " to Integer.";
constexpr const char* kToString = " to AnsiString.";
constexpr const char* kToText = " to Text.";
constexpr const char* kToArray = " to TLcArray.";
constexpr const char* kToRecord = " to TLcRecord.";

// Second lines of the "allready assigned" refusals.
constexpr const char* kSetToNull = " to NULL before assigning a different object.";

// For example, kItemPrefix with kToBoolean gives "Can not convert " + class name + " to Boolean.".
[[noreturn]] void FailConvert(const char* prefix, const TLcValueObject& object, const char* ending)
{
    throw EConvertError(prefix + std::string(object.ClassName()) + ending);
}

void LogInfoError(const std::string& context, const Exception& e)
{
    // Logged only while LogInfoErrors is set; callers rethrow on their own.
    if (LogInfoErrors) {
        LogException(context, e, "INFO");
    }
}


// Reading a text format works only on an empty container.
void RefuseInUse(bool inUse, const char* message)
{
    if (inUse) {
        throw ELcInfo(message);
    }
}

// The source of CopyFrom as a T; the class is checked first, then that self is still empty.
template <class T>
T& CopySource(TLcValueObject& source, const TLcValueObject& self, bool inUse, const char* message)
{
    // A wrong class fails through FailCopy before the in-use test is made.
    auto* typed = dynamic_cast<T*>(&source);
    if (typed == nullptr) {
        lc_detail::FailCopy(source, self);
    }
    RefuseInUse(inUse, message);
    return *typed;
}

// A new object of the class of self that copies it.
template <class T>
std::unique_ptr<TLcValueObject> CopyOfSame(T& self)
{
    // The new object has no storage, so its CopyFrom passes the in-use test.
    auto copy = std::make_unique<T>();
    copy->CopyFrom(self);
    return copy;
}

bool IsSimple(const TLcValueObject* object) { return dynamic_cast<const TLcSimpleValue*>(object) != nullptr; }

// Handing over a container that is, or holds, the target would make the target own itself.
void RefuseSelfStore(const TLcStoreArg& value, const TLcValueObject& target, const char* className)
{
    // Only a handed-over object is searched; a copy request is skipped.
    if (!value.AsCopy() && value.Get() != nullptr && ValueHolds(*value.Get(), target)) {
        throw ELcInfo(std::string(className) + ".SetObject: a container can not be stored inside itself.");
    }
}

// The last steps of storing into a field or slot that holds something else: nothing or a
// simple value there is replaced (and freed), a holder there stores the value itself, any
// other container refuses with the exception that refusal() makes.
template <class TRefusal>
std::unique_ptr<TLcValueObject> ReplaceInPlace(std::unique_ptr<TLcValueObject>& place, TLcStoreArg value,
                                               TRefusal&& refusal)
{
    // Release makes the copy when one was asked for; assigning frees the old simple value.
    if (!place || IsSimple(place.get())) {
        place = value.Release();
        return nullptr;
    }
    if (auto* holder = dynamic_cast<TLcAbsValue*>(place.get())) {
        // A holder takes the value itself, and whatever it gives back is passed on.
        return holder->SetObject(std::move(value));
    }
    throw refusal(*place);
}


// ---- reading one contained object -----------------------------------------------------------

bool ReadBoolean(TLcValueObject* object, const char* prefix)
{
    // A missing value reads false; simple values and holders convert, and a holder reads its own
    // content.
    if (object == nullptr) {
        return false;
    }
    if (auto* simple = dynamic_cast<TLcSimpleValue*>(object)) {
        return simple->GetBoolean();
    }
    if (auto* holder = dynamic_cast<TLcAbsValue*>(object)) {
        return holder->GetBoolean();
    }
    FailConvert(prefix, *object, kToBoolean);
}

int32_t ReadInteger(TLcValueObject* object, const char* prefix)
{
    // A missing value reads 0; anything other than a simple value or a holder raises
    // EConvertError.
    if (object == nullptr) {
        return 0;
    }
    if (auto* simple = dynamic_cast<TLcSimpleValue*>(object)) {
        return simple->GetInteger();
    }
    if (auto* holder = dynamic_cast<TLcAbsValue*>(object)) {
        return holder->GetInteger();
    }
    FailConvert(prefix, *object, kToInteger);
}

// The string form (asText false) or the text form of any value.
std::string ReadString(TLcValueObject* object, const char* prefix, bool asText)
{
    // A missing value reads empty. Containers answer their string or text form; for example, an
    // array holding "a" and "b" gives "ab".
    if (object == nullptr) {
        return {};
    }
    if (auto* simple = dynamic_cast<TLcSimpleValue*>(object)) {
        return asText ? simple->GetText() : simple->GetString();
    }
    if (auto* holder = dynamic_cast<TLcAbsValue*>(object)) {
        return asText ? holder->GetText() : holder->GetString();
    }
    if (auto* array = dynamic_cast<TLcArray*>(object)) {
        return asText ? array->TextForm() : array->StringForm();
    }
    if (auto* record = dynamic_cast<TLcRecord*>(object)) {
        return asText ? record->TextForm() : record->StringForm();
    }
    if (auto* set = dynamic_cast<TLcDataSet*>(object)) {
        return asText ? set->TextForm() : set->StringForm();
    }
    FailConvert(prefix, *object, asText ? kToText : kToString);
}

// A present object read as an array or a record: the object itself, or a holder's answer.
template <class TTarget>
TTarget* ReadContainer(TLcValueObject& object, const char* prefix)
{
    // dynamic_cast also takes subclasses, so a TLcInfo counts as a record. A holder answers
    // through GetArray or GetRecord, which may create one.
    if (auto* target = dynamic_cast<TTarget*>(&object)) {
        return target;
    }
    if (auto* holder = dynamic_cast<TLcAbsValue*>(&object)) {
        if constexpr (std::is_same_v<TTarget, TLcArray>) {
            return holder->GetArray();
        } else {
            return holder->GetRecord();
        }
    }
    FailConvert(prefix, object, std::is_same_v<TTarget, TLcArray> ? kToArray : kToRecord);
}

// Makes an empty TChild with the parent's AutoCreate, hands it to store and answers it. A
// failed store frees the child; the failure is logged under context() and passes on.
template <class TChild, class TStore, class TContext>
TChild* StoreNew(bool autoCreate, TStore&& store, TContext&& context)
{
    // The new child copies the parent's AutoCreate, so any nested auto-creation goes on.
    auto child = std::make_unique<TChild>();
    child->SetAutoCreate(autoCreate);
    // Taken before ownership moves into store; after a successful store the container owns the
    // child and the answer is borrowed.
    TChild* result = child.get();
    try {
        store(TLcStoreArg::Take(std::move(child)));
    } catch (const Exception& e) {
        LogInfoError(context(), e);
        throw;
    }
    return result;
}

}  // namespace

// ---- TLcStoreArg ----------------------------------------------------------------------------

TLcStoreArg::TLcStoreArg(TLcValueObject* value, std::unique_ptr<TLcValueObject> owned, bool asCopy)
    : FValue(value), FOwned(std::move(owned)), FAsCopy(asCopy)
{
}

TLcStoreArg TLcStoreArg::Take(std::unique_ptr<TLcValueObject> value)
{
    // The borrowed pointer and the owned one are the same object.
    TLcValueObject* raw = value.get();
    return TLcStoreArg(raw, std::move(value), false);
}

// Nothing is owned; Release makes the copy later, and a null value gives none.
TLcStoreArg TLcStoreArg::Copy(TLcValueObject* value) { return TLcStoreArg(value, nullptr, true); }

std::unique_ptr<TLcValueObject> TLcStoreArg::Release()
{
    // A copy request calls copyOf on every call. A handed-over object is moved out, so a second
    // Release gives null.
    if (FAsCopy) {
        return FValue != nullptr ? FValue->copyOf() : nullptr;
    }
    return std::move(FOwned);
}

// Used when the target slot already holds this exact object, so that destroying the argument does
// not free it; for a copy request there is nothing to drop.
void TLcStoreArg::Disown() { static_cast<void>(FOwned.release()); }   // the container owns it

// ---- ValueHolds -----------------------------------------------------------------------------

bool ValueHolds(const TLcValueObject& outer, const TLcValueObject& inner)
{
    // Depth-first over the containers below outer; the tree may be deep, so no recursion.
    std::vector<const TLcValueObject*> pending{&outer};
    // For example, ValueHolds(A, R) with A's item 0 a TLcValue whose content is R: pop A and push
    // the value, pop the value and push R, then pop R, which is inner, so the answer is true.
    // outer == inner is also true.
    while (!pending.empty()) {
        const TLcValueObject* object = pending.back();
        pending.pop_back();
        if (object == &inner) {
            return true;
        }
        if (auto* holder = dynamic_cast<const TLcAbsValue*>(object)) {
            if (holder->GetObject() != nullptr) {
                pending.push_back(holder->GetObject());
            }
        } else if (auto* record = dynamic_cast<const TLcRecord*>(object)) {
            if (record->FFields) {
                for (const auto& value : record->FFields->Values) {
                    if (value) {
                        pending.push_back(value.get());
                    }
                }
            }
        } else if (auto* array = dynamic_cast<const TLcArray*>(object)) {
            if (array->FItems) {
                for (const auto& item : *array->FItems) {
                    if (item) {
                        pending.push_back(item.get());
                    }
                }
            }
        } else if (auto* set = dynamic_cast<const TLcDataRow*>(object)) {
            // A data row is searched through each row's array, which reaches the values of every
            // field.
            for (int32_t i = 0, count = set->RowCount(); i < count; ++i) {
                if (const TLcArray* row = set->RowValues(i)) {
                    pending.push_back(row);
                }
            }
        }
    }
    return false;
}

// ---- TLcAbsValue ----------------------------------------------------------------------------

std::unique_ptr<TLcValueObject> TLcAbsValue::SetObject(std::unique_ptr<TLcValueObject> value)
{
    // An object handed over by unique_ptr is wrapped as a take.
    return SetObject(TLcStoreArg::Take(std::move(value)));
}

// Holders read their content with the "Unable to convert " prefix; an empty holder reads false, 0
// or empty.
bool TLcAbsValue::GetBoolean() { return ReadBoolean(GetObject(), kHolderPrefix); }
int32_t TLcAbsValue::GetInteger() { return ReadInteger(GetObject(), kHolderPrefix); }
std::string TLcAbsValue::GetString() { return ReadString(GetObject(), kHolderPrefix, false); }
std::string TLcAbsValue::GetText() { return ReadString(GetObject(), kHolderPrefix, true); }

TLcArray* TLcAbsValue::GetArray()
{
    TLcValueObject* object = GetObject();
    if (object == nullptr) {
        // An empty holder with AutoCreate makes and stores a new array; without AutoCreate it
        // answers none.
        return AutoCreate() ? NewArray() : nullptr;
    }
    return ReadContainer<TLcArray>(*object, kHolderPrefix);
}

TLcRecord* TLcAbsValue::GetRecord()
{
    TLcValueObject* object = GetObject();
    if (object == nullptr) {
        return AutoCreate() ? NewRecord() : nullptr;
    }
    return ReadContainer<TLcRecord>(*object, kHolderPrefix);
}

TLcArray* TLcAbsValue::NewArray()
{
    // Stored through this holder's SetObject. Over a simple content the array replaces it; over
    // any other content the store throws, the new array is freed and the failure is logged and
    // rethrown.
    return StoreNew<TLcArray>(
        AutoCreate(), [this](TLcStoreArg child) { SetObject(std::move(child)); },
        [] { return std::string("TLcAbsValue.NewArray"); });
}

TLcRecord* TLcAbsValue::NewRecord()
{
    return StoreNew<TLcRecord>(
        AutoCreate(), [this](TLcStoreArg child) { SetObject(std::move(child)); },
        [] { return std::string("TLcAbsValue.NewRecord"); });
}

// ---- TLcValue -------------------------------------------------------------------------------

TLcValue::~TLcValue()
{
    // Only TLcValue's own Clear runs here, which frees the content.
    RunAtDestroy("TLcValue.Destroy", [this] { TLcValue::Clear(); });
}

std::unique_ptr<TLcValueObject> TLcValue::SetObject(TLcStoreArg value)
{
    // Checked first: storing the current content again, or none into an empty holder, does
    // nothing.
    if (value.Get() == FContent.get()) {
        value.Disown();
        return nullptr;
    }
    RefuseSelfStore(value, *this, "TLcValue");
    // An empty holder takes the value as given; a none adds nothing.
    if (!FContent) {
        FContent = value.Release();
        return nullptr;
    }
    // A none asking for a copy frees the content; a handed-over none hands the content back to the
    // caller.
    if (value.Get() == nullptr) {
        if (value.AsCopy()) {
            FContent.reset();
            return nullptr;
        }
        return std::move(FContent);
    }
    // For example, a holder with an array refuses an integer and asks for NULL first; a holder
    // with a simple string frees it and takes the new value.
    if (!IsSimple(FContent.get())) {
        throw ELcInfo("Value of type " + std::string(FContent->ClassName()) + " allready assigned.\r\n" +
                      "Set" + kSetToNull);
    }
    FContent = value.Release();   // frees the old simple value
    return nullptr;
}

// Clear goes through the none branch of SetObject.
void TLcValue::Clear() { SetObject(TLcStoreArg::Free()); }

// Any holder class is accepted, and its content is copied with copyOf. An empty source leaves this
// holder empty.
void TLcValue::CopyFrom(TLcValueObject& source)
{
    TLcAbsValue& holder = CopySource<TLcAbsValue>(source, *this, static_cast<bool>(FContent),
                                                  "Can not merge objects. This Value Object already has data.");
    SetObject(TLcStoreArg::Copy(holder.GetObject()));
}

void TLcValue::Extracted()
{
    // The holder deletes itself at the end, so it must be on the heap and must not be used after
    // this call. Simple content and a nested TLcValue dispose of themselves through Extracted.
    std::unique_ptr<TLcValueObject> content = std::move(FContent);
    if (IsSimple(content.get()) || dynamic_cast<TLcValue*>(content.get()) != nullptr) {
        content.release()->Extracted();   // disposes of itself
    }
    delete this;   // any other content goes with the holder
}

// Type questions pass to the content; an empty holder is vt_Null.
TLcValueType TLcValue::GetType() const { return FContent ? FContent->GetType() : vt_Null; }

bool TLcValue::TypeCheck(TLcValueType type) const
{
    return FContent ? FContent->TypeCheck(type) : type == vt_Null;
}

void TLcValue::from_Code(const std::string& text, size_t& at)
{
    // Only an empty holder reaches TLcValueObject's reader.
    RefuseInUse(static_cast<bool>(FContent), "Can not merge data. TLcValue object is already in use.");
    TLcValueObject::from_Code(text, at);
}

void TLcValue::from_XMLrpc(const std::string& text, size_t& at)
{
    RefuseInUse(static_cast<bool>(FContent), "Can not merge data. TLcValue object is already in use.");
    TLcValueObject::from_XMLrpc(text, at);
}

// The copy is of the content, not of the holder: an empty holder gives none and a filled one gives
// an object of its content's class.
std::unique_ptr<TLcValueObject> TLcValue::copyOf() { return FContent ? FContent->copyOf() : nullptr; }

void TLcValue::to_Code(TLcHugeString& builder)
{
    // An empty holder writes the null item rather than nothing, so the text still has an item
    // there.
    if (FContent) {
        FContent->to_Code(builder);
    } else {
        builder.Append(std::string("X=;"));   // the empty item of the null type
    }
}

void TLcValue::to_XMLRPC(TLcHugeString& builder)
{
    if (FContent) {
        FContent->to_XMLRPC(builder);
    } else {
        builder.Append(std::string("<value><nil/></value>"));
    }
}

// ---- TLcAbsRecord ---------------------------------------------------------------------------

std::unique_ptr<TLcValueObject> TLcAbsRecord::SetObject(const std::string& name,
                                                        std::unique_ptr<TLcValueObject> value)
{
    return SetObject(name, TLcStoreArg::Take(std::move(value)));
}

// Record getters use the "Can not convert " prefix; a missing field reads false, 0 or empty.
bool TLcAbsRecord::GetBoolean(const std::string& name) { return ReadBoolean(GetObject(name), kItemPrefix); }
int32_t TLcAbsRecord::GetInteger(const std::string& name) { return ReadInteger(GetObject(name), kItemPrefix); }
std::string TLcAbsRecord::GetString(const std::string& name)
{
    return ReadString(GetObject(name), kItemPrefix, false);
}
std::string TLcAbsRecord::GetText(const std::string& name)
{
    return ReadString(GetObject(name), kItemPrefix, true);
}

TLcArray* TLcAbsRecord::GetArray(const std::string& name)
{
    // A missing field with AutoCreate gets a new array stored under name.
    TLcValueObject* object = GetObject(name);
    if (object == nullptr) {
        return AutoCreate() ? NewArray(name) : nullptr;
    }
    return ReadContainer<TLcArray>(*object, kItemPrefix);
}

TLcValueType TLcAbsRecord::GetType(const std::string& name) const
{
    // A missing field or a field without a value gives vt_Null.
    TLcValueObject* object = GetObject(name);
    return object != nullptr ? object->GetType() : vt_Null;
}

TLcArray* TLcAbsRecord::NewArray(const std::string& name)
{
    // name is captured by reference but only used during this call.
    return StoreNew<TLcArray>(
        AutoCreate(), [this, &name](TLcStoreArg child) { SetObject(name, std::move(child)); },
        [&name] { return "TLcAbsRecord.NewArray(" + name + ")"; });
}

// ---- TLcRecord ------------------------------------------------------------------------------

TLcRecord::TLcRecord() = default;

TLcRecord::~TLcRecord()
{
    RunAtDestroy("TLcRecord.Destroy", [this] { TLcRecord::Clear(); });
}

// Counts names, including fields whose value was removed.
int32_t TLcRecord::Count() const { return FFields ? FFields->Names.Count() : 0; }

std::string TLcRecord::FieldName(int32_t index) const
{
    if (!FFields || index < 0 || index >= FFields->Names.Count()) {
        return {};
    }
    return FFields->Names.GetName(index);
}

TLcValueObject* TLcRecord::FieldObject(int32_t index) const
{
    // Can be null for an in-range field whose value was removed.
    if (!FFields || index < 0 || index >= FFields->Names.Count()) {
        return nullptr;
    }
    return FFields->Values[index].get();
}

void TLcRecord::AppendField(const std::string& name, std::unique_ptr<TLcValueObject> value)
{
    // An empty name goes to SetObject, which throws; a known name is replaced or refused there.
    if (name.empty() || (FFields && FFields->Names.IndexOf(name) >= 0)) {
        SetObject(name, TLcStoreArg::Take(std::move(value)));   // refuses, or replaces
        return;
    }
    // Fast path for a new name: no self-store check, and a null value still adds the name.
    if (!FFields) {
        FFields = std::make_unique<TFieldList>();
    }
    // Reserving first keeps Names and Values the same length if the push would otherwise throw
    // after the name was added.
    FFields->Values.reserve(FFields->Values.size() + 1);   // so that the push below cannot fail
    FFields->Names.Add(name, nullptr);
    FFields->Values.push_back(std::move(value));
}

TLcValueObject* TLcRecord::GetObject(const std::string& name) const
{
    if (!FFields) {
        return nullptr;
    }
    // Names and Values share indices, so the name's position finds its value.
    const int index = FFields->Names.IndexOf(name);
    return index >= 0 ? FFields->Values[index].get() : nullptr;
}

std::unique_ptr<TLcValueObject> TLcRecord::SetObject(const std::string& name, TLcStoreArg value)
{
    if (name.empty()) {
        throw ELcInfo("TLcRecord.SetObject: Fields without a name not allowed.");
    }
    // Checked before the lookup, so it also applies to fields that already exist.
    RefuseSelfStore(value, *this, "TLcRecord");
    const int index = FFields ? FFields->Names.IndexOf(name) : -1;
    if (index < 0) {
        // A none for an unknown field adds nothing.
        if (value.Get() == nullptr) {
            return nullptr;
        }
        std::unique_ptr<TLcValueObject> object = value.Release();
        // A missing list is built aside and installed only after the add succeeded, so a failure
        // leaves FFields null and the record still counts as empty.
        auto fresh = FFields ? nullptr : std::make_unique<TFieldList>();
        TFieldList& fields = FFields ? *FFields : *fresh;
        fields.Values.reserve(fields.Values.size() + 1);   // so that the push below cannot fail
        fields.Names.Add(name, nullptr);
        fields.Values.push_back(std::move(object));
        if (fresh) {
            FFields = std::move(fresh);
        }
        return nullptr;
    }
    std::unique_ptr<TLcValueObject>& slot = FFields->Values[index];
    // Storing the object the field already holds is a no-op.
    if (slot.get() == value.Get()) {
        value.Disown();
        return nullptr;
    }
    // The value is removed but the name stays, so Count is unchanged; a handed-over none gets the
    // old value back.
    if (value.Get() == nullptr) {
        std::unique_ptr<TLcValueObject> old = std::move(slot);
        return value.AsCopy() ? nullptr : std::move(old);
    }
    // Replace or refuse as ReplaceInPlace decides; the refusal names the field and asks for [name]
    // to be set to NULL first.
    return ReplaceInPlace(slot, std::move(value), [&name](const TLcValueObject& old) {
        return ELcInfo("Value of type " + std::string(old.ClassName()) + " allready assigned to \"" + name +
                       "\".\r\nSet [" + name + "]" + kSetToNull);
    });
}

// Unlike a data set, the list itself is dropped, so a cleared record accepts CopyFrom and the
// readers again.
void TLcRecord::Clear() { FFields.reset(); }

void TLcRecord::CopyFrom(TLcValueObject& source)
{
    // A source without a field list leaves this record without one.
    auto* record = &CopySource<TLcRecord>(source, *this, static_cast<bool>(FFields),
                                          "Can not merge objects. This Record already has data.");
    if (!record->FFields) {
        return;
    }
    try {
        const TFieldList& from = *record->FFields;
        const int count = from.Names.Count();
        // Built aside and installed only after every copy succeeded, so a failure leaves this
        // record empty. The failing index is logged, for example "(2/5)", and then the whole call.
        auto fresh = std::make_unique<TFieldList>();
        fresh->Values.reserve(count);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TLcValueObject> copy;
            try {
                // A removed source value is copied as a named field with no value.
                if (from.Values[i]) {
                    copy = from.Values[i]->copyOf();
                }
            } catch (const Exception& e) {
                LogInfoError("TLcRecord.CopyFrom (" + std::to_string(i) + "/" + std::to_string(count) + ")", e);
                throw;
            }
            fresh->Names.Add(from.Names.GetName(i), nullptr);
            fresh->Values.push_back(std::move(copy));
        }
        FFields = std::move(fresh);
    } catch (const Exception& e) {
        LogInfoError("TLcRecord.CopyFrom", e);
        throw;
    }
}

void TLcRecord::from_Code(const std::string& text, size_t& at)
{
    // Only a record without a field list reaches TLcValueObject's reader.
    RefuseInUse(static_cast<bool>(FFields), "Can not merge Record data. TLcRecord object is already in use.");
    TLcValueObject::from_Code(text, at);
}

void TLcRecord::from_XMLrpc(const std::string& text, size_t& at)
{
    RefuseInUse(static_cast<bool>(FFields), "Can not merge Record data. TLcRecord object is already in use.");
    TLcValueObject::from_XMLrpc(text, at);
}

std::unique_ptr<TLcValueObject> TLcRecord::copyOf() { return CopyOfSame(*this); }

namespace {

// "(" + name=value pairs joined by "; " + ")". Indices run to the virtual Count, so a record
// that counts more than its fields passes over the nameless rest.
template <class TPiece>
std::string RecordForm(const TLcRecord& record, TPiece&& piece)
{
    // For example, fields a, b and c with b missing and pieces "a=1" and "c=x" give "(a=1; c=x)".
    std::string form = "(";
    bool first = true;
    for (int32_t i = 0, count = record.Count(); i < count; ++i) {
        const std::string name = record.FieldName(i);
        if (name.empty() || record.isNull(name)) {
            continue;
        }
        if (!first) {
            form += "; ";
        }
        first = false;
        form += piece(name);
    }
    return form + ")";
}

}  // namespace

std::string TLcRecord::StringForm()
{
    // Values are read with GetString, so nested containers appear in their own string form.
    return RecordForm(*this, [this](const std::string& name) { return name + "=" + GetString(name); });
}

std::string TLcRecord::TextForm()
{
    // Built in UTF-8, then read back into the system code page.
    return Utf8ToSystem(RecordForm(*this, [this](const std::string& name) {
        return SystemToUtf8(name) + "=" + SystemToUtf8(GetText(name));
    }));
}

// ---- TLcFunctionInfo ------------------------------------------------------------------------

TLcFunctionInfo::~TLcFunctionInfo()
{
    RunAtDestroy("TLcFunctionInfo.Destroy", [this] { TLcFunctionInfo::Clear(); });
}

// The function name goes along with the fields.
void TLcFunctionInfo::Clear()
{
    TLcRecord::Clear();
    FFunctionName.clear();
}

void TLcFunctionInfo::CopyFrom(TLcValueObject& source)
{
    // TLcRecord::CopyFrom checks the class and in-use state again; the function name is copied
    // only after the fields were copied.
    auto* call = dynamic_cast<TLcFunctionInfo*>(&source);
    if (call == nullptr) {
        lc_detail::FailCopy(source, *this);
    }
    TLcRecord::CopyFrom(source);
    FFunctionName = call->FFunctionName;
}

void TLcFunctionInfo::from_Code(const std::string& text, size_t& at)
{
    // The refusal depends on HasList rather than on FFields directly.
    RefuseInUse(HasList(), "Can not merge Function Calls. TLcFunctionInfo is already in use.");
    TLcValueObject::from_Code(text, at);
}

void TLcFunctionInfo::from_XMLrpc(const std::string& text, size_t& at)
{
    RefuseInUse(HasList(), "Can not merge Record data. TLcRecord object is already in use.");
    TLcValueObject::from_XMLrpc(text, at);
}

std::unique_ptr<TLcValueObject> TLcFunctionInfo::copyOf() { return CopyOfSame(*this); }

// ---- TLcInfo --------------------------------------------------------------------------------

TLcInfo::TLcInfo() = default;

TLcInfo::~TLcInfo()
{
    RunAtDestroy("TLcRecord.Destroy", [this] { TLcInfo::Clear(); });
}

// The objects count as well, so RecordForm walks indices past the named fields; FieldName is empty
// there and those indices are skipped.
int32_t TLcInfo::Count() const { return TLcRecord::Count() + (FObjects ? FObjects->Count() : 0); }

void TLcInfo::Clear()
{
    // Fields are dropped first, then the objects are killed.
    TLcRecord::Clear();
    KillObjects();
}

void TLcInfo::KillObjects()
{
    if (!FObjects) {
        return;
    }
    // Each entry, taken by smallest name, is removed before Kill, so a Kill that throws still
    // leaves the loop moving on. Errors are logged and anything else is swallowed; objects that
    // are not TLcObject are only removed.
    while (!FObjects->IsEmpty()) {
        std::string name;
        TObject* object = nullptr;
        FObjects->FindMin(name, object);
        FObjects->Remove(name);
        if (auto* lcObject = dynamic_cast<TLcObject*>(object)) {
            try {
                lcObject->Kill();
            } catch (const Exception& e) {
                LogInfoError("TLcInfo.Clear Obj(" + name + ")", e);
            } catch (...) {
            }
        }
    }
    // Afterwards FObjects is null and is made again by the next AddObject.
    FObjects.reset();
}

void TLcInfo::AddObject(const std::string& name, std::unique_ptr<TLcObject> object)
{
    // A missing object and a name already listed both raise ELcInfo.
    if (!object) {
        throw ELcInfo("TLcInfo.AddObject: no object given for \"" + name + "\".");
    }
    if (!FObjects) {
        FObjects = std::make_unique<tStringObjList>(kInfoObjectsBlockSize);
    }
    if (FObjects->Find(name) != nullptr) {
        throw ELcInfo("TLcInfo.AddObject: an object named \"" + name + "\" is listed already.");
    }
    FObjects->Insert(name, object.get());
    // Released only after Insert succeeded; if Insert throws, the unique_ptr still frees the
    // object.
    static_cast<void>(object.release());   // disposed of with Kill by KillObjects
}

TLcObject* TLcInfo::FindObject(const std::string& name) const
{
    // The pointer is borrowed: the list keeps the object until KillObjects.
    return FObjects ? static_cast<TLcObject*>(FObjects->Find(name)) : nullptr;
}

// ---- TLcAbsArray ----------------------------------------------------------------------------

std::unique_ptr<TLcValueObject> TLcAbsArray::SetObject(int32_t index, std::unique_ptr<TLcValueObject> value)
{
    return SetObject(index, TLcStoreArg::Take(std::move(value)));
}

// Array getters use the item prefix; an out-of-range index reads as empty.
std::string TLcAbsArray::GetString(int32_t index) { return ReadString(GetObject(index), kItemPrefix, false); }
std::string TLcAbsArray::GetText(int32_t index) { return ReadString(GetObject(index), kItemPrefix, true); }

TLcRecord* TLcAbsArray::GetRecord(int32_t index)
{
    TLcValueObject* object = GetObject(index);
    if (object == nullptr) {
        // An empty slot with AutoCreate gets a new record stored at index.
        return AutoCreate() ? NewRecord(index) : nullptr;
    }
    return ReadContainer<TLcRecord>(*object, kItemPrefix);
}

TLcValueType TLcAbsArray::GetType(int32_t index) const
{
    TLcValueObject* object = GetObject(index);
    return object != nullptr ? object->GetType() : vt_Null;
}

TLcRecord* TLcAbsArray::NewRecord(int32_t index)
{
    return StoreNew<TLcRecord>(
        AutoCreate(), [this, index](TLcStoreArg child) { SetObject(index, std::move(child)); },
        [index] { return "TLcAbsArray.NewRecord(" + std::to_string(index) + ")"; });
}

// ---- TLcArray -------------------------------------------------------------------------------

TLcArray::~TLcArray()
{
    RunAtDestroy("TLcArray.Destroy", [this] { TLcArray::Clear(); });
}

// Counts slots, including empty ones left by gaps or removals.
int32_t TLcArray::Count() const { return FItems ? static_cast<int32_t>(FItems->size()) : 0; }

void TLcArray::AppendItem(std::unique_ptr<TLcValueObject> value)
{
    // No self-store check is made and null items are kept.
    if (!FItems) {
        FItems = std::make_unique<TItemList>();
    }
    FItems->push_back(std::move(value));
}

TLcValueObject* TLcArray::GetObject(int32_t index) const
{
    // Negative or past-the-end indices read as none.
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return (*FItems)[index].get();
}

std::unique_ptr<TLcValueObject> TLcArray::SetObject(int32_t index, TLcStoreArg value)
{
    if (index < 0) {
        // Negative indices are refused before the self-store check.
        throw ELcInfo("TLcArray.SetObject: index lower than 0 (zero) not allowed.");
    }
    RefuseSelfStore(value, *this, "TLcArray");
    const auto at = static_cast<size_t>(index);
    if (!FItems || at >= FItems->size()) {
        // A none past the end adds nothing.
        if (value.Get() == nullptr) {
            return nullptr;
        }
        std::unique_ptr<TLcValueObject> object = value.Release();
        auto fresh = FItems ? nullptr : std::make_unique<TItemList>();
        TItemList& items = FItems ? *FItems : *fresh;
        // For example, Count 2 and index 4 resize to 5 with slots 2 and 3 null; a missing list is
        // built aside and installed after the store.
        items.resize(at + 1);
        items[at] = std::move(object);
        if (fresh) {
            FItems = std::move(fresh);
        }
        return nullptr;
    }
    std::unique_ptr<TLcValueObject>& item = (*FItems)[at];
    // Storing the object already in the slot is a no-op.
    if (item.get() == value.Get()) {
        value.Disown();
        return nullptr;
    }
    if (value.Get() == nullptr) {
        std::unique_ptr<TLcValueObject> old = std::move(item);
        // Only the last slot is removed from the list: with 5 items, removing index 4 gives Count
        // 4, while removing index 2 leaves an empty slot and Count stays 5.
        if (at + 1 == FItems->size()) {
            FItems->pop_back();   // the slots before it stay, empty or not
        }
        return value.AsCopy() ? nullptr : std::move(old);
    }
    // Replace or refuse as ReplaceInPlace decides; the refusal names the index.
    return ReplaceInPlace(item, std::move(value), [index](const TLcValueObject& old) {
        const std::string number = std::to_string(index);
        return ELcInfo("Value of type " + std::string(old.ClassName()) + " allready assigned at index " + number +
                       ".\r\nSet [" + number + "]" + kSetToNull);
    });
}

// The list is dropped, so a cleared array accepts CopyFrom and the readers again.
void TLcArray::Clear() { FItems.reset(); }

void TLcArray::CopyFrom(TLcValueObject& source)
{
    auto* array = &CopySource<TLcArray>(source, *this, static_cast<bool>(FItems),
                                        "Can not merge Arrays. Data already assigned to this Array.");
    // A source without a list leaves this array without one; empty items are copied as empty.
    if (!array->FItems) {
        return;
    }
    auto fresh = std::make_unique<TItemList>();
    fresh->reserve(array->FItems->size());
    for (const auto& item : *array->FItems) {
        // The whole list is built aside, so a failing copyOf leaves this array without a list.
        fresh->push_back(item ? item->copyOf() : nullptr);
    }
    FItems = std::move(fresh);
}

void TLcArray::from_Code(const std::string& text, size_t& at)
{
    RefuseInUse(static_cast<bool>(FItems), "Can not merge Arrays. TLcArray is already in use.");
    TLcValueObject::from_Code(text, at);
}

void TLcArray::from_XMLrpc(const std::string& text, size_t& at)
{
    RefuseInUse(static_cast<bool>(FItems), "Can not merge Array data. TLcArray object is already in use.");
    TLcValueObject::from_XMLrpc(text, at);
}

std::unique_ptr<TLcValueObject> TLcArray::copyOf() { return CopyOfSame(*this); }

std::string TLcArray::StringForm()
{
    std::string form;
    for (int32_t i = 0, count = Count(); i < count; ++i) {
        // Items are joined with no separator; empty slots add nothing.
        form += GetString(i);
    }
    return form;
}

std::string TLcArray::TextForm()
{
    std::string form;
    for (int32_t i = 0, count = Count(); i < count; ++i) {
        // Built as UTF-8 and then converted back to the system code page.
        form += SystemToUtf8(GetText(i));
    }
    return Utf8ToSystem(form);
}
