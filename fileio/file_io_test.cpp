#include "fileio/file_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

} // namespace
