#include "BookWriter.h"

#include "classlib/Platform.h"
#include "classlib/SysUtils.h"

#include <zlib.h>

#include <algorithm>

namespace booktest {

namespace {

// Bytes of the directory-offset field: entry offsets start behind it.
constexpr int32_t kOffsetFieldBytes = 4;

struct Record {
    std::string name;
    std::string extra;
    int32_t offset;
};

// Bits of a deflate stream, first bit in the lowest bit of each byte.
class BitWriter {
public:
    // The value's n low bits, lowest first (header fields, extra bits).
    void Bits(uint32_t value, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (FBits % 8 == 0) {
                FBytes += '\0';
            }
            if (value >> i & 1) {
                FBytes.back() = static_cast<char>(FBytes.back() | 1 << FBits % 8);
            }
            ++FBits;
        }
    }
    // A Huffman code of length n, its highest bit first.
    void Code(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            Bits(code >> i & 1, 1);
        }
    }
    void Zeros(uint64_t n)
    {
        const uint64_t spare = (8 - FBits % 8) % 8;
        const uint64_t inLast = std::min(n, spare);
        FBits += inLast;
        n -= inLast;
        FBytes.append(static_cast<size_t>(n / 8), '\0');
        FBits += n / 8 * 8;
        Bits(0, static_cast<int>(n % 8));
    }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
    uint64_t FBits = 0;
};

}  // namespace

std::string BookMarker()
{
    // Built from pieces in a loop, never written whole.
    std::string marker = "LBF";
    for (int i = 0; i < 5; ++i) {
        marker += std::string("PADD") + "ING" + "LBF";
    }
    return marker;
}

std::string Int32Bytes(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 24 & 0xFF)};
}

std::string XorshiftBytes(size_t count, uint32_t seed)
{
    std::string data;
    data.reserve(count + 3);
    uint32_t x = seed;
    while (data.size() < count) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (int shift = 0; shift < 32; shift += 8) {
            data += static_cast<char>((x >> shift) & 0xFF);
        }
    }
    data.resize(count);
    return data;
}

std::string RawDeflate(const std::string& data)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Exception("deflateInit2 failed");
    }
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        throw Exception("deflate failed");
    }
    return out;
}

std::string RunDeflate(char byte, uint64_t count)
{
    // One final block with codes of its own: length symbol 285 (a copy of 258 bytes) has the
    // one-bit code 0, the literal and the end of the block the two-bit codes 10 and 11, and
    // distance symbol 0 (one back) the one-bit code 0 (symbol 1 has 1, to make the code whole).
    // The code lengths are sent with a code of their own: 0, 17 and 18 (runs of zeros) in two
    // bits each, 1 and 2 in three. The data: the literal, copies of 258, the rest as literals.
    constexpr int kLiteralCodes = 286;   // up to symbol 285
    constexpr int kDistanceCodes = 2;
    constexpr uint32_t kLengthCodeOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    constexpr int kLengthCodesSent = 18;  // up to symbol 1 in that order
    constexpr uint32_t kMaxCopyBytes = 258;
    if (count == 0) {
        throw Exception("RunDeflate: no bytes");
    }
    const auto literal = static_cast<uint8_t>(byte);
    BitWriter out;
    out.Bits(1, 1);  // final block
    out.Bits(2, 2);  // codes of its own
    out.Bits(kLiteralCodes - 257, 5);
    out.Bits(kDistanceCodes - 1, 5);
    out.Bits(kLengthCodesSent - 4, 4);
    uint32_t lengthCodeBits[19] = {};
    lengthCodeBits[0] = lengthCodeBits[17] = lengthCodeBits[18] = 2;
    lengthCodeBits[1] = lengthCodeBits[2] = 3;
    for (int i = 0; i < kLengthCodesSent; ++i) {
        out.Bits(lengthCodeBits[kLengthCodeOrder[i]], 3);
    }
    // Canonical codes of the length code: 0 -> 00, 17 -> 01, 18 -> 10, 1 -> 110, 2 -> 111.
    const auto length = [&out](int bits) { out.Code(bits == 1 ? 6 : 7, 3); };
    const auto zeros = [&out](int run) {
        while (run > 0) {
            if (run >= 11) {
                const int n = std::min(run, 138);
                out.Code(2, 2);
                out.Bits(static_cast<uint32_t>(n - 11), 7);
                run -= n;
            } else if (run >= 3) {
                const int n = std::min(run, 10);
                out.Code(1, 2);
                out.Bits(static_cast<uint32_t>(n - 3), 3);
                run -= n;
            } else {
                out.Code(0, 2);
                --run;
            }
        }
    };
    zeros(literal);
    length(2);                 // the literal
    zeros(255 - literal);
    length(2);                 // 256, the end of the block
    zeros(284 - 256);
    length(1);                 // 285
    length(1);                 // distance 0
    length(1);                 // distance 1

    const uint64_t copies = (count - 1) / kMaxCopyBytes;
    const uint64_t rest = (count - 1) % kMaxCopyBytes;
    out.Code(2, 2);            // the literal
    out.Zeros(2 * copies);     // each copy: length 285 (0), distance 0 (0)
    for (uint64_t i = 0; i < rest; ++i) {
        out.Code(2, 2);
    }
    out.Code(3, 2);            // the end of the block
    return out.Bytes();
}

bool CutFile(const std::string& path, int64_t size)
{
    try {
        TFileStream file(path, fmOpenReadWrite | fmShareDenyNone);
        file.SetSize(size);
        return true;
    } catch (const EStreamError&) {
        return false;  // not opened for writing, or not cut
    }
}

BookWriter& BookWriter::Add(const std::string& name, const std::string& data, const std::string& extra)
{
    FEntries.push_back({name, extra, RawDeflate(data), 0});
    return *this;
}

BookWriter& BookWriter::AddRecord(const std::string& name, int32_t offset, const std::string& extra)
{
    FEntries.push_back({name, extra, std::nullopt, offset});
    return *this;
}

BookWriter& BookWriter::AddRawStream(const std::string& name, const std::string& stream)
{
    FEntries.push_back({name, {}, stream, 0});
    return *this;
}

BookWriter& BookWriter::SetHeader(const std::string& header)
{
    FHeader = header;
    return *this;
}

BookWriter& BookWriter::KeepOrder()
{
    FKeepOrder = true;
    return *this;
}

BookWriter& BookWriter::SetDirectoryOffset(int32_t offset)
{
    FDirectoryOffset = offset;
    return *this;
}

BookWriter& BookWriter::SetDirectory(const std::string& bytes)
{
    FDirectory = bytes;
    return *this;
}

BookWriter& BookWriter::SetDirectoryStream(const std::string& stream)
{
    FDirectoryStream = stream;
    return *this;
}

std::string BookWriter::Directory() const
{
    std::vector<Record> records;
    int32_t offset = kOffsetFieldBytes;
    for (const Entry& entry : FEntries) {
        if (entry.stream) {
            records.push_back({entry.name, entry.extra, offset});
            offset += static_cast<int32_t>(entry.stream->size());
        } else {
            records.push_back({entry.name, entry.extra, entry.fixedOffset});
        }
    }
    if (!FKeepOrder) {
        std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return plat::CompareTextLocale(a.name, b.name) == plat::TextOrder::Less;
        });
    }
    std::string directory = Int32Bytes(static_cast<int32_t>(FHeader.size())) + FHeader;
    directory += Int32Bytes(static_cast<int32_t>(records.size()));
    for (const Record& record : records) {
        directory += Int32Bytes(static_cast<int32_t>(record.name.size())) + record.name;
        directory += Int32Bytes(static_cast<int32_t>(record.extra.size())) + record.extra;
        directory += Int32Bytes(record.offset);
    }
    return directory;
}

std::string BookWriter::Build() const
{
    std::string streams;
    for (const Entry& entry : FEntries) {
        if (entry.stream) {
            streams += *entry.stream;
        }
    }
    const int32_t directoryOffset = kOffsetFieldBytes + static_cast<int32_t>(streams.size());
    const std::string directoryStream =
        FDirectoryStream ? *FDirectoryStream : RawDeflate(FDirectory ? *FDirectory : Directory());
    return BookMarker() + Int32Bytes(FDirectoryOffset.value_or(directoryOffset)) + streams + directoryStream;
}

void BookWriter::WriteTo(TStream& dest) const
{
    const std::string book = Build();
    dest.WriteBuffer(book.data(), static_cast<int64_t>(book.size()));
}

void BookWriter::WriteFile(const std::string& path, const std::string& prefix) const
{
    TFileStream file(path, fmCreate);
    file.WriteBuffer(prefix.data(), static_cast<int64_t>(prefix.size()));
    WriteTo(file);
}

}  // namespace booktest
