// The guard's key of a book over the real file system (Windows tree): one key for every
// spelling of one file, another for every other file.
#include "lectern/app/RelkOneInstance.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::u16string U16(const std::wstring& text) { return {text.begin(), text.end()}; }

// A folder of its own under the temporary folder, with a subfolder "sub"; emptied and removed
// at the end.
class TBookFolder {
public:
    TBookFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        FPath = std::wstring(temp) + L"guard-keys-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(FPath.c_str(), nullptr);
        CreateDirectoryW((FPath + L"\\sub").c_str(), nullptr);
    }
    ~TBookFolder()
    {
        for (const std::wstring& file : FFiles) {
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW((FPath + L"\\sub").c_str());
        RemoveDirectoryW(FPath.c_str());
    }
    const std::wstring& Path() const { return FPath; }
    std::wstring Add(const std::wstring& name)
    {
        const std::wstring file = FPath + L"\\" + name;
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        CloseHandle(h);
        FFiles.push_back(file);
        return file;
    }

private:
    std::wstring FPath;
    std::vector<std::wstring> FFiles;
};

// Runs in the folder it names, then goes back.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::wstring& folder)
    {
        GetCurrentDirectoryW(MAX_PATH, FBefore);
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~TCurrentFolder() { SetCurrentDirectoryW(FBefore); }

private:
    wchar_t FBefore[MAX_PATH] = {};
};

TEST(BookInstanceKey, OneForEverySpellingOfAFileAndNoneShared)
{
    TBookFolder folder;
    const std::wstring name = L"A Long Book Name.lbk";
    const std::wstring book = folder.Add(name);
    const std::wstring other = folder.Add(L"Another Book.lbk");
    const std::wstring elsewhere = folder.Add(L"sub\\" + name);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(book.c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortName), book);  // the file system gave it an 8.3 name

    std::wstring slashes = book;
    for (wchar_t& c : slashes) {
        c = c == L'\\' ? L'/' : c;
    }
    std::wstring lower = book;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));

    const std::u16string key = BookInstanceKey(U16(book));
    const std::pair<const char*, std::wstring> spellings[] = {
        {"short", shortName},
        {"long-path prefix", L"\\\\?\\" + book},
        {"forward slashes", slashes},
        {"lower case", lower},
        {"dot segments", folder.Path() + L"\\sub\\..\\.\\" + name},
    };
    for (const auto& [what, spelling] : spellings) {
        EXPECT_EQ(BookInstanceKey(U16(spelling)), key) << what;
    }
    {
        TCurrentFolder here(folder.Path());
        EXPECT_EQ(BookInstanceKey(U16(name)), key) << "relative";
    }
    {
        TCurrentFolder here(folder.Path() + L"\\sub");
        EXPECT_EQ(BookInstanceKey(U16(L"..\\" + name)), key) << "relative from a subfolder";
    }

    // Other files, and a name no file has yet: keys of their own.
    std::set<std::u16string> keys = {key};
    const std::pair<const char*, std::wstring> others[] = {
        {"another file", other}, {"the same name elsewhere", elsewhere}, {"no file", folder.Path() + L"\\missing.lbk"}};
    for (const auto& [what, path] : others) {
        EXPECT_TRUE(keys.insert(BookInstanceKey(U16(path))).second) << what;
    }
}

}  // namespace
