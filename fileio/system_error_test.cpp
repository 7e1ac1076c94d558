#include "fileio/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A failure that none of the named causes covers, so that the system's own
// words are kept: "Incorrect function." on Windows, EIO's text elsewhere.
void FailWithAnUnnamedCause() {
#ifdef _WIN32
    SetLastError(ERROR_INVALID_FUNCTION);
#else
    errno = EIO;
#endif
    RecordFileError();
}

} // namespace

// Worker threads record causes on their failure paths and then end: each
// keeps its own cause, and a thread that recorded the system's words ends
// cleanly. (Under Wine, a per-thread object with a destructor is destroyed
// from freed memory when its thread ends: run this with WINEDEBUG=warn+heap to
// see any such free.)
TEST(FileErrors, EachThreadKeepsItsOwnCauseAndEndsCleanly) {
    FailWithAnUnnamedCause();
    const std::string systemText = LastFileErrorText();
    EXPECT_EQ(LastFileError(), FileErrorKind::Other);
    EXPECT_FALSE(systemText.empty());
    EXPECT_NE(systemText, FileErrorText(FileErrorKind::Other));

    RecordFileError(FileErrorKind::DiskFull);
    std::vector<std::string> seen(4);
    std::vector<FileErrorKind> before(4, FileErrorKind::DiskFull);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < seen.size(); ++i) {
        workers.emplace_back([&seen, &before, i] {
            before[i] = LastFileError();
            FailWithAnUnnamedCause();
            seen[i] = LastFileErrorText();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(before[i], FileErrorKind::None);
        EXPECT_EQ(seen[i], systemText);
    }
    EXPECT_EQ(LastFileErrorText(), "the disk is full");
}
