#include "fileio/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <type_traits>

#ifdef _WIN32
#include "fileio/utf8_win.h"

#include <windows.h>
#endif

namespace {

// Kept per thread, and trivially destructible: when a thread ends, mingw's
// runtime frees its thread-local storage before it runs the destructors of
// the objects there, so a std::string here would be destroyed from freed
// memory whenever a worker thread that met a failure ends (Wine's heap check
// reports the bad free; a block reused meanwhile crashes the program).
struct RecordedError {
    FileErrorKind kind = FileErrorKind::None;
    char systemText[512] = {}; // for Other: what the system said, cut at a character
};
static_assert(std::is_trivially_destructible_v<RecordedError>);

thread_local RecordedError LastError;

void Record(FileErrorKind kind, std::string_view systemText) {
    size_t length = std::min(systemText.size(), sizeof LastError.systemText - 1);
    // Back to the start of a character that the cut would split (10xxxxxx
    // bytes continue one).
    while (length > 0 && length < systemText.size() &&
           (static_cast<unsigned char>(systemText[length]) & 0xC0) == 0x80) {
        --length;
    }
    LastError.kind = kind;
    systemText.copy(LastError.systemText, length);
    LastError.systemText[length] = '\0';
}

#ifdef _WIN32
FileErrorKind KindOf(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return FileErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
        return FileErrorKind::NoSuchFile;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FileErrorKind::NoSuchFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return FileErrorKind::PermissionDenied;
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_READ_ONLY:
        return FileErrorKind::ReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
        return FileErrorKind::DiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return FileErrorKind::InUse;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FileErrorKind::Exists;
    case ERROR_DIRECTORY:
        return FileErrorKind::IsFolder;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileErrorKind::NameTooLong;
    default:
        return FileErrorKind::Other;
    }
}

std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : "";
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == '.' || result.back() == ' ')) {
        result.pop_back();
    }
    return result.empty() ? "system error " + std::to_string(code) : result;
}
#endif

FileErrorKind KindOfErrno(int code) {
    switch (code) {
    case 0:
        return FileErrorKind::None;
    case ENOENT:
        return FileErrorKind::NoSuchFile;
    case ENOTDIR:
        return FileErrorKind::NoSuchFolder;
    case EACCES:
    case EPERM:
        return FileErrorKind::PermissionDenied;
    case EROFS:
        return FileErrorKind::ReadOnly;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileErrorKind::DiskFull;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return FileErrorKind::InUse;
    case EEXIST:
        return FileErrorKind::Exists;
    case EISDIR:
        return FileErrorKind::IsFolder;
    case ENAMETOOLONG:
        return FileErrorKind::NameTooLong;
    default:
        return FileErrorKind::Other;
    }
}

std::string ErrnoText(int code) {
    return std::strerror(code);
}

} // namespace

void RecordFileError() {
#ifdef _WIN32
    // The Win32 calls leave their cause in GetLastError, and so do the C
    // runtime's stream calls through the WriteFile beneath them; errno is
    // asked only when the system has nothing to say.
    const DWORD systemCode = GetLastError();
    if (systemCode != ERROR_SUCCESS) {
        Record(KindOf(systemCode), SystemText(systemCode));
        return;
    }
#endif
    const int code = errno;
    Record(KindOfErrno(code), code != 0 ? ErrnoText(code) : std::string());
}

void RecordFileError(FileErrorKind kind) {
    Record(kind, {});
}

FileErrorKind LastFileError() {
    return LastError.kind;
}

std::string FileErrorText(FileErrorKind kind) {
    switch (kind) {
    case FileErrorKind::None:
        return {};
    case FileErrorKind::NoSuchFile:
        return "no such file";
    case FileErrorKind::NoSuchFolder:
        return "no such folder";
    case FileErrorKind::PermissionDenied:
        return "permission denied";
    case FileErrorKind::ReadOnly:
        return "it is read-only";
    case FileErrorKind::DiskFull:
        return "the disk is full";
    case FileErrorKind::InUse:
        return "it is in use by another program";
    case FileErrorKind::Exists:
        return "a file of that name exists already";
    case FileErrorKind::IsFolder:
        return "it is a folder";
    case FileErrorKind::NotRegular:
        return "it is not a regular file";
    case FileErrorKind::NameTooLong:
        return "the name is too long";
    case FileErrorKind::Other:
        break;
    }
    return "the system refused it";
}

std::string LastFileErrorText() {
    if (LastError.kind == FileErrorKind::Other && LastError.systemText[0] != '\0') {
        return LastError.systemText;
    }
    return FileErrorText(LastError.kind);
}
