/*
 * Runs the built tile program as a child process and collects its output. RunTool picks two
 * temporary file names, Spawn starts the program with stdout and stderr sent to them and waits for
 * its end, and the files are then read back and removed. Spawn exists once per platform with the
 * same signature, over CreateProcessA or posix_spawn, so RunTool needs no branch of its own. A
 * failed start comes back through the why string, which then takes the place of the error text.
 * StartTool shares StartChild with Spawn but does not wait, so its caller owns the running child.
 */
#include "cli/cli_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string ReadWholeFile(const std::filesystem::path& path) {
    // Binary mode keeps every CR for OutputText to judge. A file that cannot be opened reads as an
    // empty string, not as an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Text that the program wrote: a Windows console program ends its lines in
// CR LF, as Windows tools do; the tests compare lines.
std::string OutputText(const std::filesystem::path& path) {
    std::string text = ReadWholeFile(path);
#ifdef _WIN32
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows it: "a\r\nb\rc" becomes "a\nb\rc". The bounds test
        // keeps a CR that is the last character.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    text.swap(lines);
#endif
    return text;
}

std::filesystem::path OutputName(const char* stream) {
    // The random number keeps runs that go on at the same time apart; stream separates the two
    // files of one run.
    static std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("velmora-cli-test-" + std::to_string(random()) + "-" + stream + ".txt");
}

#ifdef _WIN32
// The command line that the C runtime splits back into exactly these arguments.
std::string QuoteArgument(const std::string& arg) {
    // An empty argument must be quoted, or it would vanish from the command line. Backslashes
    // alone need no quotes, since they are literal unless a quote follows.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        return arg;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // they stay as they are.
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes end up before the closing quote, so they are doubled to keep them from
    // escaping it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE InheritableOutput(const std::filesystem::path& path) {
    // TRUE makes the handle inheritable; without it the child could not use the handle, even
    // though CreateProcessA is told to pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The build knows the program by its Unix path; Wine sees that file as Z:.
std::string ProgramPath() {
    const std::string built = VELMORA_TILES_EXE;
    // "/build/x.exe" becomes "Z:\build\x.exe"; a path without a leading slash only has its slashes
    // turned.
    std::string path = built.starts_with("/") ? "Z:" : "";
    for (const char c : built) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

// One attempt at running the program; -1 and why when it could not start.
int SpawnOnce(const std::string& program, std::string commandLine, const std::filesystem::path& out,
              const std::filesystem::path& err, std::string& why) {
    const HANDLE outHandle = InheritableOutput(out);
    const HANDLE errHandle = InheritableOutput(err);
    if (outHandle == INVALID_HANDLE_VALUE || errHandle == INVALID_HANDLE_VALUE) {
        why = "cannot create the output files: error " + std::to_string(GetLastError());
        if (outHandle != INVALID_HANDLE_VALUE) {
            CloseHandle(outHandle);
        }
        if (errHandle != INVALID_HANDLE_VALUE) {
            CloseHandle(errHandle);
        }
        return -1;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outHandle;
    startup.hStdError = errHandle;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable buffer, so commandLine is a copy and each attempt starts
    // from the same text.
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // Kept before the handles are closed, since CloseHandle may change the last error.
    const DWORD startError = GetLastError();
    CloseHandle(outHandle);
    CloseHandle(errHandle);
    if (!started) {
        why = "cannot start " + program + ": error " + std::to_string(startError);
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL ended = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!ended) {
        why = "no exit code: error " + std::to_string(GetLastError());
        return -1;
    }
    // An exit code above 0x7FFFFFFF, as a crash gives, comes out negative.
    return static_cast<int>(code);
}

// Wine now and then fails to start a process while its server is busy with
// the last one: a start that fails is tried again, and a lasting failure is
// told in the run's error text.
int Spawn(const std::vector<std::string>& args, const std::filesystem::path& out,
          const std::filesystem::path& err, std::string& why) {
    const std::string program = ProgramPath();
    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : args) {
        commandLine += ' ';
        commandLine += QuoteArgument(arg);
    }
    for (int attempt = 0;; ++attempt) {
        // Text left from a failed attempt would make a later success look like a failure.
        why.clear();
        const int code = SpawnOnce(program, commandLine, out, err, why);
        // Success is told by the empty why, not by the code, which could be the program's own.
        // Attempts 0, 1 and 2 make at most three starts with two pauses between them.
        if (why.empty() || attempt == 2) {
            return code;
        }
        Sleep(200);
    }
}
#else
// Starts the program with no input, stdout to out and stderr to err; its
// process id, or -1.
pid_t StartChild(const std::vector<std::string>& args, const char* out, const char* err) {
    // Owns the strings that argv points into. It must be complete before the pointers are taken,
    // as growing it could move them, and must live until posix_spawn returns.
    std::vector<std::string> all = {VELMORA_TILES_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // posix_spawn returns an error number instead of setting errno, so anything but 0 means that
    // there is no child.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

int Spawn(const std::vector<std::string>& args, const std::filesystem::path& out,
          const std::filesystem::path& err, std::string& why) {
    const pid_t child = StartChild(args, out.c_str(), err.c_str());
    if (child < 0) {
        why = "cannot start " VELMORA_TILES_EXE;
        return -1;
    }
    int status = 0;
    // A child ended by a signal also gives -1, but why stays empty, so RunTool still returns what
    // the child wrote to stderr.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
#endif

} // namespace

ToolRun RunTool(const std::vector<std::string>& args) {
    const std::filesystem::path out = OutputName("out");
    const std::filesystem::path err = OutputName("err");
    ToolRun run;
    std::string why;
    run.exitCode = Spawn(args, out, err, why);
    run.out = OutputText(out);
    run.err = why.empty() ? OutputText(err) : "(the test could not run the program: " + why + ")";
    // The files may not exist after a failed start; the error_code overload keeps remove from
    // throwing.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::filesystem::remove(err, ignored);
    return run;
}

#ifndef _WIN32
int StartTool(const std::vector<std::string>& args, const std::string& err) {
    // stdout is discarded. The caller has to wait for the child and remove the err file.
    return static_cast<int>(StartChild(args, "/dev/null", err.c_str()));
}

bool WaitUntilExists(const std::string& path) {
    // 6000 sleeps of 10 ms make up the minute. A lookup that fails counts as not there yet.
    for (int wait = 0; wait < 6000; ++wait) {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) {
            return true;
        }
        usleep(10000);
    }
    return false;
}
#endif

std::string UsageText() {
    return "Usage:\n"
           "velmora-tiles info    SET_tile.bin [--json]\n"
           "velmora-tiles verify  SET_tile.bin [--seams] [--json]\n"
           "velmora-tiles extract SET_tile.bin DIR [--name NAME] [--force]\n"
           "velmora-tiles pack    OUT_tile.bin INPUT... [--force]\n"
           "velmora-tiles render  SET_tile.bin OUT.png [--width W] [--grid] "
           "[--background transparent|white|earth|FILE.bmp] [--force]\n"
           "velmora-tiles make    PICTURE OUT_tile.bin [--bounds W,S,E,N] [--tiles LIST] "
           "[--force]\n"
           "velmora-tiles repair  SET_tile.bin OUT_tile.bin [--force]\n"
           "velmora-tiles blend   SET_tile.bin OUT_tile.bin [--tiles LIST] [--force]\n"
           "velmora-tiles --help | --version\n";
}
