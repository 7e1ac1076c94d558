// The program as a whole: usage, help, version and the usage errors that
// every command shares (exit code 2, the message, then the usage on stderr).
#include "cli/cli_test_support.h"
#include "texture/texture_test_support.h"
#include "tileset/tile_set_save.h"
#include "tileset/tileset_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Names stay readable in every script, while nothing in them can reach the
// terminal as a control: C0, DEL, C1 (as UTF-8) and bytes that are no part
// of a character are escaped byte by byte, in a message naming a missing set.
TEST(CommandLine, MessagesEscapeControlsAndStrayBytesInNames) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Earth_tile.bin", "Earth_tile.bin"},
        {"a\nb\x1b[31m\x7f", "a\\x0ab\\x1b[31m\\x7f"},
        {"back\\slash", "back\\slash"},
        {"\xc5\x9bwiat \xe6\x97\xa5 \xf0\x9f\x8c\x8d",
         "\xc5\x9bwiat \xe6\x97\xa5 \xf0\x9f\x8c\x8d"}, // ś, 日, 🌍
        {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},       // U+00A0, U+00BF: no controls
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b"
         "2J"},                                       // U+009B, CSI
        {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"}, // U+0080, U+009F
        {"Latin-1 \x9b"
         "2J \xe9t\xe9",
         "Latin-1 \\x9b"
         "2J \\xe9t\\xe9"},
        {"cut \xc5", "cut \\xc5"},
        {"cut \xe6\x97", "cut \\xe6\\x97"},
        {"overlong \xc0\x8a \xe0\x80\x8a", "overlong \\xc0\\x8a \\xe0\\x80\\x8a"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"stray \xbf\x80", "stray \\xbf\\x80"},
    };
    const tileset_test::TempDir dir;
    const std::string folder = dir / ""; // with its separator
    for (const auto& entry : cases) {
#ifdef _WIN32
        // The test's runner hands a Windows program its arguments in the ANSI
        // code page, and no control character passes: plain names only there.
        const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
        if (!std::all_of(entry.name.begin(), entry.name.end(), plain)) {
            continue;
        }
#endif
        const ToolRun run = RunTool({"info", folder + entry.name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "velmora-tiles: cannot read " + folder + entry.shown + ": no such file\n")
            << entry.shown;
    }
}

TEST(CommandLine, HelpAndVersionGoToStdout) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(UsageText(), 0), 0u) << help.out;
    EXPECT_NE(help.out.find(std::string("\nvelmora-tiles ") + VELMORA_VERSION + ", "),
              std::string::npos)
        << help.out;
    EXPECT_EQ(help.err, "");

    // --help wins wherever it stands, even after a command.
    const ToolRun commandHelp = RunTool({"render", "--help"});
    EXPECT_EQ(commandHelp.exitCode, 0);
    EXPECT_EQ(commandHelp.out, help.out);

    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("velmora-tiles ") + VELMORA_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, UsageErrorsExitTwoWithTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"unpack", "a_tile.bin"}, "unknown command 'unpack'"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"--version", "extra"}, "unexpected argument 'extra'"},
        {{"info"}, "info: missing SET_tile.bin"},
        {{"info", "a_tile.bin", "b_tile.bin"}, "info: unexpected argument 'b_tile.bin'"},
        {{"info", "a_tile.bin", "--force"}, "info: unknown option --force"},
        {{"info", "a_tile.bin", "--json=yes"}, "info: option --json takes no value"},
        {{"verify", "-x", "a_tile.bin"}, "verify: unknown option -x"},
        {{"extract", "a_tile.bin"}, "extract: missing DIR"},
        {{"extract", "a_tile.bin", "out", "--name"}, "extract: option --name needs a value"},
        {{"pack", "out_tile.bin"}, "pack: missing INPUT..."},
        {{"pack"}, "pack: missing OUT_tile.bin"},
        {{"render", "a_tile.bin"}, "render: missing OUT.png"},
        {{"render", "a_tile.bin", "a.png", "--width"}, "render: option --width needs a value"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "velmora-tiles: " + c.message + "\n" + UsageText());
    }
}

#ifndef _WIN32
// Runs the program with a terminal as its stdout and stderr; what the
// terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VELMORA_TILES_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string received;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) { // EIO once the child is gone
        received.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return received;
}

// The bar shows only on a terminal, and not with --quiet; through a file or
// a pipe (every other test here) stderr stays empty on success.
TEST(CommandLine, ProgressBarOnlyOnATerminal) {
    using namespace tileset_test;
    TempDir folder;
    auto registry = std::make_unique<TileRegistry>();
    const std::string tileFile = folder / "Earth_9_0005.dds";
    WriteBytes(tileFile,
               texture_test::MakeTileImage({}, texture_test::MakeBlock(0xF800, 0x001F, {})));
    Fill(*registry, 5, tileFile, true, false);
    ASSERT_TRUE(SaveTileSet(*registry, folder / "Earth_tile."));
    const std::string set = folder / "Earth_tile.bin";

    EXPECT_NE(RunOnTerminal({"verify", set}).find("verify [###"), std::string::npos);
    EXPECT_EQ(RunOnTerminal({"verify", set, "--quiet"}).find('['), std::string::npos);
    const ToolRun piped = RunTool({"verify", set});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}
#endif

} // namespace
