/*
 * Writes a file under a temporary name that carries the process id and moves it into place on
 * Commit. Until Commit succeeds the destructor discards the temporary file, so leaving the scope
 * early abandons the output.
 */
#include "model/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvel {

FILE* (*OpenFileHook)(const char* path, const char* mode) = std::fopen;

// path_ is declared before temporaryPath_, so the temporary name is built from the filled member,
// not from the moved-from argument.
ReplacingFile::ReplacingFile(std::string path, const char* mode)
    : path_(std::move(path)), temporaryPath_(path_ + "." + std::to_string(getpid()) + ".part")
{
    stream_ = OpenFileHook(temporaryPath_.c_str(), mode);
    if (!stream_)
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

ReplacingFile::~ReplacingFile()
{
    if (committed_)
        return;
    if (stream_)
        std::fclose(stream_);
    std::remove(temporaryPath_.c_str());
}

bool ReplacingFile::Commit()
{
    if (!stream_)
        return false;
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // fclose may overwrite errno, so the reason of a failed flush is kept first.
    const int writeErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        error_ = "cannot write " + path_ + ": " + std::strerror(written ? errno : writeErrno);
        std::remove(temporaryPath_.c_str());
        return false;
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        std::remove(temporaryPath_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace korvel
