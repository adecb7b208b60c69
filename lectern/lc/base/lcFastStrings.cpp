/*
 * Provides ASCII upper-casing, a string builder that gathers appended pieces and joins them in one
 * pass, and name lists that keep name/object entries in insertion order beside an index tree keyed
 * on the upper-cased name. The builder and the lists share one layout: entries fill a fixed
 * 16-slot array, and a full array moves whole onto a vector of earlier ones, so adding never
 * shifts stored entries. The HTTP list adds upper-case shortcuts and a rename that keeps the index
 * in step with the names.
 */
#include "lectern/lc/base/lcFastStrings.h"

#include <cstring>

std::string UpperCaseStr(const std::string& S)
{
    std::string result(S);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    return result;
}

// ---- TLcHugeString ------------------------------------------------------------------------

namespace {

[[noreturn]] void HugeStringError()
{
    throw Exception("Internal Huge AnsiString error.");
}

} // namespace

TLcHugeString::TLcHugeString() : FCurrent(std::make_unique<TPieceArray>()) {}

void TLcHugeString::Clear()
{
    FPacked.clear();
    *FCurrent = TPieceArray();
    FPackedCount = 0;
    FEntries = 0;
    FFree = 0;
    FWritePos = 0;
    FPieceCount = 0;
    FTotalSize = 0;
}

// FWritePos is one past the used end of the open short buffer and FFree its spare bytes. Appending
// "abc" to an empty builder starts an entry with Used 3, FFree 287, FWritePos 4; appending "de"
// then passes the FFree test and lands at Text[3], giving Used 5, FFree 285, FWritePos 6.
TLcHugeString::TPiece* TLcHugeString::Take(const std::string& s)
{
    const std::size_t length = s.size();
    if (length < 1) {
        return nullptr;
    }
    FTotalSize += static_cast<std::int64_t>(length);
    // Any piece that fits the open buffer's spare bytes joins it, even one of 255 bytes or more.
    if (FFree >= length) {
        TPiece& last = (*FCurrent)[static_cast<std::size_t>(FEntries - 1)];
        std::memcpy(&last.Text[FWritePos - 1], s.data(), length);
        last.Used += length;
        FWritePos += length;
        FFree -= length;
        return nullptr;
    }
    // With all sixteen entries used, the array moves whole onto FPacked, so no earlier piece is
    // copied.
    if (FEntries == kHugeStringEntries) {
        FPacked.push_back(std::move(FCurrent));
        ++FPackedCount;
        FCurrent = std::make_unique<TPieceArray>();
        FEntries = 0;
    }
    TPiece& piece = (*FCurrent)[static_cast<std::size_t>(FEntries)];
    ++FEntries;
    ++FPieceCount;
    piece.Used = length;
    if (length < kHugeStringShortPiece) {
        piece.Text.assign(kHugeStringBufferBytes, '\0');
        std::memcpy(piece.Text.data(), s.data(), length);
        FFree = kHugeStringBufferBytes - length;
        FWritePos = length + 1;
        return nullptr;
    }
    // A long piece leaves no open buffer, so the next short piece starts a new entry; the caller
    // stores the text into the returned entry.
    FFree = 0;
    FWritePos = 0;
    return &piece;
}

void TLcHugeString::Append(const std::string& S)
{
    if (TPiece* piece = Take(S)) {
        piece->Text = S;
    }
}

void TLcHugeString::Append(std::string&& S)
{
    if (TPiece* piece = Take(S)) {
        piece->Text = std::move(S);
    }
}

std::string TLcHugeString::GetText() const
{
    if (FPieceCount == 0) {
        return std::string();
    }
    const TPiece& first = (*FCurrent)[0];
    // Packing happens only when a seventeenth entry is needed, so a single piece is always entry 0
    // of FCurrent; substr drops the buffer's unused zero bytes.
    if (FPieceCount == 1) {
        return first.Text.substr(0, first.Used);
    }
    std::string text;
    if (FTotalSize < 0 || static_cast<std::uint64_t>(FTotalSize) > text.max_size()) {
        HugeStringError();
    }
    const auto total = static_cast<std::size_t>(FTotalSize);
    text.resize(total);
    std::size_t pos = 0;
    auto copy = [&](const TPiece& piece) {
        if (piece.Used > total - pos) {
            HugeStringError();
        }
        std::memcpy(text.data() + pos, piece.Text.data(), piece.Used);
        pos += piece.Used;
    };
    // Packed arrays come first, in order, then the filled entries of the current one, which is the
    // order of appending.
    for (const auto& block : FPacked) {
        for (const TPiece& piece : *block) {
            copy(piece);
        }
    }
    for (int i = 0; i < FEntries; ++i) {
        copy((*FCurrent)[static_cast<std::size_t>(i)]);
    }
    if (pos != total) {
        HugeStringError();
    }
    return text;
}

// ---- the fast name lists ------------------------------------------------------------------

namespace lc {

template <class TIndex>
TLcFastObjList<TIndex>::TLcFastObjList() : FCurrent(std::make_unique<TBlock>()), FIndex(kFastListIndexBlockSize)
{
}

template <class TIndex>
typename TLcFastObjList<TIndex>::TEntry& TLcFastObjList<TIndex>::Entry(int i)
{
    // For i = 37 this gives block 2, slot 5; with FFullCount 2 that block is FCurrent.
    const int block = i / kFastListBlockEntries;
    TBlock& entries = block < FFullCount ? *FFull[static_cast<std::size_t>(block)] : *FCurrent;
    return entries[static_cast<std::size_t>(i % kFastListBlockEntries)];
}

template <class TIndex>
const typename TLcFastObjList<TIndex>::TEntry& TLcFastObjList<TIndex>::Entry(int i) const
{
    return const_cast<TLcFastObjList*>(this)->Entry(i);
}

template <class TIndex>
int TLcFastObjList<TIndex>::AddIndexed(const std::string& name, const std::string& key, TObject* obj)
{
    if (FInCurrent == kFastListBlockEntries) {
        FFull.push_back(std::move(FCurrent));
        ++FFullCount;
        FCurrent = std::make_unique<TBlock>();
        FInCurrent = 0;
    }
    // The new entry's position is FCount before incrementing, and that number is what the index
    // maps the key to.
    const int index = FCount;
    FIndex.Insert(key, index);
    TEntry& entry = (*FCurrent)[static_cast<std::size_t>(FInCurrent)];
    entry.Name = name;
    entry.Obj = obj;
    ++FInCurrent;
    ++FCount;
    return index;
}

template <class TIndex>
int TLcFastObjList<TIndex>::Add(const std::string& Name, TObject* Obj)
{
    // IndexOf upper-cases its query too, so "Host" and "HOST" reach the same key.
    return AddIndexed(Name, UpperCaseStr(Name), Obj);
}

template <class TIndex>
int TLcFastObjList<TIndex>::IndexOf(const std::string& Name) const
{
    return FIndex.Find(UpperCaseStr(Name));
}

template <class TIndex>
const std::string& TLcFastObjList<TIndex>::GetName(int I) const
{
    return Entry(I).Name;
}

template <class TIndex>
TObject* TLcFastObjList<TIndex>::GetObject(int I) const
{
    return Entry(I).Obj;
}

template <class TIndex>
void TLcFastObjList<TIndex>::SetObject(int I, TObject* Obj)
{
    Entry(I).Obj = Obj;
}

template <class TIndex>
void TLcFastObjList<TIndex>::Empty(bool freeObjects)
{
    // Objects are freed before the blocks are dropped, while Entry can still reach them.
    if (freeObjects) {
        for (int i = 0; i < FCount; ++i) {
            delete Entry(i).Obj;
        }
    }
    FFull.clear();
    FFullCount = 0;
    *FCurrent = TBlock();
    FInCurrent = 0;
    FIndex.Clear();
    FCount = 0;
}

template <class TIndex>
void TLcFastObjList<TIndex>::Clear()
{
    Empty(false);
}

template <class TIndex>
void TLcFastObjList<TIndex>::FreeObjects()
{
    Empty(true);
}

template class TLcFastObjList<tStrIntList>;
template class TLcFastObjList<tStringIntList>;

} // namespace lc

// Name goes into the index unchanged; if it holds lower-case letters, IndexOf, which upper-cases
// its query, will not find it.
int tLcFastStrObjList::AddUpper(const std::string& Name, TObject* Obj)
{
    return AddIndexed(Name, Name, Obj);
}

int tLcFastStrObjList::IndexOfUpper(const std::string& Name) const
{
    return FIndex.Find(Name);
}

void tLcFastStrObjList::SetName(int I, const std::string& Name)
{
    // The index may hold the old name for several entries (Add does not look for an equal
    // name, and renaming onto a name in use makes another). Removing "the" old name would take
    // whichever node the search meets first, possibly another entry's, and leave this one's
    // stale. So take the old name's nodes out until this entry's turns up, and put the others
    // back.
    const std::string oldKey = UpperCaseStr(Entry(I).Name);
    std::vector<int> others;
    bool found = false;
    // With entries 0 and 3 both named Host and entry 3 renamed: if the search meets 0 first, 0 is
    // removed and kept in others, then 3 is removed and the loop stops; 0 is put back below.
    for (int index = FIndex.Find(oldKey); index != -1; index = FIndex.Find(oldKey)) {
        FIndex.Remove(oldKey);
        if (index == I) {
            found = true;
            break;
        }
        others.push_back(index);
    }
    // The other nodes go back before the throw, so a failed rename leaves the index as it was.
    for (int index : others) {
        FIndex.Insert(oldKey, index);
    }
    if (!found) {
        throw Exception("Key not found !");
    }
    Entry(I).Name = Name;
    FIndex.Insert(UpperCaseStr(Name), I);
}
