/*
 * Composes file operations from C stdio and the per-platform primitives. The folder may change
 * between a check and the create that follows, so CreateFirstFreeFile looks again after a failure.
 * The sweep of leftover files removes only names that hold a process id.
 */
#include "fileio/file_io.h"

#include "fileio/system_error.h"

#include <string>

// Windows opens by a wide name: file_io_win.cpp.
#ifndef _WIN32
FileHandle OpenBinaryFile(const std::string& path, const char* mode) {
    std::string binaryMode = mode;
    if (binaryMode.find('b') == std::string::npos) {
        binaryMode += 'b';
    }
    return FileHandle(std::fopen(path.c_str(), binaryMode.c_str()));
}
#endif

bool ReadExact(std::FILE* file, void* buffer, size_t size) {
    return std::fread(buffer, 1, size, file) == size;
}

bool WriteAll(std::FILE* file, const void* buffer, size_t size) {
    if (std::fwrite(buffer, 1, size, file) != size) {
        RecordFileError();
        return false;
    }
    return true;
}

bool CanReplaceFile(const std::string& path) {
    if (IsRegularFile(path)) {
        // The mode r+b demands write access but neither creates nor truncates, and the handle
        // closes at once.
        return !IsReadOnlyFile(path) && static_cast<bool>(OpenBinaryFile(path, "r+b"));
    }
    return !PathExists(path);
}

bool SameFile(const std::string& a, const std::string& b) {
    FileId idA;
    FileId idB;
    // A missing file equals nothing, not even itself under the same path.
    return GetFileId(a, idA) && GetFileId(b, idB) && idA == idB;
}

FileHandle CreateFirstFreeFile(const std::string& name, size_t maxLength, std::string& created,
                               FileHandle (*create)(const std::string& path)) {
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = n == 0 ? name : name + std::to_string(n);
        // Later candidates are never shorter, so one that is too long ends the search.
        if (candidate.size() > maxLength) {
            return nullptr;
        }
        if (PathExists(candidate)) {
            continue;
        }
        FileHandle file = create(candidate);
        if (file) {
            created = candidate;
            return file;
        }
        // If the name exists now, something took it after the check above, and the next number is
        // tried.
        if (!PathExists(candidate)) {
            return nullptr; // not a name clash: the folder refuses new files
        }
    }
    return nullptr;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    ListFolder(folder, names);
    return names;
}

void RemoveFilesOfEndedProcesses(const std::string& folder, const std::string& prefix) {
    for (const std::string& name : FileNamesIn(folder.empty() ? "." : folder)) {
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        size_t end = prefix.size();
        uint64_t owner = 0;
        // Up to 20 digits are read, but 20 are refused below: 19 digits always fit in 64 bits, 20
        // may wrap.
        while (end < name.size() && end - prefix.size() < 20 && name[end] >= '0' &&
               name[end] <= '9') {
            owner = owner * 10 + static_cast<uint64_t>(name[end] - '0');
            ++end;
        }
        const size_t digits = end - prefix.size();
        // With the prefix t, t12.tmp gives owner 12, while t.tmp (no digits) and t12 (nothing
        // after them) are left alone.
        if (digits == 0 || digits > 19 || end == name.size() ||
            (name[end] >= '0' && name[end] <= '9')) {
            continue;
        }
        if (!ProcessIsRunning(owner)) {
            RemoveFile(folder + name);
        }
    }
}
