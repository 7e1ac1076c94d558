// The cause of a failed file operation, in words a user understands ("the disk
// is full", "permission denied"), taken from the system at the moment of the
// failure. Each file function of fileio/ that fails records its cause for the
// calling thread, as errno does; a message names it with LastFileErrorText.
#pragma once

#include <string>

// What the system said, reduced to the causes that a user can act on.
enum class FileErrorKind {
    None,
    NoSuchFile,
    NoSuchFolder,
    PermissionDenied,
    ReadOnly,     // a read-only file or file system
    DiskFull,     // no space, or the quota is used up
    InUse,        // held open, locked or shared away by another program
    Exists,       // something stands at the name already
    IsFolder,     // a folder where a file was meant
    NotRegular,   // a FIFO, a device or another special file
    NameTooLong,
    Other,        // any other cause; its system text is kept
};

// Records the cause of the failure that the last system call of this thread
// reported (errno on POSIX, GetLastError on Windows). Called by fileio's own
// functions right after a system call fails.
void RecordFileError();

// Records a cause directly: for failures found by checks rather than system
// calls, and for tests that fail an operation on purpose.
void RecordFileError(FileErrorKind kind);

// The last recorded cause of this thread, and the words for it: "the disk is
// full", "permission denied", ... (empty for None).
FileErrorKind LastFileError();
std::string LastFileErrorText();
std::string FileErrorText(FileErrorKind kind);
