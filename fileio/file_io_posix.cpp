// POSIX side of the file operations whose semantics differ by platform.
#include "fileio/file_io.h"

#include "fileio/system_error.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Wraps a descriptor in a stream; closes it when that fails.
FileHandle StreamOf(int descriptor, const char* mode) {
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, mode);
    if (file == nullptr) {
        close(descriptor);
    }
    return FileHandle(file);
}

// A descriptor for reading path when it is a regular file, with its length;
// -1 otherwise. O_NONBLOCK keeps open from waiting for a FIFO's writer. It
// may stay set: it has no effect on a regular file, and a save opens a file
// per tile, so every call saved counts.
int OpenRegularDescriptor(const std::string& path, int64_t& size) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return -1;
    }
    size = static_cast<int64_t>(info.st_size);
    return descriptor;
}

// A create that fails with ENOENT lacks its folder, not the file itself.
void RecordCreateError() {
    if (errno == ENOENT) {
        RecordFileError(FileErrorKind::NoSuchFolder);
    } else {
        RecordFileError();
    }
}

} // namespace

FileHandle OpenRegularFile(const std::string& path, int64_t* size) {
    int64_t length = -1;
    FileHandle file = StreamOf(OpenRegularDescriptor(path, length), "rb");
    if (size != nullptr) {
        *size = file ? length : -1;
    }
    return file;
}

int64_t ReadableFileSize(const std::string& path) {
    int64_t size = -1;
    const int descriptor = OpenRegularDescriptor(path, size);
    if (descriptor < 0) {
        return -1;
    }
    close(descriptor);
    return size;
}

FileHandle CreateNewFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        RecordCreateError();
    }
    return StreamOf(descriptor, "wb");
}

bool SeekTo(std::FILE* file, int64_t offset) {
    return offset >= 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        RecordFileError();
        return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// rename(2) replaces an existing target atomically.
bool ReplaceExistingFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        RecordFileError();
        return false;
    }
    return true;
}

// renameat2 refuses an existing target atomically; where the file system
// cannot do that, a hard link does the same (link never replaces), and the
// old name goes after.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        RecordFileError();
        return false;
    }
#endif
    if (link(from.c_str(), to.c_str()) != 0) {
        RecordFileError();
        return false;
    }
    if (unlink(from.c_str()) != 0) {
        RecordFileError();
        unlink(to.c_str());
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    RecordFileError();
    return false;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

namespace {

FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.id.device = static_cast<uint64_t>(info.st_dev);
    stamp.id.index = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

std::string ExistingSpellingOf(const std::string& path) {
    return path;
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        stamp = FileStamp{};
        return false;
    }
    stamp = StampOf(info);
    return true;
}

bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) {
        stamp = FileStamp{};
        return false;
    }
    stamp = StampOf(info);
    return true;
}

bool GetFileId(const std::string& path, FileId& id) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    id.device = static_cast<uint64_t>(info.st_dev);
    id.index = static_cast<uint64_t>(info.st_ino);
    return true;
}

uint64_t CurrentProcessId() {
    return static_cast<uint64_t>(getpid());
}

bool ProcessIsRunning(uint64_t processId) {
    const pid_t pid = static_cast<pid_t>(processId);
    if (pid <= 0 || static_cast<uint64_t>(pid) != processId) {
        return false;
    }
    // EPERM: the process is there but belongs to someone else.
    return kill(pid, 0) == 0 || errno == EPERM;
}

std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string result = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    if (result.back() != '/') {
        result += '/';
    }
    return result;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    const bool complete = errno == 0;
    closedir(listing);
    return complete;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0) {
        RecordFileError();
        return false;
    }
    return true;
}

bool RemoveFolder(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

bool FlushFolder(const std::string& folder) {
    const int descriptor =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        RecordFileError();
        return false;
    }
    // Some file systems cannot flush a folder (EINVAL): their entries are
    // written as they change, and nothing more can be asked of them.
    const bool flushed = fsync(descriptor) == 0 || errno == EINVAL;
    if (!flushed) {
        RecordFileError();
    }
    close(descriptor);
    return flushed;
}

// The data reaches the disk with the file system's flush in FlushBatch.
bool FlushBatchedFile(std::FILE* file) {
    return std::fflush(file) == 0;
}

bool FlushBatch(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool flushed = syncfs(descriptor) == 0;
    if (!flushed) {
        RecordFileError();
    }
    close(descriptor);
    return flushed;
}

FileLock::~FileLock() {
    UnlockFile(*this);
}

bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock) {
    UnlockFile(lock);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            RecordCreateError();
            return false;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us may have removed the file it locked; a lock
            // on a name that now means another file (or none) counts for nothing.
            struct stat held {};
            struct stat named {};
            if (fstat(descriptor, &held) == 0 && stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                lock.path = path;
                lock.handle = descriptor;
                return true;
            }
            close(descriptor);
            continue;
        }
        const int error = errno;
        close(descriptor);
        if (error != EWOULDBLOCK && error != EINTR) {
            errno = error;
            RecordFileError();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            RecordFileError(FileErrorKind::InUse);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void UnlockFile(FileLock& lock) {
    if (lock.handle == -1) {
        return;
    }
    // Removed while still held, so nobody locks the name in between.
    unlink(lock.path.c_str());
    close(static_cast<int>(lock.handle));
    lock.handle = -1;
}
