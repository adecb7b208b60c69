#include "IniFiles.h"

#include "Platform.h"
#include "PlatformFiles.h"
#include "PlatformText.h"
#include "Streams.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The first buffer size for a value; it doubles while the value fills it.
constexpr DWORD kFirstValueChars = 2048;
// A settings file is read whole into memory, up to this size.
constexpr int64_t kLargestFileBytes = 0x7FFFFFFF;

// A file that starts with the UTF-16 little-endian byte-order mark is one the wide profile
// functions read and write in UTF-16; Wine's also keep UTF-16 big-endian and UTF-8 files by
// their marks. A file without a mark is in the system code page.
constexpr char kUtf16LeMark[] = "\xFF\xFE";
const char* const kByteOrderMarks[] = {kUtf16LeMark, "\xFE\xFF", "\xEF\xBB\xBF"};

// The name in the message is the one the profile functions take: up to a first NUL.
[[noreturn]] void WriteFailure(const std::u16string& fileName)
{
    throw EIniFileException("Unable to write to " + plat::WideToSystem(fileName.c_str()));
}

// Whether a file in the system code page holds text as it is: no character replaced by "?" or
// by a look-alike.
bool FitsCodePage(const std::u16string& text) { return plat::SystemToWide(plat::WideToSystem(text)) == text; }

// The file the profile functions use for name, found as they find it: a name with neither a
// folder nor a drive lies in the Windows folder; any other (drive-relative "Z:x.ini", relative,
// absolute) is made full with the current folder of its drive. Empty when that file's full path
// exceeds the platform's path limit: the profile functions cannot take such a name (Wine's then
// write into a file of some other name).
std::u16string ProfilePath(const std::u16string& name)
{
    wchar_t path[MAX_PATH] = {};
    const bool hasDrive = name.size() >= 2 && name[1] == u':';
    if (!hasDrive && name.find_first_of(u"\\/") == std::u16string::npos) {
        const DWORD length = GetWindowsDirectoryW(path, MAX_PATH);
        if (length > 0 && length + 1 + name.size() < MAX_PATH) {
            return std::u16string(reinterpret_cast<const char16_t*>(path), length) + u"\\" + name;
        }
    } else {
        const DWORD length = GetFullPathNameW(plat::WideChars(name), MAX_PATH, path, nullptr);
        if (length > 0 && length < MAX_PATH) {
            return std::u16string(reinterpret_cast<const char16_t*>(path), length);
        }
    }
    return {};
}

// The bytes of a file, empty for a missing one; false when it exists but cannot be read.
bool ReadFileBytes(const std::u16string& path, bool& exists, std::string& bytes)
{
    exists = true;
    try {
        TFileStream file(path, fmOpenRead | fmShareDenyNone);
        const int64_t size = file.Size();
        if (size < 0 || size >= kLargestFileBytes) {
            return false;
        }
        bytes.resize(static_cast<size_t>(size));
        file.ReadBuffer(bytes.data(), size);
        return true;
    } catch (const EFOpenError&) {
        exists = plat::FileExists(path);
        return !exists;
    } catch (const EStreamError&) {
        return false;
    } catch (const EReadError&) {
        return false;
    }
}

// Writes bytes into file, an open handle (or kInvalidFile) that this closes, and puts them on
// the disk.
bool WriteAndClose(plat::FileHandle file, const std::string& bytes)
{
    if (file == plat::kInvalidFile) {
        return false;
    }
    bool written = false;
    try {
        THandleStream stream(file);
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        written = plat::FileFlush(file);
    } catch (const EStreamError&) {
    }
    plat::FileClose(file);
    return written;
}

// Makes the settings file one the wide profile functions write UTF-16 into, so that it can hold
// any text: a missing or empty file becomes the byte-order mark alone, and a file in the system
// code page is written again in UTF-16 after the mark, every byte kept as the profile functions
// read it (the 8-bit ones give other programs the same text as before). A file with a byte-order
// mark is left alone. path is the file the profile functions use for fileName. Raises
// EIniFileException when the file cannot be read, its text does not come back exactly, or it
// cannot be replaced; it then stays as it was.
void MakeUnicodeFile(const std::u16string& fileName, const std::u16string& path)
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, plat::WideChars(path));  // the platform's cache to disk
    bool exists = false;
    std::string bytes;
    if (!ReadFileBytes(path, exists, bytes)) {
        WriteFailure(fileName);
    }
    for (const char* mark : kByteOrderMarks) {
        if (bytes.compare(0, std::strlen(mark), mark) == 0) {
            return;
        }
    }
    const std::u16string text = plat::SystemToWide(bytes);
    if (plat::WideToSystem(text) != bytes) {
        WriteFailure(fileName);
    }
    const std::string unicode = kUtf16LeMark + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (!exists) {
        // Made only if still missing: a file another program made meanwhile is not overwritten.
        if (!WriteAndClose(plat::FileCreateNew(path), unicode)) {
            WriteFailure(fileName);
        }
        return;
    }
    // The new form goes into a new file beside it first, so that a failure leaves the file whole.
    const std::u16string folder = path.substr(0, path.find_last_of(u"\\/") + 1);
    wchar_t fresh[MAX_PATH] = {};
    if (GetTempFileNameW(plat::WideChars(folder), L"ini", 0, fresh) == 0) {
        WriteFailure(fileName);
    }
    const std::u16string freshName = reinterpret_cast<const char16_t*>(fresh);
    if (!WriteAndClose(plat::FileOpen(freshName, fmOpenWrite | fmShareExclusive), unicode) ||  // made empty for the name
        !ReplaceFileW(plat::WideChars(path), fresh, nullptr, 0, nullptr, nullptr)) {
        plat::RemoveFile(freshName);
        WriteFailure(fileName);
    }
}

}  // namespace

std::u16string TIniFile::ReadString(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& defaultValue) const
{
    std::vector<wchar_t> buffer(kFirstValueChars);
    for (;;) {
        const DWORD length =
            GetPrivateProfileStringW(plat::WideChars(section), plat::WideChars(key), plat::WideChars(defaultValue),
                                     buffer.data(), static_cast<DWORD>(buffer.size()), plat::WideChars(FFileName));
        if (length + 1 < buffer.size()) {
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void TIniFile::WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value)
{
    const std::u16string path = ProfilePath(FFileName);
    if (path.empty()) {
        WriteFailure(FFileName);
    }
    // Into a file in the system code page the profile functions write "?" for what it lacks.
    if (!FitsCodePage(section) || !FitsCodePage(key) || !FitsCodePage(value)) {
        MakeUnicodeFile(FFileName, path);
    }
    if (!WritePrivateProfileStringW(plat::WideChars(section), plat::WideChars(key), plat::WideChars(value),
                                    plat::WideChars(FFileName))) {
        WriteFailure(FFileName);
    }
}
