#include "fileio/file_problems.h"

#include "fileio/file_io.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// A symbolic link that leads nowhere: its target is missing, or it loops.
// Following it fails, yet the link itself is there.
bool IsBrokenLink(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
#endif
}

} // namespace

std::string UnreadableFileMessage(const std::string& path) {
    if (!PathExists(path)) {
        return "cannot read " + path +
               (IsBrokenLink(path) ? ": it is a symbolic link that leads to no file"
                                   : ": no such file");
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
