// The program as a whole: usage, help, version and the usage errors that
// every command shares (exit code 2, the message, then the usage on stderr).
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLine, HelpAndVersionGoToStdout) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind(UsageText(), 0), 0u) << help.out;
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

} // namespace
