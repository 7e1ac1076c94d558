// Windows side of the file operations whose semantics differ by platform. Paths
// arrive as UTF-8 and reach the wide (...W) functions in the \\?\ form, so that
// names outside every code page and paths beyond 260 characters work. The C
// runtime's rename refuses an existing target, so replacing goes through
// MoveFileExW.
#include "fileio/file_io.h"

#include "fileio/system_error.h"
#include "fileio/system_path_win.h"
#include "fileio/utf8_win.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Wraps a Win32 handle in a C stream; closes the handle when that fails.
FileHandle StreamOf(HANDLE handle, int flags, const char* mode) {
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    // Until _open_osfhandle succeeds the handle is still ours to close. After that the descriptor
    // owns it.
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        // Closing the descriptor closes the handle under it too, so a CloseHandle here would be a
        // second close of the same handle.
        _close(descriptor);
    }
    return FileHandle(file);
}

// A handle for reading path when it is a file on a disk, with its length;
// INVALID_HANDLE_VALUE otherwise. Delete sharing lets a save rename a texture
// file that is being read.
HANDLE OpenRegularHandle(const std::string& path, int64_t& size) {
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return handle;
    }
    // Devices (NUL, COM1, CON) and pipes are no files; folders do not open here.
    LARGE_INTEGER length{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    // Written only on success, so a caller's starting value of -1 survives a failure.
    size = length.QuadPart;
    return handle;
}

} // namespace

// The mode is widened one char at a time, which suits the ASCII letters of fopen modes. Binary is
// forced, or the runtime would translate line ends: "r+" becomes "r+b", while "rb" stays as it is.
FileHandle OpenBinaryFile(const std::string& path, const char* mode) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    if (wideMode.find(L'b') == std::wstring::npos) {
        wideMode += L'b';
    }
    return FileHandle(_wfopen(SystemPath(path).c_str(), wideMode.c_str()));
}

// StreamOf accepts an invalid handle and gives a null stream, so the open needs no check of its
// own. The size is reported as -1 whenever no stream comes back, even if the length was already
// known.
FileHandle OpenRegularFile(const std::string& path, int64_t* size) {
    int64_t length = -1;
    FileHandle file = StreamOf(OpenRegularHandle(path, length), _O_RDONLY, "rb");
    if (size != nullptr) {
        *size = file ? length : -1;
    }
    return file;
}

int64_t ReadableFileSize(const std::string& path) {
    int64_t size = -1;
    const HANDLE handle = OpenRegularHandle(path, size);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    CloseHandle(handle);
    return size;
}

// CREATE_NEW makes the test for an existing file and the creation one step, so of two callers
// racing for a name only one succeeds. Others may read the file while it is being written, but not
// open it for writing.
FileHandle CreateNewFile(const std::string& path) {
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RecordFileError();
    }
    return StreamOf(handle, _O_WRONLY, "wb");
}

// The 64-bit call is needed because long has 32 bits on Windows, which would stop plain fseek at 2
// GiB.
bool SeekTo(std::FILE* file, int64_t offset) {
    return offset >= 0 && _fseeki64(file, offset, SEEK_SET) == 0;
}

// Asks the system for the length, so bytes still waiting in the stream's write buffer are not
// counted. The stream's position does not move.
int64_t FileSize(std::FILE* file) {
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

// The order matters: fflush hands the C buffer to the system, then _commit makes the system write
// it to the disk. Committing first would leave the buffered tail behind.
bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) {
        RecordFileError();
        return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a read-only file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Write-through holds the call back until the move has reached the disk. Copying is not allowed by
// these flags, so both paths must be on the same volume.
bool ReplaceExistingFile(const std::string& from, const std::string& to) {
    if (!MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RecordFileError();
        return false;
    }
    return true;
}

// Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (!MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        RecordFileError();
        return false;
    }
    return true;
}

// What counts is that no file is left at the path, so one that was already missing is a success
// and records no error.
bool RemoveFile(const std::string& path) {
    if (DeleteFileW(SystemPath(path).c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return true;
    }
    RecordFileError();
    return false;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Volume serial number and file index: what makes a file itself on Windows.
// FILE_FLAG_BACKUP_SEMANTICS lets the handle name a folder as well.
bool GetFileId(const std::string& path, FileId& id) {
    // Zero access asks for the metadata alone, so a file that others hold open without sharing can
    // still be identified.
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (ok) {
        id.device = info.dwVolumeSerialNumber;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 0x100000002.
        id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return ok;
}

namespace {

// Shared by GetFileStamp and GetOpenFileStamp, so that a stamp taken by path and one taken from an
// open stream can be compared field by field.
FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp stamp;
    stamp.id.device = info.dwVolumeSerialNumber;
    stamp.id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // The raw FILETIME count, in steps of 100 nanoseconds since 1601. It is not Unix time.
    stamp.modified =
        static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

} // namespace

std::string ExistingSpellingOf(const std::string& path) {
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0: the whole path is the
    // name. For "data/a.txt" the name starts at 5. Only this last part is respelled; the folders
    // before it stay as given.
    const size_t title = path.find_last_of("\\/") + 1;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(SystemPath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return path;
    }
    FindClose(search);
    const std::string name = Utf8FromWide(found.cFileName);
    // Only another letter case of the same name: never a short (8.3) name.
    return CompareStringOrdinal(WideFromUtf8(path.substr(title)).c_str(), -1, found.cFileName, -1,
                                TRUE) == CSTR_EQUAL
               ? path.substr(0, title) + name
               : path;
}

// The stamp is cleared first, so a failure never leaves an older one behind. Folders and devices
// give false.
bool GetFileStamp(const std::string& path, FileStamp& stamp) {
    stamp = FileStamp{};
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileType(handle) == FILE_TYPE_DISK &&
                    GetFileInformationByHandle(handle, &info) != 0 &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    if (ok) {
        stamp = StampOf(info);
    }
    return ok;
}

bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp) {
    stamp = FileStamp{};
    // The handle is borrowed: the stream still owns it, so it must not be closed here. The stamp
    // describes the file that is open, even if its path now names another.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    stamp = StampOf(info);
    return true;
}

uint64_t CurrentProcessId() {
    return GetCurrentProcessId();
}

bool ProcessIsRunning(uint64_t processId) {
    // Process ids have 32 bits here. A larger number would be cut by the cast below and match a
    // stranger: 0x100000004 would ask about process 4.
    if (processId == 0 || processId > 0xFFFFFFFFu) {
        return false;
    }
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) {
        // Access denied still means that the process is there.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD exitCode = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so opening
    // it proves nothing and the exit code decides.
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::string TempFolder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // When the buffer is too small the result is the size needed, terminator included; on success
    // it is the length without it. A need of 300 gives a buffer of 300 and then a length of 299.
    if (length > buffer.size()) {
        buffer.assign(length, L'\0');
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    // Failure, or a path that grew between the two calls, falls back to the current folder. Either
    // way the result ends in a separator, so a file name can be appended directly.
    if (length == 0 || length >= buffer.size()) {
        return ".\\";
    }
    std::string result = Utf8FromWide(std::wstring_view(buffer.data(), length));
    if (result.back() != '\\' && result.back() != '/') {
        result += '\\';
    }
    return result;
}

// Lists files and folders alike, as bare names in the order the system gives them. An empty folder
// name means the current one. On false, names may hold a part of the list.
bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern = SystemPath(folder.empty() ? "." : folder);
    if (!pattern.empty() && pattern.back() != L'\\') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(Utf8FromWide(name));
        }
    } while (FindNextFileW(search, &entry));
    // FindNextFileW returns zero both at the end and on a failure, and only the error code tells
    // them apart. It is read before FindClose, which could change it.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the last folder of the path only: its parent must exist, and a folder already there
// counts as a failure.
bool CreateFolder(const std::string& path) {
    if (!CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
        RecordFileError();
        return false;
    }
    return true;
}

// Succeeds only for an empty folder. Unlike CreateFolder, it records no error.
bool RemoveFolder(const std::string& path) {
    return RemoveDirectoryW(SystemPath(path).c_str()) != 0;
}

// A folder's entries need no flush of their own on Windows: see file_io.h.
bool FlushFolder(const std::string&) {
    return true;
}

// Flushing a whole volume needs administrator rights: each file goes on its own.
bool FlushBatchedFile(std::FILE* file) {
    return FlushToDisk(file);
}

// Nothing is left to do here, because FlushBatchedFile has already flushed each file.
bool FlushBatch(const std::string&) {
    return true;
}

FileLock::~FileLock() {
    UnlockFile(*this);
}

// Any lock the object still holds is given up first. The lock is on an open handle, not on the
// file's existence, so a file left over from a crash blocks nobody. With a wait of 0, the first
// busy attempt fails as InUse.
bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock) {
    UnlockFile(lock);
    const std::wstring systemPath = SystemPath(path);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        // DELETE access is what lets UnlockFile mark the file for removal through this handle, and
        // delete sharing lets the contenders have it open meanwhile.
        const HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        bool busy = false;
        if (handle == INVALID_HANDLE_VALUE) {
            // A lock file that its last holder is removing refuses new openers.
            if (GetLastError() != ERROR_ACCESS_DENIED || !PathExists(path)) {
                RecordFileError();
                return false;
            }
            busy = true;
        } else {
            OVERLAPPED whole{};
            // One byte at offset 0 stands for the whole file; Windows allows locking it even when
            // the file is empty. Failing at once leaves the waiting to this loop and its deadline.
            if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &whole)) {
                // The holder before us may have removed the file it locked.
                BY_HANDLE_FILE_INFORMATION held{};
                FileId named;
                // Between our open and our lock the holder may delete the file and a third process
                // create a new one under the name. Both would then hold a lock, each on a
                // different file, so the locked file must be the one the path names now.
                if (GetFileInformationByHandle(handle, &held) && GetFileId(path, named) &&
                    named.device == held.dwVolumeSerialNumber &&
                    named.index ==
                        ((static_cast<uint64_t>(held.nFileIndexHigh) << 32) | held.nFileIndexLow)) {
                    lock.path = path;
                    lock.handle = reinterpret_cast<intptr_t>(handle);
                    return true;
                }
                CloseHandle(handle);
                continue;
            }
            const DWORD error = GetLastError();
            CloseHandle(handle);
            if (error != ERROR_LOCK_VIOLATION) {
                // CloseHandle may overwrite the last error, so the lock's own code is put back
                // before it is recorded.
                SetLastError(error);
                RecordFileError();
                return false;
            }
            busy = true;
        }
        if (busy && std::chrono::steady_clock::now() >= deadline) {
            RecordFileError(FileErrorKind::InUse);
            return false;
        }
        // The deadline is checked after each attempt, so the wait can overrun by about one pause:
        // 50 ms gives attempts near 0, 20, 40 and 60.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void UnlockFile(FileLock& lock) {
    if (lock.handle == -1) {
        return;
    }
    // Marked for removal while still held, so nobody locks the name in between.
    const HANDLE handle = reinterpret_cast<HANDLE>(lock.handle);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(handle);
    // Back to the unlocked value, so that a second call, or the destructor after an explicit
    // unlock, does nothing.
    lock.handle = -1;
}
