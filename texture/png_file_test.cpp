#include "texture/png_file.h"

#include "fileio/thread_start.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The picture is encoded on a thread of its own, or on the calling thread
// when none can be started: the file is the same either way.
TEST(PngFile, WithoutAThreadWritesTheSameFile) {
    tileset_test::TempDir dir;
    std::vector<uint32_t> pixels(300 * 200);
    std::mt19937 random(3);
    for (uint32_t& pixel : pixels) {
        pixel = static_cast<uint32_t>(random());
    }
    ASSERT_EQ(WritePngFile(dir / "normal.png", pixels.data(), 300, 200), PngResult::Written);
    const tileset_test::Bytes normal = tileset_test::ReadBytes(dir / "normal.png");
    ASSERT_GT(normal.size(), 8u);
    const ThreadStartLimit limit(0);
    ASSERT_EQ(WritePngFile(dir / "alone.png", pixels.data(), 300, 200), PngResult::Written);
    EXPECT_EQ(tileset_test::ReadBytes(dir / "alone.png"), normal);
    EXPECT_EQ(tileset_test::FolderNames(dir.path()),
              (std::vector<std::string>{"alone.png", "normal.png"}));
}
