#include "fileio/read_ahead.h"

#include "fileio/file_io.h"
#include "fileio/thread_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ReadAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("velmora_read_ahead_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(folder));
        path = (folder / "data.bin").string();
        std::mt19937 random(7);
        bytes.resize(100003);
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        FileHandle file = OpenBinaryFile(path, "wb");
        ASSERT_TRUE(file && WriteAll(file.get(), bytes.data(), bytes.size()));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    std::string path;
    std::vector<uint8_t> bytes;
};

// The chunks arrive in order, whole, the last one shorter, from where the file
// stands; however the chunk size divides the stretch.
TEST_F(ReadAheadTest, HandsOverEveryChunkInOrder) {
    struct Case {
        size_t chunk;
        uint64_t start;
        uint64_t total;
    };
    const Case cases[] = {
        {1000, 0, 100003}, {7, 3, 1000}, {100003, 0, 100003}, {1 << 20, 10, 99993}, {4096, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chunk << " " << c.start << " " << c.total);
        FileHandle file = OpenRegularFile(path);
        ASSERT_TRUE(file && SeekTo(file.get(), static_cast<int64_t>(c.start)));
        std::vector<uint8_t> seen;
        size_t calls = 0;
        EXPECT_TRUE(ReadAhead(file.get(), c.chunk, c.total, [&](const uint8_t* data, size_t size) {
            EXPECT_LE(size, c.chunk);
            seen.insert(seen.end(), data, data + size);
            ++calls;
            return true;
        }));
        EXPECT_EQ(calls, (c.total + c.chunk - 1) / c.chunk);
        EXPECT_TRUE(seen ==
                    std::vector<uint8_t>(bytes.begin() + static_cast<long>(c.start),
                                         bytes.begin() + static_cast<long>(c.start + c.total)));
    }
}

// A file that ends early fails after the chunks it does hold; a consumer that
// says stop ends the reading at once.
TEST_F(ReadAheadTest, StopsAtAShortFileOrWhenTold) {
    FileHandle file = OpenRegularFile(path);
    ASSERT_TRUE(file);
    size_t received = 0;
    EXPECT_FALSE(ReadAhead(file.get(), 30000, 200000, [&](const uint8_t*, size_t size) {
        received += size;
        return true;
    }));
    EXPECT_EQ(received, 90000u);

    ASSERT_TRUE(SeekTo(file.get(), 0));
    size_t calls = 0;
    EXPECT_FALSE(
        ReadAhead(file.get(), 10, 100003, [&](const uint8_t*, size_t) { return ++calls < 5; }));
    EXPECT_EQ(calls, 5u);
}

// Without a reading thread to be had the chunks come all the same, read in
// turn; a short file still fails after the chunks it holds.
TEST_F(ReadAheadTest, WithoutAThreadReadsInTurn) {
    for (const int starts : {0, 1}) {
        SCOPED_TRACE(starts == 0 ? "no thread" : "only the first thread");
        const ThreadStartLimit limit(starts);
        FileHandle file = OpenRegularFile(path);
        ASSERT_TRUE(file);
        std::vector<uint8_t> seen;
        EXPECT_TRUE(
            ReadAhead(file.get(), 4096, bytes.size(), [&](const uint8_t* data, size_t size) {
                seen.insert(seen.end(), data, data + size);
                return true;
            }));
        EXPECT_TRUE(seen == bytes);

        ASSERT_TRUE(SeekTo(file.get(), 0));
        size_t received = 0;
        EXPECT_FALSE(ReadAhead(file.get(), 30000, 200000, [&](const uint8_t*, size_t size) {
            received += size;
            return true;
        }));
        EXPECT_EQ(received, 90000u);
    }
}

} // namespace
