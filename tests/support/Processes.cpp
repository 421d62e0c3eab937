/*
 * Starts a child process with fork and execve and collects its output and exit status. The
 * constructor prepares arguments, environment and descriptors, then forks; stdout comes back
 * through a pipe and stderr through a memory file, unless they go to named files.
 * ReadLineStartingWith and Wait both append what they read to out_, so lines handed out early
 * still reach the result. A positive pid_ means a child not yet reaped: Wait sets it to -1, after
 * which Signal returns false, another Wait returns a default result and the destructor kills
 * nothing.
 */
#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {
// The program's path: argv[0] itself when it holds a '/', else its first match on PATH.
std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // For "/a:/b" (size 5) the first entry ends at 2, the next starts at 3; find then gives npos,
    // which min clips to 5, and start = 6 ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

// The caller's environment with `additions` put in, each replacing a variable of its name.
std::vector<std::string> Environment(const std::vector<std::string>& additions)
{
    // The name ends at the first '=', so "A=b=c" is named "A"; an entry without '=' counts whole.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& added : additions)
            replaced = replaced || nameOf(added) == nameOf(entry);
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), additions.begin(), additions.end());
    return env;
}

// The pointers lead into `strings`, which must outlive them unchanged; the null marks the end of
// the list for execve.
std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

int OpenOutputFile(const std::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    return fd;
}

// Goes on after a short write and gives up on an error, since the child that calls it has nowhere
// else to report.
void WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// The child wrote through a duplicate of this descriptor and shares its offset, which therefore
// stands after the output until lseek moves it.
std::string ReadFromStart(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Waits for `pid` to end; false if it cannot be waited for (already reaped).
bool Reap(pid_t pid, int& status)
{
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            return true;
        if (errno != EINTR)
            return false;
    }
}
}  // namespace

RunningProgram::RunningProgram(const Program& program)
{
    if (program.argv.empty())
        throw std::invalid_argument("RunningProgram: no program given");
    // Everything the child needs is made here: between fork and exec only calls that are
    // safe in a copy of a multithreaded process.
    const std::string path = ProgramPath(program.argv.front());
    std::vector<std::string> args = program.argv;
    std::vector<std::string> env = Environment(program.env);
    const std::vector<char*> argv = NullTerminated(args);
    const std::vector<char*> envp = NullTerminated(env);
    const std::string dir = program.dir.string();
    const std::string noDirectory = "cannot enter " + dir + ": no such directory, or not allowed\n";
    const std::string noProgram = "cannot start " + path + "\n";

    int out[2] = {-1, -1};
    if (program.stdoutFile.empty()) {
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    } else {
        out[1] = OpenOutputFile(program.stdoutFile);
    }
    // A memory file needs no reader, so the child cannot block on a full stderr while the parent
    // reads only stdout.
    const int err = program.stderrFile.empty() ? memfd_create("stderr", MFD_CLOEXEC) : OpenOutputFile(program.stderrFile);
    if (err < 0)
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));

    pid_ = fork();
    if (pid_ == 0) {
        // A signal mask survives exec: without this, signals blocked in the calling thread would
        // stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies made by dup2 lack the close-on-exec flag, so they alone stay open in the
        // program. They come before chdir so that its failure message lands in the program's
        // stderr.
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!dir.empty() && chdir(dir.c_str()) != 0) {
            WriteAll(STDERR_FILENO, noDirectory);
            _exit(127);
        }
        execve(path.c_str(), argv.data(), envp.data());
        WriteAll(STDERR_FILENO, noProgram);
        // Reached only when execve fails. _exit skips exit handlers and the flushing of stdio
        // buffers copied from the parent.
        _exit(127);
    }
    // Kept now because the close calls below may overwrite errno.
    const int forkError = errno;
    // While the parent held this write end, reading the pipe would never come to its end.
    close(out[1]);
    stdoutPipe_ = out[0];
    if (program.stderrFile.empty())
        stderrCapture_ = err;
    else
        close(err);
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(forkError));
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        Reap(pid_, status);
    }
    if (stdoutPipe_ >= 0)
        close(stdoutPipe_);
    if (stderrCapture_ >= 0)
        close(stderrCapture_);
}

std::string RunningProgram::ReadLineStartingWith(const std::string& prefix)
{
    if (stdoutPipe_ < 0)
        return "";
    for (;;) {
        // Complete lines already in out_ are used up before the next read, which may block. Lines
        // without the prefix are passed over for good, but stay in out_.
        for (std::size_t end; (end = out_.find('\n', lineStart_)) != std::string::npos;) {
            const std::string line = out_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        char buffer[4096];
        const ssize_t n = read(stdoutPipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A last line without "\n" is not returned here; Wait's result still holds it.
        if (n <= 0)
            return "";
        out_.append(buffer, static_cast<std::size_t>(n));
    }
}

// The check on pid_ matters: kill with -1 would signal every process it may reach.
bool RunningProgram::Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

ProgramResult RunningProgram::Wait()
{
    ProgramResult result;
    if (pid_ <= 0)
        return result;
    if (stdoutPipe_ >= 0) {
        // Reading to the end first: a program blocked on a full pipe would never end.
        char buffer[65536];
        for (ssize_t n; (n = read(stdoutPipe_, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            out_.append(buffer, static_cast<std::size_t>(n));
        }
        close(stdoutPipe_);
        stdoutPipe_ = -1;
    }
    int status = 0;
    const bool reaped = Reap(pid_, status);
    // Cleared even after a failed wait, so that the destructor cannot kill a process that has
    // since been given the same number.
    pid_ = -1;
    if (!reaped)
        result.err = "cannot wait for the program: " + std::string(std::strerror(errno)) + "\n";
    else if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = out_;
    if (stderrCapture_ >= 0) {
        // Appended, so a message about a failed wait stays in front.
        result.err += ReadFromStart(stderrCapture_);
        close(stderrCapture_);
        stderrCapture_ = -1;
    }
    return result;
}

ProgramResult RunProgram(const Program& program) { return RunningProgram(program).Wait(); }
