// Files the system writes. Every open goes through one seam, so that tests can make an
// open fail however privileged the process is.
#pragma once

#include <cstdio>
#include <string>

namespace korvel {

// Opens a file like std::fopen; tests may replace it. Never null after start-up.
extern FILE* (*OpenFileHook)(const char* path, const char* mode);

// A text file written under a temporary name beside its final one and renamed into
// place only when complete: a failure never leaves a half-written file under the final
// name, and an existing file of that name stays as it was until the rename.
class ReplacingFile {
public:
    // `mode` is "wt" for text, "wb" for binary.
    explicit ReplacingFile(std::string path, const char* mode = "wt");
    ~ReplacingFile();  // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream to write to; null when the file could not be opened (see Error()).
    FILE* Stream() const { return stream_; }
    // Flushes, checks every write, closes and renames into place. False on any failure,
    // with the reason in Error(); the final name is then untouched.
    bool Commit();
    // What went wrong, naming the file, or empty.
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::string temporaryPath_;
    FILE* stream_ = nullptr;
    bool committed_ = false;
    std::string error_;
};

}  // namespace korvel
