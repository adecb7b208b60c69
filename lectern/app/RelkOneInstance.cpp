/*
 * Packs and unpacks the shared instance block at fixed offsets, and builds the names the instances
 * meet under. The writer caps and cuts the parameters; the reader clamps again, since another
 * process wrote the bytes. Each 32-bit field goes through memcpy, so no offset needs alignment.
 */
#include "lectern/app/RelkOneInstance.h"

#include <cstring>

namespace {

int32_t ReadInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

int32_t ReadInstanceWindow(const uint8_t* block) { return ReadInt32(block); }

void WriteInstanceWindow(uint8_t* block, int32_t window) { WriteInt32(block, window); }

void WriteInstanceParams(uint8_t* block, const std::vector<std::string>& params)
{
    // At most ten parameters are written; any after the tenth are dropped.
    const int count = params.size() > static_cast<size_t>(kInstanceMaxParams) ? kInstanceMaxParams
                                                                               : static_cast<int>(params.size());
    WriteInt32(block + 4, count);
    for (int i = 0; i < count; ++i) {
        // Slot i starts at 8 + 301·i, so slot 2 starts at offset 610.
        uint8_t* slot = block + kInstanceSlotsOffset + i * kInstanceSlotBytes;
        const std::string& p = params[static_cast<size_t>(i)];
        // n is at most 300, so the zero byte lands at most on the slot's last byte, index 300.
        const size_t n = p.size() < static_cast<size_t>(kInstanceParamChars) ? p.size() : kInstanceParamChars;
        std::memcpy(slot, p.data(), n);
        slot[n] = 0;
    }
}

std::vector<std::string> ReadInstanceParams(const uint8_t* block)
{
    int32_t count = ReadInt32(block + 4);
    // A negative or too large count is clamped to 0..10 before any slot is read.
    if (count < 0) count = 0;
    if (count > kInstanceMaxParams) count = kInstanceMaxParams;
    std::vector<std::string> params;
    for (int i = 0; i < count; ++i) {
        const auto* slot = reinterpret_cast<const char*>(block + kInstanceSlotsOffset + i * kInstanceSlotBytes);
        // A slot with no zero byte in its first 300 characters yields those 300.
        params.emplace_back(slot, strnlen(slot, kInstanceParamChars));
    }
    return params;
}

std::u16string InstanceBlockName(const std::u16string& exePath, const std::u16string& bookKey)
{
    // Keeps what follows the last backslash, slash or colon; a path with none is kept whole.
    const size_t slash = exePath.find_last_of(u"\\/:");
    std::u16string name = slash == std::u16string::npos ? exePath : exePath.substr(slash + 1);
    if (bookKey.empty()) {
        return name;
    }
    constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
    constexpr uint64_t kFnvPrime = 1099511628211ull;
    uint64_t hash = kFnvOffsetBasis;
    for (const char16_t unit : bookKey) {
        // Each UTF-16 unit is hashed as two bytes, low byte first.
        for (const unsigned byte : {static_cast<unsigned>(unit & 0xFF), static_cast<unsigned>(unit >> 8)}) {
            hash = (hash ^ byte) * kFnvPrime;
        }
    }
    static const char16_t kHex[] = u"0123456789ABCDEF";
    name += u':';
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += kHex[(hash >> shift) & 15];
    }
    return name;
}

std::u16string WithoutLongPathPrefix(const std::u16string& path)
{
    static const std::u16string kPrefix = u"\\\\?\\";
    static const std::u16string kUncPrefix = u"\\\\?\\UNC\\";
    // The UNC form is tried first, as the plain prefix also matches it: "\\?\UNC\srv\x" becomes
    // "\\srv\x".
    if (path.compare(0, kUncPrefix.size(), kUncPrefix) == 0) {
        return u"\\\\" + path.substr(kUncPrefix.size());
    }
    if (path.compare(0, kPrefix.size(), kPrefix) == 0) {
        return path.substr(kPrefix.size());
    }
    return path;
}
