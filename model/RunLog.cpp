#include "model/RunLog.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/file.h>
#include <unistd.h>

#include "model/OutputFile.h"

namespace korvel {

namespace {
struct RunLogFile {
    FILE* stream;    // the run log's own stream, handed out by OpenRunLog
    FILE* file;      // the stream the seam opened: it owns the descriptor and the lock
    int descriptor;
    off_t written;   // bytes of the calls that succeeded
    int failure;     // errno of the first failed write; 0 while none has failed
};

// The open run logs, to answer RunLogFailure. Used from the window's or the trainer's
// one thread only.
std::map<FILE*, RunLogFile*>& OpenLogs()
{
    static std::map<FILE*, RunLogFile*> logs;
    return logs;
}

ssize_t WriteWhole(void* cookie, const char* data, size_t size)
{
    RunLogFile& log = *static_cast<RunLogFile*>(cookie);
    if (log.failure != 0) {
        errno = log.failure;
        return 0;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(log.descriptor, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            log.failure = n < 0 ? errno : EIO;
            // Take back the part of this call that got out.
            [[maybe_unused]] const int cut = ftruncate(log.descriptor, log.written);
            errno = log.failure;
            return 0;  // a stream's write function reports an error as 0
        }
        done += static_cast<size_t>(n);
    }
    log.written += static_cast<off_t>(size);
    return static_cast<ssize_t>(size);
}

int CloseLog(void* cookie)
{
    RunLogFile* log = static_cast<RunLogFile*>(cookie);
    OpenLogs().erase(log->stream);
    const int result = std::fclose(log->file);
    delete log;
    return result;
}
}  // namespace

FILE* OpenRunLog(const std::string& path, std::string& error)
{
    // "a" creates the file but leaves its content until the lock is ours.
    FILE* file = OpenFileHook(path.c_str(), "a");
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    const int descriptor = fileno(file);
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another korvel run in this directory is writing it" : std::strerror(errno);
        std::fclose(file);
        return nullptr;
    }
    if (ftruncate(descriptor, 0) != 0) {
        error = std::strerror(errno);
        std::fclose(file);
        return nullptr;
    }
    auto* log = new RunLogFile{nullptr, file, descriptor, 0, 0};
    FILE* stream = fopencookie(log, "w", cookie_io_functions_t{nullptr, WriteWhole, nullptr, CloseLog});
    if (!stream) {
        error = std::strerror(errno);
        std::fclose(file);
        delete log;
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    log->stream = stream;
    OpenLogs()[stream] = log;
    return stream;
}

std::string RunLogFailure(FILE* log)
{
    const auto found = OpenLogs().find(log);
    if (found == OpenLogs().end() || found->second->failure == 0)
        return "";
    return std::strerror(found->second->failure);
}

bool RunLog::Open(const std::string& path, std::string& error)
{
    Close();
    stream_ = OpenRunLog(path, error);
    return stream_ != nullptr;
}

std::string RunLog::Close()
{
    if (!stream_)
        return "";
    std::string failure = Failure();
    const bool closeFailed = std::fclose(stream_) != 0;
    const int closeError = errno;
    stream_ = nullptr;
    if (failure.empty() && closeFailed)
        failure = std::strerror(closeError);
    return failure;
}

}  // namespace korvel
