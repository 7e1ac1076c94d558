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
    // A FIFO or a device may lack write bits too: what it is matters more.
    if (PathExists(path) && !IsRegularFile(path)) {
        return "cannot replace " + path + ": it is not a regular file";
    }
    if (IsReadOnlyFile(path)) {
        return "cannot replace " + path + ": it is read-only";
    }
    return "cannot replace " + path;
}
