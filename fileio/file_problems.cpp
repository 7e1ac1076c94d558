#include "fileio/file_problems.h"

#include "fileio/file_io.h"

std::string UnreadableFileMessage(const std::string& path) {
    if (!PathExists(path)) {
        return "cannot read " + path + ": no such file";
    }
    if (IsFolder(path)) {
        return path + " is a folder, not a file";
    }
    if (!IsRegularFile(path)) {
        return path + " is not a regular file";
    }
    return "cannot read " + path;
}

std::string CannotReplaceMessage(const std::string& path) {
    if (IsFolder(path)) {
        return "cannot replace " + path + ": it is a folder";
    }
    if (IsReadOnlyFile(path)) {
        return "cannot replace " + path + ": it is read-only";
    }
    return "cannot replace " + path;
}
