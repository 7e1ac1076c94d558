// Fixtures for the command-line tests: runs the real velmora-tiles program
// (the .exe under Wine in the Windows build) with arguments, its stdout and
// stderr going to files, and hands back what it printed and its exit code.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1; // -1: the program could not be started or did not end normally
    std::string out;
    std::string err;
};

// Runs velmora-tiles with args (no shell: arguments arrive as given). Lines
// end in "\n" in out and err on every system.
ToolRun RunTool(const std::vector<std::string>& args);

// The usage block that usage errors print after their message.
std::string UsageText();

#ifndef _WIN32
// Starts velmora-tiles with args, stderr to the file err, and returns at
// once: the child's process id, or -1. For tests that signal it.
int StartTool(const std::vector<std::string>& args, const std::string& err);

// Waits until something exists at path, up to a minute; false if it never did.
bool WaitUntilExists(const std::string& path);
#endif
