// velmora-tiles extract and pack, through the real program: the files they
// write (names and bytes), the sets they build compared with what the window
// program's Save writes for the same tiles, and that a failure leaves nothing
// behind.
#include "cli/cli_test_support.h"
#include "fileio/file_io.h"
#include "registry/tile_files.h"
#include "tileset/set_commit.h"
#include "tileset/tile_set_names.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#endif

using namespace tileset_test;

namespace {

namespace fs = std::filesystem;

// One tile as the tests hand it about: its number and the full bytes of its tile file. WriteSet
// puts the same bytes in a texture file, and SavedByTheWindowProgram and WriteTileFiles put them
// in files of their own, so one list of tiles can feed the input of a run and also the set it is
// compared with.
struct Tile {
    int32_t tile;
    Bytes image;
};

// Tiles from several groups, out of tile order in the description file (13
// comes before 5), of every block kind; tile 100 holds no GE block, so the
// window program's Save leaves it out.
std::vector<Tile> SampleTiles() {
    // The argument differs from tile to tile, so that an image written under the wrong number can
    // show up in a comparison. Tile 100 has to stay last: ExtractThenPackGivesBackTheSavedSet
    // drops it with pop_back.
    return {{0, GeImage(1)},   {13, MixedImage(2)},   {5, GeImage(3)},
            {728, GeImage(4)}, {1455, MixedImage(5)}, {100, LtImage(6)}};
}

// A path in a folder, spelt as the program spells it.
std::string In(const std::string& folder, const std::string& name) {
    // fs::path joins with the separator of the platform, a backslash on Windows. The tests compare
    // messages character by character, so a path joined here with a fixed "/" would not match what
    // a run prints there.
    return (fs::path(folder) / name).string();
}

// The number is padded to four digits: ("Earth", 13) gives "Earth_9_0013.dds". The ending is 11
// characters for each tile from 0 to 1455, a length that the tests of very long names count on.
std::string TileTitle(const std::string& name, int32_t tile) {
    char number[32];
    std::snprintf(number, sizeof number, "_9_%04d.dds", static_cast<int>(tile));
    return name + number;
}

// A set written byte by byte, not by the program: images in the order of
// their entries in the description file.
void WriteSet(const std::string& description, std::vector<Tile> tiles) {
    // The list is taken by value, so sorting it leaves the caller's order alone. Sorting by the
    // offset of the entry, not by tile number, makes the images follow the description file: with
    // the sample tiles, 13's image comes second, ahead of 5's.
    std::sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
        return EntryOffset(a.tile) < EntryOffset(b.tile);
    });
    std::vector<std::pair<int32_t, TileEntry>> entries;
    std::vector<Bytes> images;
    for (const Tile& t : tiles) {
        // The index has to be taken before the image is pushed: the size of images is then the
        // position this image is about to get, 0 for the first tile and 1 for the second. With the
        // two lines exchanged each entry would point one image too far.
        entries.push_back({t.tile, TileEntry{static_cast<int32_t>(images.size()), 1}});
        images.push_back(t.image);
    }
    WriteBytes(description, MakeDescription(entries));
    // The images lie back to back without padding, so image n starts at byte n * 32896. The six
    // sample tiles make a texture file of 6 * 32896 = 197376 bytes, the number that
    // ABadSetWritesNothing expects in its messages.
    WriteBytes(TexturePathFor(description), Concat(images));
}

// Both files of a set, read whole. Equality is byte for byte over the two, so a set with the right
// images in another order, or with a description that differs in one flag, counts as different.
struct SetBytes {
    Bytes description;
    Bytes texture;
    bool operator==(const SetBytes&) const = default;
};

// Both files must be there when this is called; the tests check the exit code of a run before they
// read its set.
SetBytes ReadSet(const std::string& description) {
    return {ReadBytes(description), ReadBytes(TexturePathFor(description))};
}

// What the window program's Save writes for these tiles, all active.
SetBytes SavedByTheWindowProgram(const std::vector<Tile>& tiles) {
    // The set is built in a scratch folder that goes when the function returns. ReadSet has copied
    // both files into memory by then, as the return value is made before the locals are destroyed.
    TempDir scratch;
    auto registry = std::make_unique<TileRegistry>();
    for (const Tile& t : tiles) {
        // The name "Ref" differs from the names of the sets that the results are compared with, so
        // the comparisons also require that neither file depends on what the set is called.
        const std::string title = TileTitle("Ref", t.tile);
        WriteBytes(scratch / title, t.image);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in
        // a function that returns SetBytes. A tile that fails to register is reported here, and
        // the comparison in the caller then runs against a smaller set.
        EXPECT_TRUE(RegisterTileFile(*registry, title, scratch / title, RegisterMode::Normal));
    }
    // The path goes in without its extension but with the dot; the save is expected to add "bin"
    // and "tex", and the next line reads the pair back under the first of these names.
    EXPECT_TRUE(SaveTileSet(*registry, scratch / "Ref_tile."));
    return ReadSet(scratch / "Ref_tile.bin");
}

// Takes away the write permission of owner, group and others alike, and leaves the read
// permissions, so that a test can still compare the contents. Call MakeWritable before the folder
// is cleaned up: Windows does not delete a file marked read-only.
void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Gives back the owner's permission alone, which is enough to delete the file; the permissions of
// group and others are not restored.
void MakeWritable(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

// The temporary folder of the runs started while this lives: TMPDIR, on
// Windows TMP and TEMP.
class TemporaryFolderOfRuns {
  public:
    // A child process gets a copy of the environment when it starts, so this object must be made
    // before RunTool or StartTool is called. The variables belong to the whole test process, not
    // just to the runs.
    explicit TemporaryFolderOfRuns(const std::string& folder) {
#ifdef _WIN32
        for (const char* name : {"TMP", "TEMP"}) {
            char value[32768];
            // The call gives 0 for a variable that is not set, and the size it would need when the
            // buffer is too small. Just a length between the two means that value holds the text,
            // hence both conditions below.
            const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
            saved_.push_back({name, length > 0 && length < sizeof value
                                        ? std::optional<std::string>(value)
                                        : std::nullopt});
            SetEnvironmentVariableA(name, folder.c_str());
        }
#else
        const char* value = std::getenv("TMPDIR");
        // The text is copied into a std::string before setenv runs, since the pointer from getenv
        // may no longer be valid once the variable is changed.
        saved_.push_back(
            {"TMPDIR", value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
    // Puts each variable back as it was. One that was not set is removed again rather than set to
    // an empty text, which programs can treat differently; on Windows a null value removes it.
    // Declare the object after the TempDir it points to: it is then destroyed first, and the
    // variables stop naming the folder before the folder goes.
    ~TemporaryFolderOfRuns() {
        for (const auto& [name, value] : saved_) {
#ifdef _WIN32
            SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
#endif
        }
    }
    // A copy would restore the variables a second time when it is destroyed, perhaps while the
    // other object is still meant to be in force.
    TemporaryFolderOfRuns(const TemporaryFolderOfRuns&) = delete;
    TemporaryFolderOfRuns& operator=(const TemporaryFolderOfRuns&) = delete;

  private:
    // The names are string literals, which live as long as the program, so plain pointers are
    // enough. An empty optional stands for a variable that was not set.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The names of the scratch files in a folder, in order.
std::vector<std::string> ScratchNames(const std::filesystem::path& folder) {
    std::vector<std::string> names = FolderNames(folder);
    // Other files that a run or the system puts in the temporary folder are dropped from the list,
    // so the tests compare just names that begin with the scratch prefix.
    std::erase_if(names,
                  [](const std::string& name) { return !name.starts_with(SCRATCH_FILE_PREFIX); });
    return names;
}

// Each test gets a fresh folder with the sample set in it, and the path of an output folder that
// does not exist yet. Several tests rely on the latter: they check that out is still missing after
// a refused run, to show that the refusal came before the folder was made.
class ExtractTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteSet(set, SampleTiles()); }

    // The tile files that extracting the sample set writes, by name.
    std::vector<std::string> ExtractedNames(const std::string& name) const {
        // The names are sorted because they are compared with a folder listing, while SampleTiles
        // has 13 before 5. With four-digit numbers the order of the text is also the order of the
        // tiles.
        std::vector<std::string> names;
        for (const Tile& t : SampleTiles()) {
            names.push_back(TileTitle(name, t.tile));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void ExpectExtracted(const std::string& folder, const std::string& name) const {
        // The whole listing is compared, not just the presence of the six files, so a temporary or
        // lock file left in the folder fails the test as well.
        EXPECT_EQ(FolderNames(folder), ExtractedNames(name));
        for (const Tile& t : SampleTiles()) {
            EXPECT_EQ(ReadBytes(In(folder, TileTitle(name, t.tile))), t.image) << t.tile;
        }
    }

    // Members are initialised in the order in which they are declared, and set and out are made
    // from dir, so dir has to stay first. SetUp runs after all three and can use them.
    TempDir dir;
    std::string set = dir / "Earth_tile.bin";
    std::string out = dir / "out";
};

TEST_F(ExtractTest, WritesEveryTileAsATileFileNamedByTheScheme) {
    // The folder is made when missing; the name defaults to the set's.
    const ToolRun run = RunTool({"extract", set, out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "extracted 6 tiles to " + out + "\n");
    EXPECT_EQ(run.err, "");
    ExpectExtracted(out, "Earth");

    // Into a folder that exists, under another name; the earlier files stay.
    const ToolRun named = RunTool({"extract", set, out, "--name", "Moon base"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    // The second run goes without --force and still succeeds, since no "Moon base" name clashes
    // with an "Earth" one. The folder must then hold the twelve files of both runs; the two sorted
    // lists are joined and sorted again to match the listing.
    std::vector<std::string> both = ExtractedNames("Earth");
    const std::vector<std::string> moon = ExtractedNames("Moon base");
    both.insert(both.end(), moon.begin(), moon.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(FolderNames(out), both);
    for (const Tile& t : SampleTiles()) {
        EXPECT_EQ(ReadBytes(In(out, TileTitle("Moon base", t.tile))), t.image);
    }
}

TEST_F(ExtractTest, ExistingFilesStopItUnlessForced) {
    fs::create_directory(out);
    const Bytes old = GeImage(99);
    // The higher tile is written first, so the message naming 13 cannot come from the order in
    // which the files were made. Four of the six names are free, and the listing below shows that
    // a refused run does not write those either.
    WriteBytes(In(out, TileTitle("Earth", 728)), old);
    WriteBytes(In(out, TileTitle("Earth", 13)), old);

    // Nothing is written; the lowest clashing tile is named.
    const ToolRun refused = RunTool({"extract", set, out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "velmora-tiles: " + In(out, TileTitle("Earth", 13)) +
                               " exists already; --force replaces it\n");
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{TileTitle("Earth", 13), TileTitle("Earth", 728)}));
    EXPECT_EQ(ReadBytes(In(out, TileTitle("Earth", 13))), old);

    // The two old images are now in the way of 13 and 728. ExpectExtracted compares the bytes of
    // each file, so it also shows that these two were replaced and not skipped.
    const ToolRun forced = RunTool({"extract", set, out, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    ExpectExtracted(out, "Earth");
}

TEST_F(ExtractTest, ForceStillRefusesFoldersAndReadOnlyFiles) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing; they get the
        // blocked path as their argument.
        void (*make)(const std::string& path);
        std::string reason;
    };
    const Case cases[] = {
        {"folder", [](const std::string& path) { fs::create_directory(path); }, "it is a folder"},
        {"read-only file",
         [](const std::string& path) {
             WriteBytes(path, GeImage(99));
             MakeReadOnly(path);
         },
         "it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir target;
        // Just one of the six names is blocked. As the listing afterwards must hold that name
        // alone, the obstacle has to be found before any of the other five tiles is put in place.
        const std::string blocked = In(target.path().string(), TileTitle("Earth", 728));
        c.make(blocked);
        const ToolRun run = RunTool({"extract", set, target.path().string(), "--force"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "velmora-tiles: cannot replace " + blocked + ": " + c.reason + "\n");
        EXPECT_EQ(FolderNames(target.path()), std::vector<std::string>{TileTitle("Earth", 728)});
        // The folder case has no bytes to compare. For the file, the old image must be intact, and
        // the read-only mark comes off before target is destroyed at the end of the round.
        if (fs::is_regular_file(blocked)) {
            EXPECT_EQ(ReadBytes(blocked), GeImage(99));
            MakeWritable(blocked);
        }
    }
}

TEST_F(ExtractTest, NamesThatMakeNoTileFileNamesAreUsageErrors) {
    // The last name is too long by one byte: 245 characters and the 11 of "_9_NNNN.dds" make 256,
    // where file systems commonly stop at 255. NamesOfUpTo255BytesExtract covers the other side
    // with 244. The rest are the empty name and names with characters that separate paths or that
    // Windows does not allow.
    const std::string cases[] = {"", "a/b", "a\\b", "a:b", "what?", std::string(245, 'n')};
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        const ToolRun run = RunTool({"extract", set, out, "--name", name});
        EXPECT_EQ(run.exitCode, 2);
        // rfind with position 0 can match at the start of the text alone, so this is a test for a
        // prefix. The reason that follows the colon is left open, and the next check pins the end
        // of the output to the usage text.
        EXPECT_EQ(run.err.rfind("velmora-tiles: extract: bad --name '" + name + "': ", 0), 0u)
            << run.err;
        EXPECT_TRUE(run.err.ends_with(UsageText())) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // The set's own name counts as well.
    const std::string unnamed = dir / "_tile.bin";
    // Without "_tile.bin" nothing is left of this file name, so the default name for the tile
    // files is empty. The set itself is good, which leaves the name as the cause, and the error is
    // one of usage (2), not of reading (1).
    WriteSet(unnamed, SampleTiles());
    const ToolRun run = RunTool({"extract", unnamed, out});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("velmora-tiles: extract: the set name '' of " + unnamed +
                                " cannot name tile files (it is empty); give one with --name\n",
                            0),
              0u)
        << run.err;
}

TEST_F(ExtractTest, ABadSetWritesNothing) {
    const std::string texture = dir / "Earth_tile.tex";
    // Good copies of both files, handed to each spoil function. The functions capture nothing, so
    // what they cut or replace has to come in through their parameters; their set parameter hides
    // the member of the same name.
    const Bytes description = ReadBytes(set);
    const Bytes images = ReadBytes(texture);
    struct Case {
        const char* what;
        std::string message;
        void (*spoil)(const std::string& set, const Bytes& description, const Bytes& images);
    };
    const Case cases[] = {
        {"description missing", "cannot read " + set + ": no such file",
         [](const std::string& set, const Bytes&, const Bytes&) { fs::remove(set); }},
        {"description a folder", set + " is a folder, not a file",
         [](const std::string& set, const Bytes&, const Bytes&) {
             fs::remove(set);
             fs::create_directory(set);
         }},
        {"description of 11647 bytes",
         set + " is too short for a tile description file (11647 bytes; one holds 11648)",
         [](const std::string& set, const Bytes& description, const Bytes&) {
             // One byte short of the 11648 that a description takes, which is 8 bytes for each of
             // 1456 tiles.
             WriteBytes(set, Bytes(description.begin(), description.end() - 1));
         }},
        {"texture missing", "cannot read " + texture + ": no such file",
         [](const std::string& set, const Bytes&, const Bytes&) {
             fs::remove(TexturePathFor(set));
         }},
        // The last image in the texture file is tile 1455's; 13's comes second.
        {"texture cut inside a tile",
         texture + " ends before the end of tile 1455's image (197375 bytes; the set's 6 tiles "
                   "need 197376)",
         [](const std::string& set, const Bytes&, const Bytes& images) {
             WriteBytes(TexturePathFor(set), Bytes(images.begin(), images.end() - 1));
         }},
        {"texture holding one image",
         texture + " ends before the end of tile 13's image (32896 bytes; the set's 6 tiles "
                   "need 197376)",
         [](const std::string& set, const Bytes&, const Bytes& images) {
             // Keeps exactly the first 32896 bytes, so tile 0 is whole and the second image is
             // missing altogether. The message must name tile 13, second in the order of the file,
             // and not 5, the next sample tile by number.
             WriteBytes(TexturePathFor(set),
                        Bytes(images.begin(), images.begin() + TILE_IMAGE_BYTES));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(set, description, images);
        const ToolRun run = RunTool({"extract", set, out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(out));
        // Puts the set back for the next case. The remove is needed after the case that left a
        // folder at this path, where no file could be written; it takes an empty folder as well as
        // a file, and is no error when nothing is there.
        fs::remove(set);
        WriteSet(set, SampleTiles());
    }
}

TEST_F(ExtractTest, TheFolderMustBeOneOrBeMade) {
    const std::string file = dir / "file";
    WriteBytes(file, {1, 2, 3});
    const ToolRun onFile = RunTool({"extract", set, file});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_EQ(onFile.err, "velmora-tiles: " + file + " is not a folder\n");
    EXPECT_EQ(ReadBytes(file), (Bytes{1, 2, 3}));

    // Two levels are missing here. extract makes the last folder of the path but not its parents,
    // and the check at the end shows that it did not leave a half-made path behind.
    const std::string deep = (dir.path() / "missing" / "out").string();
    const ToolRun inMissing = RunTool({"extract", set, deep});
    EXPECT_EQ(inMissing.exitCode, 1);
    // The system's cause may follow.
    EXPECT_EQ(inMissing.err.rfind("velmora-tiles: cannot create the folder " + deep, 0), 0u)
        << inMissing.err;
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

class PackTest : public ::testing::Test {
  protected:
    // Tile files in a folder (made when missing); their paths.
    static std::vector<std::string> WriteTileFiles(const std::string& folder,
                                                   const std::vector<Tile>& tiles) {
        // No error when the folder is there already, so a test can add files to a folder it has
        // used before.
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (const Tile& t : tiles) {
            paths.push_back(In(folder, TileTitle("Earth", t.tile)));
            WriteBytes(paths.back(), t.image);
        }
        // The paths come in the order of the tiles given, so the first one belongs to the first
        // tile; tests use files[0] as the file of tile 0.
        return paths;
    }

    // leftOut: the words for the tiles of transparent blocks only, if any.
    static std::string Summary(const std::string& set, int written,
                               const std::string& leftOut = "") {
        // Builds the complete line that a successful pack prints, for example "packed 5 tiles into
        // SET (tile 0100 holds only ...)". The number counts the tiles written, without those
        // named in the brackets.
        std::string summary = "packed " + std::to_string(written) +
                              (written == 1 ? " tile into " : " tiles into ") + set;
        if (!leftOut.empty()) {
            summary += " (" + leftOut + ")";
        }
        return summary + "\n";
    }

    // The folder of the output set holds nothing else: no temporary file stays.
    void ExpectOnlyTheSet() const {
        EXPECT_EQ(FolderNames(outDir.path()),
                  (std::vector<std::string>{"Out_tile.bin", "Out_tile.tex"}));
    }

    // Inputs go in dir and the result in outDir, so that a listing of outDir shows what the run
    // itself put there. outDir must be declared before out, which is made from it.
    TempDir dir;
    TempDir outDir;
    std::string out = outDir / "Out_tile.bin";
};

TEST_F(PackTest, BuildsWhatTheWindowProgramSaves) {
    struct Case {
        const char* what;
        // Makes the input files in a fresh folder and returns the operands for the command line,
        // in order. The order matters in the last case, where a later input wins over an earlier
        // one.
        std::vector<std::string> (*inputs)(const TempDir& dir);
        std::vector<Tile> tiles; // the tiles the set must hold, all active
        int written;             // those with a GE block, which the save writes
    };
    const Case cases[] = {
        {"tile files",
         [](const TempDir& dir) { return WriteTileFiles(dir / "files", SampleTiles()); },
         SampleTiles(), 5},
        {"a folder, its other files ignored",
         [](const TempDir& dir) {
             const std::string folder = dir / "folder";
             WriteTileFiles(folder, SampleTiles());
             WriteBytes(In(folder, "notes.txt"), {1, 2, 3});
             WriteBytes(In(folder, "Earth_8_0001.dds"), GeImage(50));       // level 8
             WriteBytes(In(folder, "Earth_9_1456.dds"), GeImage(51));       // no such tile
             WriteBytes(In(folder, "Earth_tile.bin"), MakeDescription({})); // no tile title
             // Copies an editor or a backup leaves beside tile files.
             for (const char* name :
                  {"Earth_9_0002.png", "Earth_9_0002.dds~", "Earth_9_0002.dds.orig",
                   "Earth_9_0002 (1).dds", "Earth_9_2.dds", "Earth_9_+002.dds", "Earth_9_0002"}) {
                 WriteBytes(In(folder, name), GeImage(52));
             }
             fs::create_directory(In(folder, "Earth_9_0003.dds.d")); // a folder of another name
             return std::vector<std::string>{folder};
         },
         SampleTiles(), 5},
        {"exact names with the extension in capitals",
         [](const TempDir& dir) {
             const std::string folder = dir / "caps";
             fs::create_directory(folder);
             // One name with other capitals is found by listing a folder and the other is given
             // directly, since a file reaches the pack by either way.
             WriteBytes(In(folder, "Earth_9_0000.DDS"), GeImage(1));
             WriteBytes(dir / "Earth_9_0005.Dds", GeImage(3));
             return std::vector<std::string>{folder, dir / "Earth_9_0005.Dds"};
         },
         {{0, GeImage(1)}, {5, GeImage(3)}},
         2},
        {"another set",
         [](const TempDir& dir) {
             WriteSet(dir / "Other_tile.bin", SampleTiles());
             return std::vector<std::string>{dir / "Other_tile.bin"};
         },
         SampleTiles(), 5},
        {"another set named in capitals",
         [](const TempDir& dir) {
             WriteSet(dir / "OTHER.BIN", SampleTiles());
             return std::vector<std::string>{dir / "OTHER.BIN"};
         },
         SampleTiles(), 5},
        // A later input's tile replaces an earlier one's: the set gives 0 and
        // 13, the folder replaces 13 and adds 5, the tile file replaces 5.
        {"a mix",
         [](const TempDir& dir) {
             // The same tile has a different image in each input, so the bytes of the result tell
             // which one was kept: 13 as MixedImage(3) from the folder, 5 as GeImage(5) from the
             // single file.
             WriteSet(dir / "Mix_tile.bin", {{0, GeImage(1)}, {13, GeImage(2)}});
             WriteTileFiles(dir / "mix", {{13, MixedImage(3)}, {5, GeImage(4)}});
             const std::vector<std::string> file = WriteTileFiles(dir / "one", {{5, GeImage(5)}});
             return std::vector<std::string>{dir / "Mix_tile.bin", dir / "mix", file[0]};
         },
         {{0, GeImage(1)}, {13, MixedImage(3)}, {5, GeImage(5)}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir inputs;
        TempDir target;
        const std::string set = target / "Packed_tile.bin";
        std::vector<std::string> args = {"pack", set};
        const std::vector<std::string> given = c.inputs(inputs);
        args.insert(args.end(), given.begin(), given.end());

        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // True where the tiles include 100: 5 written of 6. It is the one tile without a GE block
        // in this table, so its number can stand in the words below; a new case with another such
        // tile needs them changed.
        const bool leftOut = c.written < static_cast<int>(c.tiles.size());
        EXPECT_EQ(run.out,
                  Summary(set, c.written,
                          leftOut ? "tile 0100 holds only transparent blocks, which a tile set "
                                    "does not keep"
                                  : ""));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(FolderNames(target.path()),
                  (std::vector<std::string>{"Packed_tile.bin", "Packed_tile.tex"}));
        // The reference gets c.tiles with tile 100 included, not just the tiles counted as
        // written, because the comment on the next test notes that such a tile still leaves its
        // block flags in a saved set.
        EXPECT_TRUE(ReadSet(set) == SavedByTheWindowProgram(c.tiles));
    }
}

TEST_F(PackTest, ExtractThenPackGivesBackTheSavedSet) {
    // A set as the window program saves it, extracted and packed again. (A
    // tile without a GE block leaves only its block flags in a saved set, no
    // image, so a set of such a save does not come back whole.)
    std::vector<Tile> tiles = SampleTiles();
    // Takes away tile 100. The assertion after it stops the test if the order of SampleTiles
    // changes and another tile was dropped in its place.
    tiles.pop_back();
    ASSERT_EQ(tiles.back().tile, 1455);
    const SetBytes saved = SavedByTheWindowProgram(tiles);
    const std::string original = dir / "Earth_tile.bin";
    WriteBytes(original, saved.description);
    WriteBytes(dir / "Earth_tile.tex", saved.texture);

    const ToolRun extracted = RunTool({"extract", original, dir / "tiles"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    const ToolRun packed = RunTool({"pack", out, dir / "tiles"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_TRUE(ReadSet(out) == saved);
}

TEST_F(PackTest, AnExistingSetIsReplacedOnlyWhenForced) {
    const std::vector<std::string> files = WriteTileFiles(dir / "files", SampleTiles());
    const std::string texture = outDir / "Out_tile.tex";
    // Either file of the pair alone must be enough to stop the pack, so each round has just one of
    // them. Both are removed first because the forced run of the round before leaves a complete
    // set.
    for (const std::string& existing : {out, texture}) {
        SCOPED_TRACE(existing);
        fs::remove(out);
        fs::remove(texture);
        WriteBytes(existing, {7, 7, 7});
        const ToolRun run = RunTool({"pack", out, files[0]});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + existing + " exists already; --force replaces it\n");
        // The missing half must not have been made: the folder holds the one file that was there,
        // with its old bytes.
        EXPECT_EQ(FolderNames(outDir.path()),
                  std::vector<std::string>{std::string(FileTitleOf(existing))});
        EXPECT_EQ(ReadBytes(existing), (Bytes{7, 7, 7}));

        const ToolRun forced = RunTool({"pack", out, files[0], "--force"});
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_TRUE(ReadSet(out) == SavedByTheWindowProgram({SampleTiles()[0]}));
        ExpectOnlyTheSet();
    }
}

TEST_F(PackTest, PacksOntoASetThatIsAnInput) {
    // The set is read and replaced by the same run, which therefore needs --force. Tile 0 comes
    // from the old set, 13 from the later file, and 100 has transparent blocks only. The images
    // needed from the old texture file must not be lost when the new one takes its place.
    WriteSet(out, {{0, GeImage(1)}, {13, GeImage(2)}, {100, LtImage(3)}});
    const std::vector<std::string> file = WriteTileFiles(dir / "one", {{13, MixedImage(4)}});
    const ToolRun run = RunTool({"pack", out, out, file[0], "--force"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadSet(out) ==
                SavedByTheWindowProgram({{0, GeImage(1)}, {13, MixedImage(4)}, {100, LtImage(3)}}));
    ExpectOnlyTheSet();
}

// Scratch copies that killed runs left in the temporary folder go with the
// next run; a live program's stay. A run's own go before it ends: packing
// onto an input set copies the images of the tiles it does not write there.
TEST(ScratchFiles, ARunRemovesThoseOfEndedRunsAndItsOwn) {
    TempDir dir;
    TempDir temp;
    const TemporaryFolderOfRuns runs(temp.path().string());
    // The number in the name is a process id. This one is the id of the test process, which is
    // alive throughout the run, so the file counts as in use.
    const std::string live = "velmora-scratch-" + std::to_string(CurrentProcessId()) + "-0.tex";
    // The second name begins like a scratch file but has no process id, so it must stay. The list
    // is in sorted order, digits before letters, to match what ScratchNames returns.
    const std::vector<std::string> kept = {live, "velmora-scratch-notes.txt"};
    // Linux gives out no process id as high as 99999999, so those two files count as left by ended
    // runs. They carry different last numbers to show that all files of an ended run go, not just
    // its first.
    for (const std::string& name :
         std::vector<std::string>{"velmora-scratch-99999999-0.tex",
                                  "velmora-scratch-99999999-7.tex", kept[0], kept[1]}) {
        WriteBytes(temp / name, GeImage(1));
    }
    const std::string set = dir / "Out_tile.bin";
    WriteSet(set, {{0, GeImage(1)}, {100, LtImage(2)}});
    const ToolRun run = RunTool({"pack", set, set, "--force"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScratchNames(temp.path()), kept);
}

TEST_F(PackTest, BadInputsFailBeforeAnythingIsWritten) {
    const std::string good = WriteTileFiles(dir / "good", {{0, GeImage(1)}})[0];
    const Bytes image = GeImage(2);
    struct Case {
        const char* what;
        std::string input;
        // Makes the bad input at the given path; null where the case is that nothing is there. The
        // functions capture nothing, so the paths are fixed above the table, where the expected
        // messages can use them too.
        void (*make)(const std::string& input, const Bytes& image);
        std::string message;
    };
    const std::string shortSet = dir / "Short_tile.bin";
    const std::string cutSet = dir / "Cut_tile.bin";
    const std::string folderTexture = dir / "Odd_tile.bin";
    const std::string twice = dir / "twice";
    const std::string folderEntry = dir / "folderEntry";
    const std::string dxt5 = dir / "Earth_9_0005.dds";
    const std::string small128 = dir / "Earth_9_0006.dds";
    const std::string noDds = dir / "Earth_9_0008.dds";
    const std::string texLike = dir / "Tex_tile.bin";
    const std::string longSet = dir / "Long_tile.bin";
    const std::string texture = dir / "Tex2_tile.tex";
    const std::string brokenLink = dir / "brokenLink";
    const std::string loopingLink = dir / "loopingLink";
    const std::string fifoFolder = dir / "fifoFolder";
    const std::string level8 = dir / "Earth_8_0001.dds";
    const std::string small = dir / "Earth_9_0002.dds";
    const std::string large = dir / "Earth_9_0003.dds";
    const Case cases[] = {
        {"missing file", dir / "Earth_9_0004.dds", nullptr,
         "cannot read " + (dir / "Earth_9_0004.dds") + ": no such file"},
        {"missing set", dir / "None_tile.bin", nullptr,
         "cannot read " + (dir / "None_tile.bin") + ": no such file"},
        {"a title with level 8", level8,
         [](const std::string& input, const Bytes& image) { WriteBytes(input, image); },
         level8 + " is not named as a tile file (NAME_9_NNNN.dds, NNNN from 0000 to 1455)"},
        {"a tile file of 32895 bytes", small,
         [](const std::string& input, const Bytes& image) {
             WriteBytes(input, Bytes(image.begin(), image.end() - 1));
         },
         small + " is 32895 bytes long; a tile file holds 32896"},
        {"a tile file of 32897 bytes", large,
         [](const std::string& input, const Bytes& image) {
             Bytes longer = image;
             longer.push_back(0);
             WriteBytes(input, longer);
         },
         large + " is 32897 bytes long; a tile file holds 32896"},
        {"a description of 11647 bytes", shortSet,
         [](const std::string& input, const Bytes&) {
             WriteBytes(input, Bytes(DESCRIPTION_FILE_BYTES - 1, 0xFF));
         },
         shortSet + " is too short for a tile description file (11647 bytes; one holds 11648)"},
        {"a texture cut inside a tile", cutSet,
         [](const std::string& input, const Bytes& image) {
             WriteSet(input, {{0, image}, {1, image}});
             // Overwrites the texture file that WriteSet made: 2 * 32896 - 100 = 65692 bytes. Tile
             // 0 still fits whole, and the end falls inside tile 1, the tile that the message must
             // name.
             WriteBytes(TexturePathFor(input), Bytes(image.size() * 2 - 100, 0));
         },
         TexturePathFor(cutSet) +
             " ends before the end of tile 1's image (65692 bytes; the set's 2 tiles need 65792)"},
        {"a folder where a texture file should be", folderTexture,
         [](const std::string& input, const Bytes& image) {
             WriteSet(input, {{0, image}});
             // WriteSet has made a texture file at this path, and a folder cannot be created while
             // the file is there.
             fs::remove(TexturePathFor(input));
             fs::create_directory(TexturePathFor(input));
         },
         TexturePathFor(folderTexture) + " is a folder, not a file"},
        {"two files in a folder naming one tile", twice,
         [](const std::string& input, const Bytes& image) {
             fs::create_directory(input);
             WriteBytes(In(input, "Earth_9_0012.dds"), image);
             WriteBytes(In(input, "Moon_9_0012.dds"), image);
         },
         In(twice, "Earth_9_0012.dds") + " and " + In(twice, "Moon_9_0012.dds") +
             " both name tile 12"},
        {"a folder where a tile file should be", folderEntry,
         [](const std::string& input, const Bytes&) {
             fs::create_directory(input);
             // The name is exactly that of a tile file, so the folder is an error.
             // "Earth_9_0003.dds.d" in the table of good inputs is passed over because its name is
             // not one.
             fs::create_directory(In(input, "Earth_9_0007.dds"));
         },
         In(folderEntry, "Earth_9_0007.dds") + " is a folder, not a file"},
        {"a tile file with a DXT5 header", dxt5,
         [](const std::string& input, const Bytes& image) {
             Bytes other = image;
             // In a DDS file the FourCC takes bytes 84 to 87, so this turns "DXT1" into "DXT5".
             // The length stays 32896, which lets the file past the check of its size and on to
             // that of its header.
             other[84 + 3] = '5';
             WriteBytes(input, other);
         },
         dxt5 + " has FourCC DXT5, not DXT1; a tile file holds a DXT1 picture of 4096 blocks"},
        {"a tile file of a 128 x 128 picture", small128,
         [](const std::string& input, const Bytes& image) {
             Bytes other = image;
             // Height is at byte 12 and width at byte 16, as 32-bit numbers with the low byte
             // first: 256 is stored as 0, 1 and 128 as 128, 0. The upper two bytes of each are 0
             // already.
             other[12] = 128; // height and width 256 become 128
             other[13] = 0;
             other[16] = 128;
             other[17] = 0;
             WriteBytes(input, other);
         },
         small128 + " is 128 x 128 pixels, not a picture of 4096 blocks; a tile file holds a DXT1 "
                    "picture of 4096 blocks"},
        {"a tile file that is no DDS file", noDds,
         [](const std::string& input, const Bytes& image) {
             Bytes other = image;
             other[3] = 'X';
             WriteBytes(input, other);
         },
         noDds + " does not start with \"DDS \" but with DDSX; a tile file holds a DXT1 picture "
                 "of 4096 blocks"},
        {"a texture file named as a description", texLike,
         [](const std::string& input, const Bytes& image) {
             WriteBytes(input, Concat({image, image}));
         },
         texLike + " is 65792 bytes long, the length of 2 tile images, like a texture file, not a "
                   "description file (11648 bytes)"},
        {"a texture file given as a set", texture,
         [](const std::string& input, const Bytes& image) {
             // Turns "Tex2_tile.tex" into "Tex2_tile.bin" and writes a whole set, so both files
             // exist and are good. What is wrong is just which of the two is given, and the
             // message points to a description file that is really there.
             WriteSet(input.substr(0, input.size() - 3) + "bin", {{0, image}});
         },
         texture + " is a texture file; a set is given by its description file " +
             texture.substr(0, texture.size() - 3) + "bin"},
        {"a description of 11649 bytes", longSet,
         [](const std::string& input, const Bytes&) {
             WriteBytes(input, Bytes(DESCRIPTION_FILE_BYTES + 1, 0xFF));
         },
         longSet + " is 11649 bytes long, not a tile description file (11648 bytes)"},
#ifndef _WIN32
        {"a broken link in a folder", brokenLink,
         [](const std::string& input, const Bytes&) {
             fs::create_directory(input);
             // The target is never created, so the link itself is listed in the folder but opening
             // it finds nothing.
             fs::create_symlink(In(input, "gone.dds"), In(input, "Earth_9_0007.dds"));
         },
         "cannot read " + In(brokenLink, "Earth_9_0007.dds") +
             ": it is a symbolic link that leads to no file"},
        {"a looping link in a folder", loopingLink,
         [](const std::string& input, const Bytes&) {
             fs::create_directory(input);
             // The target is relative to the folder of the link, so the link names itself and
             // following it cannot end. It gets the same message as a link whose target is
             // missing.
             fs::create_symlink("Earth_9_0007.dds", In(input, "Earth_9_0007.dds"));
         },
         "cannot read " + In(loopingLink, "Earth_9_0007.dds") +
             ": it is a symbolic link that leads to no file"},
        {"a FIFO in a folder", fifoFolder,
         [](const std::string& input, const Bytes&) {
             fs::create_directory(input);
             // ASSERT returns from the lambda, not from the test, so after a failed mkfifo the run
             // below still takes place. Opening a FIFO for reading normally waits for a writer,
             // and there is none here: a pack that simply opened it would hang instead of failing.
             ASSERT_EQ(mkfifo(In(input, "Earth_9_0007.dds").c_str(), 0600), 0);
         },
         In(fifoFolder, "Earth_9_0007.dds") + " is not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.make != nullptr) {
            c.make(c.input, image);
        }
        // A good input first: the bad one must still stop the whole pack.
        const ToolRun run = RunTool({"pack", out, good, c.input});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n");
        // The empty listing covers lock and temporary files as well as the set, so the inputs have
        // to be found bad before the pack starts on its output.
        EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{});
    }
}

TEST_F(PackTest, TheOutputMustBeASetThatCanBeWritten) {
    const std::string file = WriteTileFiles(dir / "files", {{0, GeImage(1)}})[0];

    const ToolRun notBin = RunTool({"pack", outDir / "Out_tile.dat", file});
    // A wrong extension is a mistake in the command line, hence 2 and the usage text; the cases
    // below, where the path is well formed but cannot be written, give 1 and a message alone.
    EXPECT_EQ(notBin.exitCode, 2);
    EXPECT_EQ(notBin.err, "velmora-tiles: pack: " + (outDir / "Out_tile.dat") +
                              " does not end in .bin\n" + UsageText());

    // Unlike extract with its output folder, pack does not create the folder of the set. The
    // listing shows that "missing" was not made.
    const std::string missing = (outDir.path() / "missing" / "Out_tile.bin").string();
    const ToolRun inMissing = RunTool({"pack", missing, file});
    EXPECT_EQ(inMissing.exitCode, 1);
    EXPECT_EQ(
        inMissing.err.rfind("velmora-tiles: cannot write " + missing + ": no such folder ", 0), 0u)
        << inMissing.err;
    EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{});

    // The check is the file's read-only mark, which holds for root as well.
    WriteBytes(out, {7, 7, 7});
    MakeReadOnly(out);
    const ToolRun readOnly = RunTool({"pack", out, file, "--force"});
    // Done before the checks, so the mark is off when outDir is cleaned up, whatever the checks
    // find.
    MakeWritable(out);
    EXPECT_EQ(readOnly.exitCode, 1);
    EXPECT_EQ(readOnly.err, "velmora-tiles: cannot replace " + out + ": it is read-only\n");
    EXPECT_EQ(ReadBytes(out), (Bytes{7, 7, 7}));
    EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{"Out_tile.bin"});
}

// On the command line a tile file is named exactly NAME_9_NNNN.dds: an
// editor's copy or a backup given by mistake is an error, never a tile.
TEST_F(PackTest, ATileFileGivenMustBeNamedExactly) {
    const std::string names[] = {
        "Earth_9_0009.png",     "Earth_9_0009.dds~", "Earth_9_0009.dds.orig",
        "Earth_9_0009 (1).dds", "Earth_9_9.dds",     "Earth_9_+009.dds",
        "Earth_9_0009",         "_9_0009.dds",       "Earth_9_00009.dds",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        // The content is a good tile image, the same that is accepted under the exact name at the
        // end of the test, so the name alone is the cause of the refusal. In a folder such names
        // are passed over; given directly they are errors.
        WriteBytes(path, GeImage(9));
        const ToolRun run = RunTool({"pack", out, path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "velmora-tiles: " + path +
                               " is not named as a tile file (NAME_9_NNNN.dds, NNNN from 0000 to "
                               "1455)\n");
        EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{});
    }
    // One tile is "1 tile".
    const std::string exact = dir / "Earth_9_0009.dds";
    WriteBytes(exact, GeImage(9));
    const ToolRun run = RunTool({"pack", out, exact});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Summary(out, 1));
    EXPECT_TRUE(ReadSet(out) == SavedByTheWindowProgram({{9, GeImage(9)}}));
}

// A tile whose every block is of the three-colour kind, which may be
// transparent, is not kept by a set: the summary names it in four digits,
// and a pack of such tiles alone writes nothing.
TEST_F(PackTest, TilesOfTransparentBlocksOnlyAreNamed) {
    std::vector<Tile> transparent;
    // Seven tiles, 100 to 106: enough to go past the five that the summary names one by one.
    for (int32_t tile = 100; tile < 107; ++tile) {
        transparent.push_back({tile, LtImage(static_cast<uint8_t>(tile))});
    }
    const std::string words = " only transparent blocks, which a tile set does not keep";
    struct Case {
        std::vector<Tile> tiles;
        std::string expectedOut;
        std::string expectedErr;
    };
    // The words follow the number of tiles left out: one "holds", two are joined by "and", and
    // seven give five numbers and "2 more", 7 - 5. In the last case nothing remains to be written,
    // so the text goes to the error output and the exit code is 1.
    const Case cases[] = {
        {{transparent[0], {7, GeImage(7)}}, Summary(out, 1, "tile 0100 holds" + words), ""},
        {{transparent[0], transparent[1], {7, GeImage(7)}, {8, GeImage(8)}},
         Summary(out, 2, "tiles 0100 and 0101 hold" + words),
         ""},
        {{transparent[0],
          transparent[1],
          transparent[2],
          transparent[3],
          transparent[4],
          transparent[5],
          transparent[6],
          {7, GeImage(7)}},
         Summary(out, 1, "tiles 0100, 0101, 0102, 0103, 0104 and 2 more hold" + words),
         ""},
        {{transparent[3]},
         "",
         "velmora-tiles: nothing to pack into " + out + ": tile 0103 holds" + words + "\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedOut + c.expectedErr);
        // Clears the set of the round before. Without this the last case, which must write
        // nothing, would find the old files in its listing.
        fs::remove(out);
        fs::remove(TexturePathFor(out));
        // Each case has a folder of its own, tiles0, tiles1 and so on. In a shared one the files
        // of earlier cases would be packed too, and the last case would find the GE tiles 7 and 8
        // there.
        const std::string folder = dir / ("tiles" + std::to_string(n++));
        WriteTileFiles(folder, c.tiles);
        const ToolRun run = RunTool({"pack", out, folder, "--force"});
        EXPECT_EQ(run.exitCode, c.expectedErr.empty() ? 0 : 1);
        EXPECT_EQ(run.out, c.expectedOut);
        EXPECT_EQ(run.err, c.expectedErr);
        if (c.expectedErr.empty()) {
            EXPECT_TRUE(ReadSet(out) == SavedByTheWindowProgram(c.tiles));
            ExpectOnlyTheSet();
        } else {
            EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{});
        }
    }
}

#ifndef _WIN32
// A FIFO cannot be replaced even when it has no write permission: what it
// is, not its mode, is the reason given.
TEST_F(PackTest, AFifoIsNotAFileToReplace) {
    const std::string file = WriteTileFiles(dir / "files", {{0, GeImage(1)}})[0];
    // Mode 0444 gives nobody write permission, so the FIFO also meets the condition for "it is
    // read-only", which AnExisting file would get. The message must name the kind of file first,
    // and the listing shows that --force did not remove it.
    ASSERT_EQ(mkfifo(out.c_str(), 0444), 0);
    const ToolRun run = RunTool({"pack", out, file, "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "velmora-tiles: cannot replace " + out + ": it is not a regular file\n");
    EXPECT_EQ(FolderNames(outDir.path()), std::vector<std::string>{"Out_tile.bin"});
}
#endif

// A control character in a name is shown as \xHH in messages and summaries,
// so that a name cannot break a line or steer the terminal.
// Folders and tile files named up to the longest that a file system takes:
// the temporary files and the folder's lock fit beside them.
TEST_F(ExtractTest, NamesOfUpTo255BytesExtract) {
    // At 255 the folder name is full, and the name of 244 characters gives file names of 244 + 11
    // = 255 bytes. A temporary name made by adding an ending to either would be too long for the
    // file system.
    for (const size_t length : {252u, 253u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string folder = dir / std::string(length, 'f');
        const std::string name(length - 11, 'n'); // + "_9_NNNN.dds"
        const ToolRun run = RunTool({"extract", set, folder, "--name", name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "extracted 6 tiles to " + folder + "\n");
        // Listed as the program lists, which reaches past Windows' 260 characters.
        std::vector<std::string> names;
        EXPECT_TRUE(ListFolder(folder, names));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, ExtractedNames(name));
    }
}

TEST_F(ExtractTest, ControlCharactersInNamesAreEscaped) {
    const std::vector<Tile> one = {{5, GeImage(3)}};
    const std::string single = dir / "One_tile.bin";
    WriteSet(single, one);
    const ToolRun run = RunTool({"extract", single, out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "extracted 1 tile to " + out + "\n");
#ifndef _WIN32
    // Windows allows no control character in a file name.
    const std::string odd = dir / "out\nnext\x1b[31m";
    // What the program must print for odd: the newline as \x0a and the escape character as \x1b,
    // each with two hex digits in small letters. The doubled backslashes make this literal hold
    // the backslash itself.
    const std::string shown = (dir / "out\\x0anext\\x1b[31m");
    const ToolRun oddRun = RunTool({"extract", single, odd});
    EXPECT_EQ(oddRun.exitCode, 0) << oddRun.err;
    EXPECT_EQ(oddRun.out, "extracted 1 tile to " + shown + "\n");
#endif

    // The file is never created, so this part can run on Windows too, where a tab in a name is not
    // allowed. The name has the form of a tile file, which takes the run as far as trying to read
    // it.
    const ToolRun missing = RunTool({"pack", dir / "Out_tile.bin", dir / "No\tFile_9_0001.dds"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "velmora-tiles: cannot read " + (dir / "No\\x09File_9_0001.dds") +
                               ": no such file\n");
}

// A set whose interrupted save cannot be made whole is not read: the
// command fails with what the recovery says, and writes nothing.
TEST_F(ExtractTest, ASetThatCannotBeRecoveredIsNotRead) {
    // Puts a file where the set's journal would be, with bytes that are no journal. The set's own
    // two files stay good, so the refusal can come from this file alone.
    WriteBytes(dir / "Earth_tile.jnl", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'});
    std::string expected;
    // The expected text comes from the same function that the program's verify command calls, so
    // the test does not fix its wording. The call must fail and leave the journal in place, as
    // both runs below have to meet it again.
    ASSERT_FALSE(RecoverTileSet(set, expected));
    const ToolRun run = RunTool({"extract", set, out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "velmora-tiles: " + expected + "\n");
    EXPECT_FALSE(fs::exists(out));

    const ToolRun packed = RunTool({"pack", dir / "Other_tile.bin", set});
    EXPECT_EQ(packed.exitCode, 1);
    EXPECT_EQ(packed.err, "velmora-tiles: " + expected + "\n");
    EXPECT_FALSE(fs::exists(dir / "Other_tile.bin"));
}

#ifndef _WIN32
// The names in folder that a run left behind as temporary files.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> left;
    std::error_code ignored;
    // With the error_code, a folder that cannot be opened gives an iterator already at its end,
    // and so an empty list instead of an exception. Whatever does not end like a tile file or a
    // file of a set counts as left over, lock and journal files included.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".dds") && !name.ends_with(".bin") && !name.ends_with(".tex")) {
            left.push_back(name);
        }
    }
    return left;
}

// Ctrl+C while a whole set is extracted or packed: the program ends by that
// signal and says "interrupted"; no temporary file stays, and what it wrote
// is all or nothing (the stop may come after the files were committed).
TEST(StopSignal, ExtractAndPackLeaveNoTemporaryFiles) {
    TempDir dir;
    std::vector<Tile> all;
    // The whole set is some 48 MB (1456 images of 32896 bytes), which gives the signal time to
    // arrive while the run is at work. The cast wraps, so images repeat after 256 tiles; their
    // content does not matter here.
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        all.push_back({tile, GeImage(static_cast<uint8_t>(tile))});
    }
    const std::string set = dir / "Earth_tile.bin";
    WriteSet(set, all);
    const std::string tiles = dir / "tiles";
    fs::create_directory(tiles);
    for (const Tile& t : all) {
        WriteBytes(In(tiles, TileTitle("Earth", t.tile)), t.image);
    }
    const std::string err = dir / "err.txt";

    // extract: stopped once its folder is made, before its files are in place.
    const std::string out = dir / "out";
    int child = StartTool({"extract", set, out}, err);
    ASSERT_GT(child, 0);
    // EXPECT, so that the test goes on to kill and waitpid even if the folder does not appear in
    // time. An ASSERT would return here and leave the child running in a folder that is being
    // removed.
    EXPECT_TRUE(WaitUntilExists(out));
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have been ended by the signal itself, not have exited with a code of its own,
    // so that a shell that started it can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // Read after waitpid, when the child has ended and its message is complete.
    const Bytes said = ReadBytes(err);
    EXPECT_EQ(std::string(said.begin(), said.end()), "velmora-tiles: interrupted\n");
    // The stopped run may have taken its new folder away again. If the folder is there, the stop
    // came after the commit, and it must hold one file for each tile and nothing else: a part of
    // the tiles would be neither all nor nothing.
    if (fs::exists(out)) {
        EXPECT_EQ(Leftovers(out), std::vector<std::string>{});
        EXPECT_EQ(FolderNames(out).size(), static_cast<size_t>(TILE_COUNT));
    }

    // pack: stopped once it has begun to write the set.
    const TempDir target;
    const std::string packed = target / "Packed_tile.bin";
    child = StartTool({"pack", packed, tiles}, err);
    ASSERT_GT(child, 0);
    // The lock file appears beside the set when the writing begins, so the signal comes after the
    // inputs were read and while there is something to clean up.
    EXPECT_TRUE(WaitUntilExists(target / "Packed_tile.lck"));
    kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const std::vector<std::string> names = FolderNames(target.path());
    // Either no file or the complete pair. One file alone would be half a set, and a third name
    // would be a lock, journal or temporary file left behind.
    EXPECT_TRUE(names.empty() ||
                names == (std::vector<std::string>{"Packed_tile.bin", "Packed_tile.tex"}))
        << ::testing::PrintToString(names);
}

// Ctrl+C while a pack onto an input set copies images to its scratch file:
// the scratch file goes as well.
TEST(StopSignal, PackRemovesItsScratchFile) {
    TempDir dir;
    TempDir temp;
    const TemporaryFolderOfRuns runs(temp.path().string());
    // Tile 0 has GE blocks, so there is something to write and the pack is not refused as empty.
    // The other 1455 tiles are left out of the new texture file, and theirs are the images copied
    // to the scratch file, about 48 MB, so the copying lasts long enough to be interrupted.
    std::vector<Tile> tiles = {{0, GeImage(0)}};
    for (int32_t tile = 1; tile < TILE_COUNT; ++tile) {
        tiles.push_back({tile, LtImage(static_cast<uint8_t>(tile))});
    }
    const std::string set = dir / "Out_tile.bin";
    WriteSet(set, tiles);
    const std::string err = dir / "err.txt";
    const int child = StartTool({"pack", set, set, "--force"}, err);
    ASSERT_GT(child, 0);
    // The name holds the id of the child, which is known once StartTool has returned. The file
    // appears in temp because runs was made before the child was started.
    EXPECT_TRUE(WaitUntilExists(temp / ("velmora-scratch-" + std::to_string(child) + "-0.tex")));
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    // The child cannot remove anything after it has ended, so a scratch file still listed here was
    // left behind by the interrupted run.
    EXPECT_EQ(ScratchNames(temp.path()), std::vector<std::string>{});
}
#endif

} // namespace
