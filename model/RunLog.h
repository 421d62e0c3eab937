// The run log "log" of one run: held by this process alone while it is open, and
// written record by record, so that it always ends on a whole record.
#pragma once

#include <cstdio>
#include <string>

namespace korvel {

// Opens the run log at `path` for writing, through OpenFileHook. The file is opened
// without truncating it, locked for this open alone (an advisory flock, so a second
// run in the same directory cannot take it) and only then emptied. The stream is
// unbuffered and each output call (one fprintf or fwrite) reaches the file whole or
// not at all: a write that fails partway is taken back, and it and every later write
// fail, so the file ends on the last call that succeeded. fclose releases the lock.
// Returns null, with the reason in `error` (the caller names the file), when the file
// cannot be opened or another open holds the lock; nothing is truncated then.
FILE* OpenRunLog(const std::string& path, std::string& error);

// Why writing to run log `log` failed (for example "No space left on device"); empty
// while every write has succeeded, or for a stream that OpenRunLog did not return.
std::string RunLogFailure(FILE* log);

// An open run log, closed when this object ends. The stream it hands out is the one
// OpenRunLog returned; it stays valid until Close() or destruction.
class RunLog {
public:
    RunLog() = default;
    ~RunLog() { Close(); }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Closes any open log, then opens `path` with OpenRunLog. False, with the reason in
    // `error`, when it cannot be opened; the log is then closed.
    bool Open(const std::string& path, std::string& error);
    // The log's stream; null while closed.
    FILE* Stream() const { return stream_; }
    // Why writing it failed; empty while every write has succeeded or while closed.
    std::string Failure() const { return RunLogFailure(stream_); }
    // Closes the log, if open. Returns why writing or closing it failed, or an empty string.
    std::string Close();

private:
    FILE* stream_ = nullptr;
};

}  // namespace korvel
