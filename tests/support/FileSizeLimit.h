// A full disk, made real whatever the user the tests run as (root included): for the
// lifetime of a FileSizeLimit no file of the process can grow beyond a given size, and
// a write past it fails with EFBIG, after writing what still fits.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes)
    {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        previous_ = limit.rlim_cur;
        // The signal a write past the limit raises would end the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = previous_;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlim_t previous_;
    void (*previousHandler_)(int);
};
