// A record of the run log assembled in memory and appended to the log only when it is
// whole, so that an abandoned record leaves no partial lines behind.
#pragma once

#include <cstddef>
#include <cstdio>

namespace korvel {

class RecordBuffer {
public:
    // Collects text for `log`; with a null log there is nothing to collect.
    explicit RecordBuffer(FILE* log);
    ~RecordBuffer();  // drops whatever was not appended
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Where to write the record: null when the log is null. Should memory run out, this
    // is the log itself.
    FILE* Stream() const { return stream_ ? stream_ : log_; }
    // Writes the collected text to the log.
    void AppendToLog();

private:
    FILE* log_;
    FILE* stream_ = nullptr;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace korvel
