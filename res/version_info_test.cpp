// The version resource of both programs, read the way Explorer's Details tab
// reads it: the fixed version numbers and the strings of the first translation.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The build knows the programs by their Unix paths; Wine sees them on Z:.
std::wstring ProgramPath(const std::string& built) {
    // For example, /build/a.exe becomes Z:\build\a.exe, while a path without a leading slash gets
    // no drive. Characters are widened one by one, which suits ASCII paths.
    std::wstring path = built.starts_with("/") ? L"Z:" : L"";
    for (const char c : built) {
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    }
    return path;
}

// VerQueryValueW returns pointers into block, so the block must stay alive and unchanged while
// such a pointer is in use.
struct VersionResource {
    std::vector<unsigned char> block;
    std::wstring stringsPath; // "\StringFileInfo\<language><code page>\"
};

// Fills resource in two steps, first the raw block and then the path under which its strings are
// found. False means that the program has no readable version data or names no translation;
// resource may then be partly filled.
bool ReadVersionResource(const std::wstring& program, VersionResource& resource) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) {
        return false;
    }
    resource.block.resize(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, resource.block.data())) {
        return false;
    }
    // Mirrors an entry of the Translation value, an array of word pairs with the language first.
    // For this value the length is in bytes, so the check below makes sure of one whole entry.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation)) {
        return false;
    }
    wchar_t path[64];
    // Each number takes exactly four hex digits, as the names of string tables do: language 0x0409
    // with code page 0x04B0 gives \StringFileInfo\040904B0\.
    swprintf(path, 64, L"\\StringFileInfo\\%04X%04X\\", translation->language,
             translation->codePage);
    resource.stringsPath = path;
    return true;
}

// A missing string comes back as "(none)", so that a failed comparison shows it was absent and not
// merely empty. Needs a resource filled by ReadVersionResource.
std::string VersionString(VersionResource& resource, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.block.data(), (resource.stringsPath + name).c_str(),
                        reinterpret_cast<void**>(&value), &length)) {
        return "(none)";
    }
    std::string text;
    // For strings the length counts characters and can include the closing null, so the loop ends
    // at whichever comes first. The cast in the body narrows each character, which is enough for
    // ASCII text.
    for (UINT i = 0; i < length && value[i] != 0; ++i) {
        text += static_cast<char>(value[i]);
    }
    return text;
}

TEST(VersionResource, BothProgramsCarryTheProjectVersion) {
    struct Program {
        const char* builtPath;
        const char* fileName;
        const char* description;
    };
    const Program programs[] = {
        {VELMORA_TILE_MANAGER_EXE, "TileManager.exe", "Velmora Tile Manager"},
        {VELMORA_TILES_EXE, "velmora-tiles.exe", "Velmora Tile Manager command-line tools"},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.fileName);
        VersionResource resource;
        ASSERT_TRUE(ReadVersionResource(ProgramPath(program.builtPath), resource));

        // The root block "\" yields the fixed numbers; the pointer leads into resource.block and
        // is not to be freed.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(resource.block.data(), L"\\", reinterpret_cast<void**>(&fixed),
                                   &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        // Each DWORD packs two parts of the version. Version 1.2.3 is stored as 0x00010002 and
        // 0x00030000; the low word of the second is a fourth part, which must be 0.
        const std::string fileVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                        std::to_string(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(fileVersion, VELMORA_VERSION);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        // The strings are stored apart from the fixed numbers, so the version is checked in both
        // places.
        EXPECT_EQ(VersionString(resource, L"ProductName"), "Velmora Tile Manager");
        EXPECT_EQ(VersionString(resource, L"CompanyName"), "Velmora");
        EXPECT_EQ(VersionString(resource, L"FileVersion"), VELMORA_VERSION);
        EXPECT_EQ(VersionString(resource, L"ProductVersion"), VELMORA_VERSION);
        EXPECT_EQ(VersionString(resource, L"FileDescription"), program.description);
        EXPECT_EQ(VersionString(resource, L"OriginalFilename"), program.fileName);
    }
}

} // namespace
