// Programs run from the tests: fork and exec, never a shell, so no argument is ever
// quoted, split or expanded.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// What to run and where its output goes.
struct Program {
    std::vector<std::string> argv{};     // argv[0] is the program: a path, or a name looked up on PATH
    std::filesystem::path dir{};         // working directory; empty: the caller's
    std::vector<std::string> env{};      // "NAME=value" entries that add to or replace the caller's
    std::filesystem::path stdoutFile{};  // where stdout goes (relative to the caller's directory); empty: captured
    std::filesystem::path stderrFile{};  // the same for stderr
};

// How a program ended and what it printed.
struct ProgramResult {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it; 0 when it exited
    std::string out;  // stdout, unless it went to a file
    std::string err;  // stderr, unless it went to a file
};

// Runs `program` to its end. A program that cannot be started (no such file, no such
// directory) ends with status 127 and says why on its stderr.
ProgramResult RunProgram(const Program& program);

// A program started in the background, for tests that act while it runs. Its stdout can be
// read line by line as it is written (unless it goes to a file). Ended with SIGKILL and
// reaped if the object goes while the program still runs.
class RunningProgram {
public:
    explicit RunningProgram(const Program& program);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads stdout up to and including the next line that starts with `prefix`; returns
    // that line without its "\n", or an empty string if stdout ended first. Every line
    // read is kept for Wait's result.
    std::string ReadLineStartingWith(const std::string& prefix);
    // Sends `signal` to the program; false if it has already been reaped.
    bool Signal(int signal);
    // Waits for the program to end and for its stdout to close (a process that it started
    // and left running keeps it open); the result holds all of its stdout, lines read
    // before included.
    ProgramResult Wait();

private:
    pid_t pid_ = -1;
    int stdoutPipe_ = -1;    // read end; -1 when stdout goes to a file
    int stderrCapture_ = -1;  // memory file; -1 when stderr goes to a file
    std::string out_;        // stdout read so far
    std::size_t lineStart_ = 0;  // where in out_ the first line not yet handed out begins
};
