#include "tileset/slot_image_copies.h"

#include "fileio/file_io.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>

using namespace tileset_test;

namespace {

// Scratch files of this program that exist now.
int CountScratchFiles() {
    int count = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(TempFolder(), error)) {
        count += item.path().filename().string().rfind(SCRATCH_FILE_PREFIX, 0) == 0 ? 1 : 0;
    }
    return count;
}

// Points the system's temporary folder elsewhere for its lifetime.
class TempFolderAt {
  public:
    explicit TempFolderAt(const std::string& folder) : previous_(TempFolder()) { Set(folder); }
    ~TempFolderAt() { Set(previous_); }
    TempFolderAt(const TempFolderAt&) = delete;
    TempFolderAt& operator=(const TempFolderAt&) = delete;

  private:
    static void Set(const std::string& folder) {
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", folder.c_str());
#else
        setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
    std::string previous_;
};

class SlotImageCopiesTest : public testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(description, MakeDescription({{0, {0, 1}}, {1, {1, 1}}, {2, {2, 1}}}));
        WriteBytes(texture, Concat({GeImage(0), GeImage(1), GeImage(2)}));
        WriteBytes(other, GeImage(9));
    }
    void TearDown() override { RemoveScratchFiles(); }

    std::vector<TileSlot*> Pointers(std::vector<TileSlot>& slots) {
        std::vector<TileSlot*> pointers;
        for (TileSlot& slot : slots) {
            pointers.push_back(&slot);
        }
        return pointers;
    }

    TempDir dir;
    std::string description = dir / "A_tile.bin";
    std::string texture = dir / "A_tile.tex";
    std::string other = dir / "Other_9_0005.dds";
};

// The set's files are replaced after the copy: the slots that read them, by
// any name, still read their own images; each image is copied once; a slot
// whose image could not be read stays unreadable when the file grows.
TEST_F(SlotImageCopiesTest, SlotsReadingTheFilesKeepTheirImagesWhenTheFilesAreReplaced) {
    std::filesystem::create_hard_link(texture, dir / "hard.tex");
    std::vector<TileSlot> slots = {
        TileSlot{texture, 1, true, false, false, {}},
        TileSlot{texture, 1, false, true, false, {}}, // the same image, held by another step
        TileSlot{dir / "hard.tex", 2, true, false, false, {}},
        TileSlot{other, 0, true, false, false, {}},
        TileSlot{},
        TileSlot{texture, 7, false, true, false, {}}, // past the file's end
    };
    const int scratchBefore = CountScratchFiles();
    std::string message = "untouched";
    ASSERT_TRUE(CopySlotImagesAside(Pointers(slots), {description, texture}, message));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(CountScratchFiles(), scratchBefore + 1);

    std::filesystem::remove(dir / "hard.tex");
    WriteBytes(texture, Concat({LtImage(0), LtImage(1), LtImage(2), LtImage(3), LtImage(4),
                                LtImage(5), LtImage(6), LtImage(7)}));
    EXPECT_EQ(slots[0].path.rfind(TempFolder() + SCRATCH_FILE_PREFIX, 0), 0u) << slots[0].path;
    EXPECT_TRUE(SlotImage(slots[0]) == GeImage(1));
    EXPECT_EQ(slots[1].path, slots[0].path);
    EXPECT_EQ(slots[1].chunkIndex, slots[0].chunkIndex);
    EXPECT_TRUE(SlotImage(slots[2]) == GeImage(2));
    EXPECT_EQ(slots[2].path, slots[0].path);
    EXPECT_EQ(slots[3].path, other);
    EXPECT_EQ(slots[3].chunkIndex, 0);
    EXPECT_FALSE(slots[4].loaded());
    EXPECT_EQ(slots[5].path, texture);
    EXPECT_TRUE(SlotImage(slots[5]).empty());
    EXPECT_TRUE(slots[0].active && slots[1].test && slots[5].test) << "states are kept";
}

// Files that are not there are read by no slot; slots of other files stay,
// and no scratch file is made for nothing.
TEST_F(SlotImageCopiesTest, NoSlotReadingTheFilesChangesNothing) {
    std::vector<TileSlot> slots = {TileSlot{other, 0, true, false, false, {}},
                                   TileSlot{texture, 1, true, false, false, {}}};
    const std::vector<TileSlot> before = slots;
    const int scratchBefore = CountScratchFiles();
    std::string message;
    ASSERT_TRUE(
        CopySlotImagesAside(Pointers(slots), {dir / "B_tile.bin", dir / "B_tile.tex"}, message));
    ASSERT_TRUE(CopySlotImagesAside({}, {description, texture}, message));
    EXPECT_EQ(CountScratchFiles(), scratchBefore);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].path, before[i].path);
        EXPECT_EQ(slots[i].chunkIndex, before[i].chunkIndex);
    }
}

// A copy that cannot be made changes no slot and leaves no file; the message
// names the folder.
TEST_F(SlotImageCopiesTest, ACopyThatCannotBeWrittenChangesNothing) {
    std::vector<TileSlot> slots = {TileSlot{texture, 0, true, false, false, {}},
                                   TileSlot{texture, 9, true, false, false, {}}};
    const std::vector<TileSlot> before = slots;
    const std::string missing = dir / "missing";
    std::string message;
    {
        TempFolderAt elsewhere(missing);
        EXPECT_FALSE(CopySlotImagesAside(Pointers(slots), {texture}, message));
        EXPECT_EQ(message.rfind("cannot write a copy of tile images in " + TempFolder(), 0), 0u)
            << message;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].path, before[i].path);
        EXPECT_EQ(slots[i].chunkIndex, before[i].chunkIndex);
    }
}

} // namespace
