/*
 * Folder and file-creation calls of the platform seam, each written twice behind _WIN32: Win32
 * calls on Windows, POSIX calls on the host. ForceDirectories alone is shared. It climbs the path
 * recursively through DirectoryExists and MakeOneDirectory, which is declared first here and
 * defined in each branch. On the host, names reach the POSIX calls as code-page bytes. On Windows,
 * FileCreateNew goes through the wide call, so a narrow name is first converted with SystemToWide.
 */
#include "PlatformFiles.h"

#include "PlatformText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plat {

namespace {

bool IsDelimiter(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Makes one folder whose parent already exists; each platform branch below defines it.
bool MakeOneDirectory(const std::string& dir);

}  // namespace

bool ForceDirectories(const std::string& dir)
{
    std::string path = dir;
    // Trailing delimiters are dropped, but a single character stays, so "/" remains the root
    // instead of becoming empty.
    while (path.size() > 1 && IsDelimiter(path.back())) {
        path.pop_back();
    }
    // An empty name gives false; a folder that already exists gives true and nothing is made.
    if (path.empty() || DirectoryExists(path)) {
        return !path.empty();
    }
    // cut ends just after the last delimiter, or is 0 when there is none. Example: "C:\a\b" gives
    // cut 5 and parent "C:\a"; "/a" gives cut 1, so no parent is made.
    size_t cut = path.size();
    while (cut > 0 && !IsDelimiter(path[cut - 1])) {
        --cut;
    }
    if (cut > 1) {
        const std::string parent = path.substr(0, cut - 1);
#ifdef _WIN32
        // A parent such as "C:" is the drive itself, which needs no making, so the recursion stops
        // there.
        const bool isDriveRoot = parent.size() == 2 && parent[1] == ':';
#else
        const bool isDriveRoot = false;
#endif
        if (!isDriveRoot && !ForceDirectories(parent)) {
            return false;
        }
    }
    // A folder that appears between the check and the call, made by another thread or program,
    // still counts as success.
    return MakeOneDirectory(path) || DirectoryExists(path);
}

#ifdef _WIN32

namespace {

bool MakeOneDirectory(const std::string& dir) { return CreateDirectoryA(dir.c_str(), nullptr) != 0; }

DWORD ShareFlags(uint32_t mode)
{
    // Only the share bits count. fmShareCompat and fmShareDenyNone both share reading and writing;
    // fmShareExclusive shares nothing.
    switch (mode & 0xF0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

}  // namespace

bool DirectoryExists(const std::string& dir)
{
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileHandle FileCreateNew(const std::u16string& name, uint32_t shareMode)
{
    const HANDLE h = CreateFileW(WideChars(name), GENERIC_READ | GENERIC_WRITE, ShareFlags(shareMode), nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

FileHandle FileCreateNew(const std::string& name, uint32_t shareMode)
{
    return FileCreateNew(SystemToWide(name), shareMode);
}

std::vector<FolderFile> ListFolderFiles(const std::string& dir)
{
    std::vector<FolderFile> files;
    WIN32_FIND_DATAA data;
    // The search pattern is dir followed by "*", which is why dir must end in the delimiter.
    const HANDLE find = FindFirstFileA((dir + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return files;
    }
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        FolderFile file{data.cFileName, false, {}};
        FILETIME local;
        SYSTEMTIME st;
        // The write time is converted to local time and then split into fields; if either
        // conversion fails, HasModified stays false.
        if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st)) {
            file.HasModified = true;
            file.Modified = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
        }
        files.push_back(std::move(file));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return files;
}

#else  // host

namespace {

bool MakeOneDirectory(const std::string& dir) { return mkdir(dir.c_str(), 0777) == 0; }

}  // namespace

bool DirectoryExists(const std::string& dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileHandle FileCreateNew(const std::string& name, uint32_t)
{
    // O_EXCL with O_CREAT makes open fail on an existing name, so nothing is truncated; the share
    // bits are ignored, and the process umask narrows 0644.
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd < 0 ? kInvalidFile : fd;
}

FileHandle FileCreateNew(const std::u16string& name, uint32_t shareMode)
{
    return FileCreateNew(WideToSystem(name), shareMode);
}

std::vector<FolderFile> ListFolderFiles(const std::string& dir)
{
    std::vector<FolderFile> files;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return files;
    }
    // The entries "." and ".." are directories, so the S_ISREG test below leaves them out along
    // with other non-regular entries.
    while (const dirent* entry = readdir(folder)) {
        struct stat st;
        const std::string name = entry->d_name;
        if (stat((dir + name).c_str(), &st) != 0) {
            files.push_back({name, false, {}});
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        FolderFile file{name, false, {}};
        tm local{};
        // tm_sec can be 60 for a leap second, so it is held at 59; nanoseconds become milliseconds
        // in 0..999.
        if (localtime_r(&st.st_mtim.tv_sec, &local) != nullptr) {
            file.HasModified = true;
            file.Modified = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                             static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
                             static_cast<uint16_t>(local.tm_min),
                             static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                             static_cast<uint16_t>(st.st_mtim.tv_nsec / 1000000)};
        }
        files.push_back(std::move(file));
    }
    closedir(folder);
    return files;
}

#endif

}  // namespace plat
