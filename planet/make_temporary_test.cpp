#include "planet/make_temporary.h"

#include "tileset/set_commit.h"
#include "tileset/set_temporary.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using tileset_test::TempDir;

#ifndef _WIN32
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A make killed while its picture's temporary file is there leaves it beside
// the set, named after the set and the process; the next command on the set
// removes it, also under a title of 255 bytes, cut to leave room for the
// rest, and leaves that of a running process alone.
TEST(MakeTemporary, KilledReadersFileGoesAtTheNextCommand) {
    const std::string picture =
        std::string(VELMORA_SOURCE_DIR) + "/texture/testdata/pictures/pairs/big-i.png";
    for (const size_t length : {10u, 255u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string title = std::string(length - 9, 'W') + "_tile.bin";
        const std::string out = dir / title;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PictureReader reader;
            PictureError error = PictureError::None;
            std::string message;
            std::vector<uint32_t> row(2048);
            if (OpenPicture(picture, reader, error, message, PictureOptionsBeside(out)) &&
                ReadPictureRows(reader, 1, row.data(), message)) {
                kill(getpid(), SIGKILL);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string left =
            std::string(std::filesystem::path(SetTemporaryPrefix(out)).filename().string()) +
            std::to_string(child) + ".picture.tmp";
        EXPECT_LE(left.size(), 255u);
        EXPECT_EQ(Names(dir), std::vector<std::string>{left});
        const std::string running =
            SetTemporaryPrefix(out) + std::to_string(getpid()) + ".picture.tmp";
        tileset_test::WriteBytes(running, {1});
        std::string message;
        EXPECT_TRUE(RecoverTileSet(out, message)) << message;
        EXPECT_EQ(Names(dir),
                  std::vector<std::string>{std::filesystem::path(running).filename().string()});
    }
}
#endif

#ifdef _WIN32
// Names differing only in letter case are one set on Windows: the make's
// temporary file is named as the set's files are spelt on disk, as the
// recovery that removes a killed make's file looks for it.
TEST(MakeTemporary, IsNamedAsTheSetIsSpeltOnDisk) {
    TempDir dir;
    tileset_test::WriteBytes((dir.path() / "Earth_tile.bin").string(), {1});
    tileset_test::WriteBytes((dir.path() / "Earth_tile.tex").string(), {1});
    const std::string typed = (dir.path() / "earth_TILE.bin").string();
    const std::string prefix = PictureOptionsBeside(typed).temporaryPrefix;
    EXPECT_EQ(std::filesystem::path(prefix).filename().string().substr(0, 23),
              "Earth_tile.bin.velmora-");
}
#endif

} // namespace
