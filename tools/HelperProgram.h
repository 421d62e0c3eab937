// A helper program of the trainer (the report script's Python, ffmpeg) run by fork and
// exec: a fixed program path and an argument array, never a shell, with the helper's
// stdout joined to stderr so that the trainer's stdout keeps its lines.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// How a helper ended: `failure` says why it could not be started or waited for (and is
// then the only field set); otherwise its exit status, or the signal that ended it.
struct HelperOutcome {
    std::string failure;
    bool exited = false;
    int status = 0;  // the exit status, where it exited
    int signal = 0;  // the signal that ended it, where it did not
};

// Runs `argv` (argv[0] the program's absolute path) to its end.
HelperOutcome RunHelper(std::vector<std::string> argv);

// "status N" or "signal N", for a message.
std::string HowItEnded(const HelperOutcome& outcome);

}  // namespace korvel
