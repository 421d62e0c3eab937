/*
 * Gathers text in an open_memstream buffer, copied to the log on request and freed by the
 * destructor.
 */
#include "model/RecordBuffer.h"

#include <cstdlib>

namespace korvel {

RecordBuffer::RecordBuffer(FILE* log) : log_(log)
{
    if (log_)
        stream_ = open_memstream(&data_, &size_);
}

RecordBuffer::~RecordBuffer()
{
    if (stream_)
        std::fclose(stream_);
    std::free(data_);
}

void RecordBuffer::AppendToLog()
{
    if (!stream_)
        return;
    // open_memstream brings data_ and size_ up to date only on a flush or close.
    std::fflush(stream_);
    std::fwrite(data_, 1, size_, log_);
    std::fclose(stream_);
    stream_ = nullptr;
}

}  // namespace korvel
