/*
 * Points the stream's descriptor at a temporary file until finish puts the saved one back.
 */
#include "support/capture.h"

#include <unistd.h>

CaptureStream::CaptureStream(FILE *stream) : stream_(stream) {
    std::fflush(stream_);
    file_ = std::tmpfile();
    saved_fd_ = dup(fileno(stream_));
    dup2(fileno(file_), fileno(stream_));
}

CaptureStream::~CaptureStream() { finish(); }

std::string CaptureStream::finish() {
    if (saved_fd_ < 0) return {};
    // Flushed before the descriptor is switched back, or text still buffered would miss the
    // capture; a second finish returns an empty string.
    std::fflush(stream_);
    dup2(saved_fd_, fileno(stream_));
    close(saved_fd_);
    saved_fd_ = -1;
    std::string out;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
        out.append(buf, n);
    std::fclose(file_);
    return out;
}
