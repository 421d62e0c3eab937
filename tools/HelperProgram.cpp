/*
 * Forks, executes and waits for one helper, reporting a failed fork or wait as text and other
 * endings as a status or signal.
 */
#include "tools/HelperProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel {

HelperOutcome RunHelper(std::vector<std::string> argv)
{
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // What the trainer has printed goes out before the child's output can join it.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return {.failure = "cannot start " + argv[0] + ": " + std::strerror(errno)};
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(pointers[0], pointers.data());
        // Reached only when execv fails, which the parent sees as status 127, not as `failure`.
        // _exit leaves the parent's exit handlers and stdio buffers alone.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return {.failure = "cannot wait for " + argv[0] + ": " + std::strerror(errno)};
    HelperOutcome outcome;
    outcome.exited = WIFEXITED(status);
    if (outcome.exited)
        outcome.status = WEXITSTATUS(status);
    else
        outcome.signal = WTERMSIG(status);
    return outcome;
}

// Check `failure` first: with it set, this would say "signal 0".
std::string HowItEnded(const HelperOutcome& outcome)
{
    return outcome.exited ? "status " + std::to_string(outcome.status) : "signal " + std::to_string(outcome.signal);
}

}  // namespace korvel
