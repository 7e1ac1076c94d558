// Paths as the user types them go through Windows' own full-path rules: what
// the system's form of a name is, which files appear on disk when the program
// creates under names that Windows changes (trailing dots and spaces, device
// names), and that files which already carry such names still open.
#include "fileio/file_io.h"
#include "fileio/system_path_win.h"
#include "fileio/utf8_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under the system's temporary folder; files are made and
// checked in it with the \\?\ form directly, so that the code under test is
// not the judge of its own work.
class SystemPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() /
                  ("velmora-path-" + std::to_string(std::random_device{}())))
                     .string();
        ASSERT_TRUE(CreateDirectoryW(Literal(folder).c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(Literal(folder)); }

    static std::wstring Literal(const std::string& path) { return L"\\\\?\\" + WideFromUtf8(path); }

    // Makes a file (or folder) under exactly this name, as another program could.
    void MakeLiteral(const std::string& name, const std::string& bytes, bool isFolder = false) {
        const std::wstring path = Literal(folder + "\\" + name);
        if (isFolder) {
            ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << name;
            return;
        }
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    // The names in the folder as the system lists them.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW((Literal(folder) + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(Utf8FromWide(name));
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return Sorted(names);
    }

    static void RemoveTree(const std::wstring& path) {
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path + L"\\" + name);
                } else {
                    DeleteFileW((path + L"\\" + name).c_str());
                }
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::string folder;
};

std::string ReadAll(const std::string& path) {
    int64_t size = -1;
    FileHandle file = OpenRegularFile(path, &size);
    if (!file || size < 0) {
        return "<cannot open>";
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    return ReadExact(file.get(), bytes.data(), bytes.size()) ? bytes : "<cannot read>";
}

TEST(SystemPath, FollowsTheSystemsFullPathRulesAndAddsTheLongForm) {
    struct Case {
        std::string typed;
        std::wstring system;
    };
    const Case cases[] = {
        {"C:\\maps\\Earth_tile.bin", L"\\\\?\\C:\\maps\\Earth_tile.bin"},
        {"C:/maps/./old/../Earth_tile.bin", L"\\\\?\\C:\\maps\\Earth_tile.bin"},
        {"C:\\maps\\Earth_tile.bin.", L"\\\\?\\C:\\maps\\Earth_tile.bin"},
        {"C:\\maps\\Earth_tile.bin . .", L"\\\\?\\C:\\maps\\Earth_tile.bin"},
        {"C:\\maps.\\Earth_tile.bin", L"\\\\?\\C:\\maps\\Earth_tile.bin"},
        {"\\\\server\\share\\Earth_tile.bin ", L"\\\\?\\UNC\\server\\share\\Earth_tile.bin"},
        {"C:\\maps\\\xD0\x97\xD0\xB5\xD0\xBC\xD0\xBB\xD1\x8F.", L"\\\\?\\C:\\maps\\Земля"},
        // Device names are the devices, wherever they are named.
        {"NUL", L"\\\\.\\NUL"},
        {"CON", L"\\\\.\\CON"},
        {"COM1", L"\\\\.\\COM1"},
        {"C:\\maps\\NUL", L"\\\\.\\NUL"},
        {"C:\\maps\\aux", L"\\\\.\\aux"},
        // Paths already in a system form are taken as they are.
        {"\\\\?\\C:\\maps\\Earth_tile.bin.", L"\\\\?\\C:\\maps\\Earth_tile.bin."},
        {"\\\\.\\COM1", L"\\\\.\\COM1"},
        {"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromWide(SystemPath(c.typed)), Utf8FromWide(c.system)) << c.typed;
    }
}

TEST(SystemPath, ResolvesRelativeAndLongPaths) {
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring here = current;
    if (here.back() != L'\\') {
        here += L'\\';
    }
    EXPECT_EQ(SystemPath("Earth_tile.bin."), L"\\\\?\\" + here + L"Earth_tile.bin");
    const std::string deep = "C:\\" + std::string(150, 'd') + "\\" + std::string(150, 'e') + ". ";
    EXPECT_EQ(SystemPath(deep), L"\\\\?\\" + WideFromUtf8(deep.substr(0, deep.size() - 2)));
}

// What a user finds in the folder after the program made files and folders
// under names that Windows changes: the names Windows gives them, never a
// name that Explorer can neither open nor delete.
TEST_F(SystemPathTest, NewFilesAndFoldersGetTheSystemsName) {
    struct Case {
        std::string typed;
        std::vector<std::string> onDisk;
    };
    const Case cases[] = {
        {"Earth_tile.", {"Earth_tile"}},
        {"Earth_tile.bin ", {"Earth_tile.bin"}},
        {"Earth_9_0005.dds. .", {"Earth_9_0005.dds"}},
        {"NUL", {}}, // the device: nothing appears
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string path = folder + "\\" + c.typed;
        {
            FileHandle file = CreateNewFile(path);
            ASSERT_TRUE(file);
            EXPECT_TRUE(WriteAll(file.get(), "ab", 2));
        }
        EXPECT_EQ(Names(), c.onDisk);
        if (!c.onDisk.empty()) {
            EXPECT_EQ(ReadAll(path), "ab");
            EXPECT_TRUE(RemoveFile(path));
        }
        FileHandle written = OpenBinaryFile(path, "wb");
        ASSERT_TRUE(written);
        written.reset();
        EXPECT_EQ(Names(), c.onDisk);
        if (!c.onDisk.empty()) {
            EXPECT_TRUE(RemoveFile(path));
        }
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }

    ASSERT_TRUE(CreateFolder(folder + "\\tiles."));
    EXPECT_EQ(Names(), std::vector<std::string>{"tiles"});
    EXPECT_TRUE(IsFolder(folder + "\\tiles."));
    {
        FileHandle file = CreateNewFile(folder + "\\tiles.\\Earth_9_0001.dds ");
        ASSERT_TRUE(file);
    }
    EXPECT_EQ(FileNamesIn(folder + "\\tiles"), std::vector<std::string>{"Earth_9_0001.dds"});

    {
        FileHandle file = CreateNewFile(folder + "\\a.tmp");
        ASSERT_TRUE(file);
    }
    ASSERT_TRUE(ReplaceExistingFile(folder + "\\a.tmp", folder + "\\b.tex."));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b.tex", "tiles"}));
}

// Files that another program (or an older version of this one) made with a
// trailing dot or space still open, list, rename and delete under their own
// names; where the system's form names a file, that file is the one meant.
TEST_F(SystemPathTest, ExistingFilesWithTrailingDotsOrSpacesStillOpen) {
    MakeLiteral("old.", "dot");
    MakeLiteral("old ", "space");
    MakeLiteral("both", "plain");
    MakeLiteral("both.", "dotted");
    MakeLiteral("maps. ", "", true);
    MakeLiteral("maps. \\Earth_9_0005.dds.", "tile");

    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"old.", "dot"},
        {"old ", "space"},
        {"both.", "plain"}, // "both" is the file that Windows means
        {"maps. \\Earth_9_0005.dds.", "tile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "\\" + c.name;
        EXPECT_EQ(ReadAll(path), c.bytes);
        EXPECT_EQ(ReadableFileSize(path), static_cast<int64_t>(c.bytes.size()));
        EXPECT_TRUE(IsRegularFile(path));
        EXPECT_TRUE(PathExists(path));
        FileId id;
        EXPECT_TRUE(GetFileId(path, id));
    }
    EXPECT_TRUE(IsFolder(folder + "\\maps. "));
    EXPECT_EQ(FileNamesIn(folder + "\\maps. "), std::vector<std::string>{"Earth_9_0005.dds."});
    EXPECT_FALSE(CreateNewFile(folder + "\\old.")) << "an existing file is never opened anew";

    // Renamed to a name Explorer can use, and deleted.
    ASSERT_TRUE(ReplaceExistingFile(folder + "\\old.", folder + "\\renamed. "));
    EXPECT_EQ(ReadAll(folder + "\\renamed"), "dot");
    EXPECT_TRUE(RemoveFile(folder + "\\old "));
    EXPECT_TRUE(RemoveFile(folder + "\\maps. \\Earth_9_0005.dds."));
    EXPECT_TRUE(RemoveFolder(folder + "\\maps. "));
    EXPECT_EQ(Names(), (std::vector<std::string>{"both", "both.", "renamed"}));
}

} // namespace
