// Captures what a piece of code writes to standard output or standard error, descriptor and
// stdio buffer alike.
#pragma once

#include <cstdio>
#include <string>

class CaptureStream {
  public:
    explicit CaptureStream(FILE *stream);
    ~CaptureStream();
    CaptureStream(const CaptureStream &) = delete;
    CaptureStream &operator=(const CaptureStream &) = delete;

    // Everything written since construction; stops the capture.
    std::string finish();

  private:
    FILE *stream_;
    int saved_fd_ = -1;
    FILE *file_ = nullptr;
};
