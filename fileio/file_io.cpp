#include "fileio/file_io.h"

#include <string>

FileHandle OpenBinaryFile(const std::string& path, const char* mode) {
    std::string binaryMode = mode;
    if (binaryMode.find('b') == std::string::npos) {
        binaryMode += 'b';
    }
    return FileHandle(std::fopen(path.c_str(), binaryMode.c_str()));
}

bool ReadExact(std::FILE* file, void* buffer, size_t size) {
    return std::fread(buffer, 1, size, file) == size;
}

bool WriteAll(std::FILE* file, const void* buffer, size_t size) {
    return std::fwrite(buffer, 1, size, file) == size;
}

bool CanReplaceFile(const std::string& path) {
    if (IsRegularFile(path)) {
        return !IsReadOnlyFile(path) && static_cast<bool>(OpenBinaryFile(path, "r+b"));
    }
    return !PathExists(path);
}

bool SameFile(const std::string& a, const std::string& b) {
    FileId idA;
    FileId idB;
    return GetFileId(a, idA) && GetFileId(b, idB) && idA == idB;
}
