// TIniFile and the file the profile functions use for each form of name (bare, drive-relative,
// relative, absolute): a text beyond the code page turns that file into UTF-16 and no other, and
// a name the profile functions cannot use is refused with every file left as it was.
#include "classlib/IniFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const std::wstring& text)
{
    std::string bytes(text.size() * 2 + 1, '\0');
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, nullptr);
    bytes.resize(length > 0 ? length - 1 : 0);
    return bytes;
}

std::wstring CurrentFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, path);
    return path;
}

std::wstring WindowsFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

std::string FileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    return bytes;
}

// Every file in folder whose name matches pattern, with its bytes.
void AddFiles(const std::wstring& folder, const std::wstring& pattern, std::map<std::wstring, std::string>& files)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::wstring path = folder + L"\\" + found.cFileName;
            files[path] = FileBytes(path);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The profile functions keep a file they read in memory: written out and forgotten, a file can be
// replaced under them.
void FlushProfile(const std::wstring& name) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, name.c_str()); }

constexpr wchar_t kScratchName[] = L"inifiles-test-scratch";
constexpr wchar_t kBaseName[] = L"inifiles-test.ini";

// The longest full path of a file that the profile functions take: MAX_PATH with its terminator.
constexpr size_t kLongestPathChars = MAX_PATH - 1;

// A name of the test's for a file in folder whose full path is pathChars long.
std::wstring NameOfPathLength(const std::wstring& folder, size_t pathChars)
{
    const std::wstring stem = L"inifiles-", extension = L".ini";
    return stem + std::wstring(pathChars - folder.size() - 1 - stem.size() - extension.size(), L'x') + extension;
}

// What another program wrote into the file with the 8-bit calls and reads back with them.
constexpr char kOtherSection[] = "Other";
constexpr char kOtherKey[] = "Name";
constexpr char kOtherValue[] = "Caf\xE9 cr\xE8me";

// Text the code page lacks, as a face name of the font text, and text it holds.
const std::u16string kWideValue = u"\u03A9mega,0,8,";
const std::u16string kCodePageValue = u"Arial,0,8,";

// The test works in a scratch folder of its own, which it makes the current folder; a second one
// on drive C: is that drive's current folder, so that a drive-relative name on C: is told apart.
class IniFileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        startFolder = CurrentFolder();
        scratch = startFolder + L"\\" + kScratchName;
        RemoveScratch();
        ASSERT_TRUE(CreateDirectoryW(scratch.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((scratch + L"\\sub").c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(scratch.c_str()));
        drive = scratch.substr(0, 2);
        otherDrive = drive == L"C:" ? L"" : L"C:";
        if (!otherDrive.empty()) {
            otherScratch = otherDrive + L"\\" + kScratchName;
            ASSERT_TRUE(CreateDirectoryW(otherScratch.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
            EmptyFolder(otherScratch);  // left by a run that ended early
            ASSERT_TRUE(SetEnvironmentVariableW(L"=C:", otherScratch.c_str()));
        }
        windows = WindowsFolder();
        std::map<std::wstring, std::string> left;  // by a run that ended early
        AddFiles(windows, L"*inifiles-*", left);
        for (const auto& file : left) {
            DeleteFileW(file.first.c_str());
        }
        AddWindowsFiles(windowsFiles);
    }

    void TearDown() override
    {
        if (!otherDrive.empty()) {
            SetEnvironmentVariableW(L"=C:", nullptr);
            EmptyFolder(otherScratch);
            RemoveDirectoryW(otherScratch.c_str());
        }
        SetCurrentDirectoryW(startFolder.c_str());
        RemoveScratch();
        std::map<std::wstring, std::string> left;
        AddWindowsFiles(left);
        for (const auto& file : left) {
            if (windowsFiles.count(file.first) == 0) {
                DeleteFileW(file.first.c_str());
            }
        }
    }

    // In the Windows folder, which is shared, the files whose names hold a name of the test's
    // and the temporary files of a rewrite.
    void AddWindowsFiles(std::map<std::wstring, std::string>& files) const
    {
        AddFiles(windows, L"*inifiles-*", files);
        AddFiles(windows, L"ini*.tmp", files);
    }

    // Every file in the folders a name of the test may reach.
    std::map<std::wstring, std::string> Snapshot() const
    {
        std::map<std::wstring, std::string> files;
        AddFiles(scratch, L"*", files);
        AddFiles(scratch + L"\\sub", L"*", files);
        if (!otherDrive.empty()) {
            AddFiles(otherScratch, L"*", files);
        }
        AddWindowsFiles(files);
        return files;
    }

    static void EmptyFolder(const std::wstring& folder)
    {
        std::map<std::wstring, std::string> files;
        AddFiles(folder, L"*", files);
        for (const auto& file : files) {
            DeleteFileW(file.first.c_str());
        }
    }

    void RemoveScratch() const
    {
        EmptyFolder(scratch + L"\\sub");
        RemoveDirectoryW((scratch + L"\\sub").c_str());
        EmptyFolder(scratch);
        RemoveDirectoryW(scratch.c_str());
    }

    std::wstring startFolder, scratch, drive, otherDrive, otherScratch, windows;
    std::map<std::wstring, std::string> windowsFiles;  // there before the test
};

struct TNameForm {
    const char* label;
    std::wstring name;  // as TIniFile is given it
    std::wstring file;  // the file the profile functions use for it
};

TEST_F(IniFileNames, TextBeyondTheCodePageTurnsTheFileTheProfileFunctionsUseIntoUtf16AndNoOther)
{
    std::vector<TNameForm> forms = {
        {"bare name", kBaseName, windows + L"\\" + kBaseName},
        {"drive-relative on the current drive", drive + kBaseName, scratch + L"\\" + kBaseName},
        {"relative", std::wstring(L"sub\\") + kBaseName, scratch + L"\\sub\\" + kBaseName},
        {"relative to the current folder", std::wstring(L".\\") + kBaseName, scratch + L"\\" + kBaseName},
        {"absolute", scratch + L"\\sub\\" + kBaseName, scratch + L"\\sub\\" + kBaseName},
    };
    const std::wstring longestBare = NameOfPathLength(windows, kLongestPathChars);
    const std::wstring longestInSub = NameOfPathLength(scratch + L"\\sub", kLongestPathChars);
    forms.push_back({"bare name at the path limit", longestBare, windows + L"\\" + longestBare});
    forms.push_back({"relative at the path limit", L"sub\\" + longestInSub, scratch + L"\\sub\\" + longestInSub});
    if (!otherDrive.empty()) {
        forms.push_back({"drive-relative on another drive", otherDrive + kBaseName, otherScratch + L"\\" + kBaseName});
    }
    const std::u16string entry = u"Label=" + kWideValue;
    const std::string entryBytes(reinterpret_cast<const char*>(entry.data()), entry.size() * 2);
    for (const TNameForm& form : forms) {
        for (const bool eightBitFile : {false, true}) {
            SCOPED_TRACE(std::string(form.label) + (eightBitFile ? ", file of the 8-bit calls" : ", no file"));
            const std::string narrowName = Narrow(form.name);
            if (eightBitFile) {
                ASSERT_TRUE(WritePrivateProfileStringA(kOtherSection, kOtherKey, kOtherValue, narrowName.c_str()));
                FlushProfile(form.name);
            }
            const auto before = Snapshot();

            TIniFile ini(U16(form.name));
            EXPECT_NO_THROW(ini.WriteString(u"Fonts", u"Label", kWideValue));
            FlushProfile(form.name);

            EXPECT_TRUE(ini.ReadString(u"Fonts", u"Label", u"") == kWideValue);
            auto after = Snapshot();
            ASSERT_EQ(after.count(form.file), 1u) << Narrow(form.file);
            const std::string bytes = after[form.file];
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
            EXPECT_NE(bytes.find(entryBytes), std::string::npos) << bytes;
            if (eightBitFile) {
                char value[64] = {};
                GetPrivateProfileStringA(kOtherSection, kOtherKey, "", value, sizeof value, narrowName.c_str());
                EXPECT_STREQ(value, kOtherValue);
            }
            auto others = before;
            others.erase(form.file);
            after.erase(form.file);
            EXPECT_EQ(after, others) << "no other file is made or changed";

            FlushProfile(form.name);
            DeleteFileW(form.file.c_str());
        }
    }
}

// Each form of name for a file whose full path is one character beyond the platform's limit:
// the profile functions cannot be trusted with any of them (Wine's make the name of some other
// file of them), whichever text is written.
TEST_F(IniFileNames, NamesBeyondThePathLimitAreRefusedAndNoFileIsTouched)
{
    const size_t tooLong = kLongestPathChars + 1;
    std::vector<std::wstring> names = {
        NameOfPathLength(windows, tooLong),
        drive + NameOfPathLength(scratch, tooLong),
        L"sub\\" + NameOfPathLength(scratch + L"\\sub", tooLong),
        scratch + L"\\" + NameOfPathLength(scratch, tooLong),
    };
    if (!otherDrive.empty()) {
        names.push_back(otherDrive + NameOfPathLength(otherScratch, tooLong));
    }
    for (const std::wstring& name : names) {
        for (const std::u16string& value : {kWideValue, kCodePageValue}) {
            SCOPED_TRACE(Narrow(name.substr(0, 40)) + (value == kWideValue ? ", text beyond the code page" : ""));
            const auto before = Snapshot();
            TIniFile ini(U16(name));
            try {
                ini.WriteString(u"Fonts", u"Label", value);
                ADD_FAILURE() << "the name was taken";
            } catch (const EIniFileException& e) {
                EXPECT_EQ(e.Message(), "Unable to write to " + Narrow(name));
            }
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

}  // namespace
