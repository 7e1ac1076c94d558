#include "fileio/file_io.h"

#include "fileio/system_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "fileio/utf8_win.h"

#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class FileIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("velmora_fileio_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string PathOf(const char* name) const { return (folder / name).string(); }

    bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        FileHandle file = OpenBinaryFile(path, "w");
        return file && WriteAll(file.get(), bytes.data(), bytes.size());
    }
    std::vector<uint8_t> ReadFile(const std::string& path) {
        FileHandle file = OpenBinaryFile(path, "r");
        if (!file) {
            return {};
        }
        const int64_t size = FileSize(file.get());
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        if (!ReadExact(file.get(), bytes.data(), bytes.size())) {
            return {};
        }
        return bytes;
    }

    fs::path folder;
};

// Text mode would turn 0A into 0D 0A, drop the 0D of 0D 0A and stop at 1A.
TEST_F(FileIoTest, BytesSurviveTheRoundTripUntranslated) {
    const std::vector<uint8_t> bytes = {0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0x1A, 0x0D, 0xFF, 0x0A};
    const std::string path = PathOf("bytes.bin");
    ASSERT_TRUE(WriteFile(path, bytes));
    EXPECT_EQ(fs::file_size(path), bytes.size());
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(FileIoTest, ReadExactFailsOnAShortFile) {
    const std::string path = PathOf("short.bin");
    ASSERT_TRUE(WriteFile(path, {1, 2, 3}));
    FileHandle file = OpenBinaryFile(path, "r");
    ASSERT_TRUE(file);
    EXPECT_EQ(FileSize(file.get()), 3);
    uint8_t buffer[4] = {};
    EXPECT_FALSE(ReadExact(file.get(), buffer, sizeof buffer));
    ASSERT_TRUE(SeekTo(file.get(), 1));
    EXPECT_TRUE(ReadExact(file.get(), buffer, 2));
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_FALSE(SeekTo(file.get(), -1));
}

TEST_F(FileIoTest, FileSizeAfterFlush) {
    const std::string path = PathOf("grow.bin");
    FileHandle file = OpenBinaryFile(path, "w");
    ASSERT_TRUE(file);
    EXPECT_EQ(FileSize(file.get()), 0);
    const std::vector<uint8_t> bytes(32896, 0x5A);
    ASSERT_TRUE(WriteAll(file.get(), bytes.data(), bytes.size()));
    ASSERT_TRUE(FlushToDisk(file.get()));
    EXPECT_EQ(FileSize(file.get()), 32896);
}

TEST_F(FileIoTest, ReplaceExistingFileReplacesTheTarget) {
    const std::string from = PathOf("new.tmp");
    const std::string to = PathOf("set_tile.tex");
    ASSERT_TRUE(WriteFile(to, {1, 1, 1, 1, 1}));
    ASSERT_TRUE(WriteFile(from, {2, 2}));
    ASSERT_TRUE(ReplaceExistingFile(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(ReadFile(to), (std::vector<uint8_t>{2, 2}));
    // Into a place where nothing was before, too.
    ASSERT_TRUE(WriteFile(from, {3}));
    ASSERT_TRUE(ReplaceExistingFile(from, PathOf("fresh.tex")));
    EXPECT_EQ(ReadFile(PathOf("fresh.tex")), (std::vector<uint8_t>{3}));
    EXPECT_FALSE(ReplaceExistingFile(PathOf("missing.tmp"), to));
    EXPECT_EQ(ReadFile(to), (std::vector<uint8_t>{2, 2}));
}

TEST_F(FileIoTest, RemoveFileAndIsRegularFile) {
    const std::string path = PathOf("gone.bin");
    ASSERT_TRUE(WriteFile(path, {7}));
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_TRUE(RemoveFile(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(IsRegularFile(path));
    EXPECT_TRUE(RemoveFile(path)); // already gone
    EXPECT_TRUE(RemoveFile(PathOf("never/there.bin")));
    EXPECT_FALSE(IsRegularFile(folder.string()));
    EXPECT_FALSE(IsRegularFile(""));
    EXPECT_FALSE(OpenBinaryFile(PathOf("missing.bin"), "r"));
}

// A rename may replace nothing, or a writable regular file; not a folder and
// not a read-only file (which Windows refuses, and which Wine run as root would
// otherwise let through).
TEST_F(FileIoTest, CanReplaceOnlyWritableFilesOrNothing) {
    const std::string plain = PathOf("plain.bin");
    const std::string locked = PathOf("locked.bin");
    ASSERT_TRUE(WriteFile(plain, {1}));
    ASSERT_TRUE(WriteFile(locked, {2}));
    fs::permissions(locked,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(CanReplaceFile(plain));
    EXPECT_TRUE(CanReplaceFile(PathOf("missing.bin")));
    EXPECT_TRUE(IsReadOnlyFile(locked));
    EXPECT_FALSE(IsReadOnlyFile(plain));
    EXPECT_FALSE(CanReplaceFile(locked));
    EXPECT_FALSE(CanReplaceFile(folder.string()));
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
}

// Only regular files open for reading; a FIFO must not make the open wait
// for a writer, and a device must not pass for a file.
TEST_F(FileIoTest, OpenRegularFileRefusesAnythingButAFile) {
    const std::string path = PathOf("tile.dds");
    ASSERT_TRUE(WriteFile(path, {4, 5}));
    FileHandle file = OpenRegularFile(path);
    ASSERT_TRUE(file);
    uint8_t buffer[2] = {};
    EXPECT_TRUE(ReadExact(file.get(), buffer, 2));
    EXPECT_EQ(buffer[1], 5);

    std::vector<std::string> refused = {folder.string(), PathOf("missing.bin"), ""};
#ifdef _WIN32
    refused.push_back("NUL");
    refused.push_back("\\\\.\\NUL");
#else
    refused.push_back("/dev/zero");
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back(fifo);
#endif
    for (const std::string& name : refused) {
        EXPECT_FALSE(OpenRegularFile(name)) << name;
    }
}

TEST_F(FileIoTest, CreateNewFileNeverTouchesAnExistingName) {
    const std::string path = PathOf("Earth_tile.tmp");
    ASSERT_TRUE(WriteFile(path, {9, 9, 9}));
    EXPECT_FALSE(CreateNewFile(path));
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_FALSE(CreateNewFile(folder.string()));

    const std::string fresh = PathOf("fresh.tmp");
    {
        FileHandle file = CreateNewFile(fresh);
        ASSERT_TRUE(file);
        ASSERT_TRUE(WriteAll(file.get(), "\n\x1a", 2));
    }
    EXPECT_EQ(ReadFile(fresh), (std::vector<uint8_t>{0x0A, 0x1A}));
}

// Another spelling and a second hard link name the same file.
TEST_F(FileIoTest, FileIdsTellFilesApartNotNames) {
    const std::string path = PathOf("a.tex");
    ASSERT_TRUE(WriteFile(path, {1}));
    ASSERT_TRUE(WriteFile(PathOf("b.tex"), {1}));
    fs::create_hard_link(path, PathOf("link.tex"));
    const std::string dotted = (folder / "." / "a.tex").string();
    EXPECT_TRUE(SameFile(path, dotted));
    EXPECT_TRUE(SameFile(path, PathOf("link.tex")));
    EXPECT_FALSE(SameFile(path, PathOf("b.tex")));
    EXPECT_FALSE(SameFile(path, PathOf("missing.tex")));
    FileId id;
    EXPECT_FALSE(GetFileId(PathOf("missing.tex"), id));
    EXPECT_TRUE(GetFileId(folder.string(), id));
}

#ifdef _WIN32
// Paths as the program gets them from the wide dialogs: UTF-8, any character,
// any length. Each case makes a folder and a file in it and takes them through
// every file function the program uses; the clean-up uses them too, since the
// C++ library's own removal does not reach every such name.
struct WidePathCase {
    const char* what;
    std::string folderName;
    std::string fileName;
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileIoTest, AnyNameAndLongPathsThroughEveryFunction) {
    const std::string base = folder.string();
    // A folder of 200 characters; the file's name, in Cyrillic, brings the
    // whole path to 300 characters (UTF-16 units, as the system counts them).
    // Each name stays within 255 bytes, the limit of the Unix file systems
    // under Wine.
    const std::string longFolder(200, 'd');
    const size_t used = WideFromUtf8(base + "\\" + longFolder + "\\.dds").size();
    std::string longFile;
    for (size_t i = used; i < 300; ++i) {
        longFile += "ж";
    }
    longFile += ".dds";

    const WidePathCase cases[] = {
        {"Cyrillic and CJK", "карты 地图", "Земля_tile.bin"},
        {"outside every code page", "\xF0\x9F\x8C\x8D globe", "Луна \xF0\x9F\x8C\x95_9_0001.dds"},
        {"300 characters", longFolder, longFile},
    };
    for (const WidePathCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = base + "\\" + c.folderName;
        const std::string path = dir + "\\" + c.fileName;
        if (c.folderName == longFolder) {
            ASSERT_EQ(WideFromUtf8(path).size(), 300u);
        }
        ASSERT_TRUE(CreateFolder(dir));
        EXPECT_FALSE(CreateFolder(dir));
        EXPECT_TRUE(IsFolder(dir));
        EXPECT_TRUE(PathExists(dir));
        EXPECT_FALSE(IsRegularFile(dir));

        {
            FileHandle file = CreateNewFile(path);
            ASSERT_TRUE(file);
            ASSERT_TRUE(WriteAll(file.get(), "\x01\x02\x03", 3));
            ASSERT_TRUE(FlushToDisk(file.get()));
        }
        EXPECT_FALSE(CreateNewFile(path));
        EXPECT_TRUE(IsRegularFile(path));
        EXPECT_TRUE(PathExists(path));
        EXPECT_FALSE(IsFolder(path));
        EXPECT_FALSE(IsReadOnlyFile(path));
        EXPECT_TRUE(CanReplaceFile(path));
        EXPECT_EQ(ReadableFileSize(path), 3);
        int64_t size = -1;
        EXPECT_TRUE(OpenRegularFile(path, &size));
        EXPECT_EQ(size, 3);
        EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
        // The name exactly as given (names that Windows changes, with trailing
        // dots or spaces, are system_path_win_test's).
        EXPECT_EQ(FileNamesIn(dir), std::vector<std::string>{c.fileName});
        EXPECT_TRUE(SameFile(path, dir + "\\.\\" + c.fileName));
        EXPECT_TRUE(SameFile(path, dir + "/../" + c.folderName + "/" + c.fileName));

        std::string created;
        {
            FileHandle file = CreateFirstFreeFile(path, SIZE_MAX, created);
            ASSERT_TRUE(file);
            ASSERT_TRUE(WriteAll(file.get(), "\x04", 1));
        }
        EXPECT_EQ(created, path + "1");
        EXPECT_EQ(Sorted(FileNamesIn(dir)), Sorted({c.fileName, c.fileName + "1"}));
        EXPECT_FALSE(SameFile(path, created));
        ASSERT_TRUE(ReplaceExistingFile(created, path));
        EXPECT_FALSE(PathExists(created));
        EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{4}));

        EXPECT_FALSE(RemoveFolder(dir)); // not empty
        EXPECT_TRUE(RemoveFile(path));
        EXPECT_FALSE(PathExists(path));
        EXPECT_TRUE(RemoveFile(path));
        EXPECT_TRUE(RemoveFolder(dir));
        EXPECT_FALSE(PathExists(dir));
    }
    EXPECT_EQ(FileNamesIn(base), std::vector<std::string>{});
}

// Relative names and other spellings reach the same file, and the temporary
// folder comes back as UTF-8 whatever it is called.
TEST_F(FileIoTest, SpellingsOfAUnicodePathNameOneFile) {
    const std::string base = folder.string();
    const std::string dir = base + "\\карты";
    ASSERT_TRUE(CreateFolder(dir));
    const std::string path = dir + "\\Луна_tile.bin";
    ASSERT_TRUE(WriteFile(path, {7}));

    wchar_t previous[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(dir).c_str()));
    const std::string spellings[] = {
        "Луна_tile.bin",
        ".\\Луна_tile.bin",
        "..\\карты\\Луна_tile.bin",
        base + "/карты/Луна_tile.bin",
        base + "\\карты\\\\Луна_tile.bin",
        "\\\\?\\" + path,
    };
    for (const std::string& spelling : spellings) {
        EXPECT_TRUE(SameFile(path, spelling)) << spelling;
        EXPECT_EQ(ReadableFileSize(spelling), 1) << spelling;
    }
    EXPECT_EQ(ReadFile("Луна_tile.bin"), (std::vector<uint8_t>{7}));
    SetCurrentDirectoryW(previous);

    std::vector<wchar_t> savedTmp(32768, L'\0');
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", savedTmp.data(), 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", WideFromUtf8(dir).c_str()));
    const std::string temp = TempFolder();
    SetEnvironmentVariableW(L"TMP", savedLength > 0 ? savedTmp.data() : nullptr);
    EXPECT_EQ(temp, dir + "\\");

    EXPECT_TRUE(RemoveFile(path));
    EXPECT_TRUE(RemoveFolder(dir));
}
#endif

TEST(ProcessIds, OnlyRunningProcessesAreRunning) {
    EXPECT_TRUE(ProcessIsRunning(CurrentProcessId()));
    EXPECT_FALSE(ProcessIsRunning(0));
    EXPECT_FALSE(ProcessIsRunning(99999999)); // beyond any system's process ids
#ifndef _WIN32
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(ProcessIsRunning(static_cast<uint64_t>(child)));
#endif
}

} // namespace

namespace {

TEST_F(FileIoTest, RenameNoReplaceNeverReplaces) {
    const std::string from = PathOf("from");
    const std::string to = PathOf("to");
    ASSERT_TRUE(WriteFile(from, {1}));
    ASSERT_TRUE(WriteFile(to, {2}));
    EXPECT_FALSE(RenameNoReplace(from, to));
    EXPECT_EQ(LastFileError(), FileErrorKind::Exists);
    EXPECT_EQ(ReadFile(from), std::vector<uint8_t>{1});
    EXPECT_EQ(ReadFile(to), std::vector<uint8_t>{2});

    ASSERT_TRUE(RemoveFile(to));
    EXPECT_TRUE(RenameNoReplace(from, to));
    EXPECT_FALSE(PathExists(from));
    EXPECT_EQ(ReadFile(to), std::vector<uint8_t>{1});
}

// One holder at a time; the last one removes the lock file, and a waiter that
// locked the removed file does not count it as held.
TEST_F(FileIoTest, OneHolderOfALockAtATime) {
    const std::string path = PathOf("set.lck");
    FileLock first;
    ASSERT_TRUE(LockFile(path, 0, first));
    FileLock second;
    EXPECT_FALSE(LockFile(path, 50, second));
    EXPECT_EQ(LastFileError(), FileErrorKind::InUse);
    EXPECT_FALSE(second.Held());

    std::thread waiter([&] { EXPECT_TRUE(LockFile(path, 5000, second)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    UnlockFile(first);
    waiter.join();
    EXPECT_TRUE(second.Held());
    EXPECT_TRUE(PathExists(path));
    UnlockFile(second);
    EXPECT_FALSE(PathExists(path));

    EXPECT_FALSE(LockFile(PathOf("missing/set.lck"), 0, first));
    EXPECT_EQ(LastFileError(), FileErrorKind::NoSuchFolder);
}

#ifndef _WIN32
// The causes come from the system: a write to a full device.
TEST_F(FileIoTest, AFailedWriteNamesTheSystemsCause) {
    FileHandle full = OpenBinaryFile("/dev/full", "w");
    ASSERT_TRUE(full);
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    const uint8_t byte = 0;
    EXPECT_FALSE(WriteAll(full.get(), &byte, 1));
    EXPECT_EQ(LastFileErrorText(), "the disk is full");

    EXPECT_FALSE(CreateNewFile(PathOf("missing/file")));
    EXPECT_EQ(LastFileErrorText(), "no such folder");
}
#endif

} // namespace
