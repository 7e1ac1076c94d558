// Windows side of the file operations whose semantics differ by platform. The
// C runtime's rename refuses an existing target, so replacing goes through
// MoveFileExA; paths stay in the ANSI code page, as the file dialogs give them.
#include "fileio/file_io.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// Wraps a Win32 handle in a C stream; closes the handle when that fails.
FileHandle StreamOf(HANDLE handle, int flags, const char* mode) {
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        _close(descriptor);
    }
    return FileHandle(file);
}

// A handle for reading path when it is a file on a disk, with its length;
// INVALID_HANDLE_VALUE otherwise. Delete sharing lets a save rename a texture
// file that is being read.
HANDLE OpenRegularHandle(const std::string& path, int64_t& size) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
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
    size = length.QuadPart;
    return handle;
}

} // namespace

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

FileHandle CreateNewFile(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return StreamOf(handle, _O_WRONLY, "wb");
}

bool SeekTo(std::FILE* file, int64_t offset) {
    return offset >= 0 && _fseeki64(file, offset, SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* file) {
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

bool FlushToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool ReplaceExistingFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) {
    if (DeleteFileA(path.c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Volume serial number and file index: what makes a file itself on Windows.
// FILE_FLAG_BACKUP_SEMANTICS lets the handle name a folder as well.
bool GetFileId(const std::string& path, FileId& id) {
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (ok) {
        id.device = info.dwVolumeSerialNumber;
        id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return ok;
}

uint64_t CurrentProcessId() {
    return GetCurrentProcessId();
}

bool ProcessIsRunning(uint64_t processId) {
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
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::string TempFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        return ".\\";
    }
    std::string result(buffer, length);
    if (result.back() != '\\' && result.back() != '/') {
        result += '\\';
    }
    return result;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') {
        pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &entry));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveFolder(const std::string& path) {
    return RemoveDirectoryA(path.c_str()) != 0;
}

// Flushing a whole volume needs administrator rights: each file goes on its own.
bool FlushBatchedFile(std::FILE* file) {
    return FlushToDisk(file);
}

bool FlushBatch(const std::string&) {
    return true;
}
