// The serial half of the Java binding: text commands to the camera on unit 0 of the default
// board and one-line replies. One connection serves every CLSerial object; it opens on the first
// command and stays open until closeConnection, so a camera application pays the open once.
//
// The plain C entry points are exported too, for programs that want the same exchange without
// Java.

#include <jni.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "jni_names.h"
#include "libdax.h"

namespace {

DaxDev *device = nullptr;

constexpr int kReplyBuffer = 80;     // the reply Java gets: at most 79 characters
constexpr int kCodeBuffer = 30;      // the decimal text of an error code
constexpr int kReplyTimedOut = -100; // the camera did not finish its reply in time
constexpr std::chrono::microseconds kReplyLimit{5000000};
constexpr std::chrono::microseconds kPollPause{1};

void throw_code(JNIEnv *env, int code) {
    char text[kCodeBuffer];
    std::snprintf(text, sizeof text, "%d", code);
    jclass cls = env->FindClass(DAX_JAVA_CLASS("QORException"));
    if (cls) env->ThrowNew(cls, text);
}

// The command's UTF-8 characters for as long as the object lives; null for a null string.
class Chars {
  public:
    Chars(JNIEnv *env, jstring s) : env_(env), s_(s) {
        if (s) chars_ = env->GetStringUTFChars(s, nullptr);
    }
    ~Chars() {
        if (chars_) env_->ReleaseStringUTFChars(s_, chars_);
    }
    Chars(const Chars &) = delete;
    Chars &operator=(const Chars &) = delete;
    const char *get() const { return chars_; }
    // The string was given but the JVM could not copy it (an exception is pending).
    bool failed() const { return s_ && !chars_; }

  private:
    JNIEnv *env_;
    jstring s_;
    const char *chars_ = nullptr;
};

} // namespace

extern "C" {

JNIEXPORT void opendevice() {
    if (device) return;
    device = dax_open(nullptr, 0);
    if (!device) return;
    // The commands go out exactly as the caller wrote them, with the CR writeCommand adds: no
    // prefix or terminator of the channel's camera file.
    dax_reset_serial(device);
    int rc = dax_set_baud(device, 115200);
    if (rc != 0) std::printf("rc %d from dax_set_baud\n", rc);
    dax_set_serial_delimiters(device, "", "");
}

JNIEXPORT void closedevice() {
    if (device) dax_close(device);
    device = nullptr;
}

JNIEXPORT int writeCommand(const char *cmd) {
    if (!cmd) return -1;
    std::string line = std::string(cmd) + '\r';
    opendevice();
    return dax_serial_binary_command(device, line.data(), static_cast<int>(line.size()));
}

// The reply is collected byte by byte up to its CR, so whatever the camera sends after it, or
// past what fits, stays in the driver's buffer for the next read.
JNIEXPORT int sendCommand(const char *cmd, char *reply, int maxc) {
    if (cmd) {
        int rc = writeCommand(cmd);
        if (rc != 0) return rc;
    }
    // Nothing was ever sent on a connection that is not open: no reply can come.
    if (!device || !reply || maxc <= 0) return -1;
    auto t0 = std::chrono::steady_clock::now();
    int stored = 0;
    while (stored < maxc - 1) {
        char c = 0;
        if (dax_serial_read_nullterm(device, &c, 1, 0) == 1) {
            if (c == '\r') break;
            reply[stored++] = c;
        } else if (std::chrono::steady_clock::now() - t0 > kReplyLimit) {
            return kReplyTimedOut;
        } else {
            std::this_thread::sleep_for(kPollPause);
        }
    }
    reply[stored] = '\0';
    return 0;
}

JNIEXPORT jstring JNICALL DAX_JNI(CLSerial_sendCommand)(JNIEnv *env, jobject, jstring cmd) {
    char reply[kReplyBuffer];
    int rc = 0;
    {
        Chars chars(env, cmd);
        if (chars.failed()) return nullptr;
        rc = sendCommand(chars.get(), reply, kReplyBuffer);
    }
    if (rc != 0) {
        throw_code(env, rc);
        return nullptr;
    }
    return env->NewStringUTF(reply);
}

JNIEXPORT void JNICALL DAX_JNI(CLSerial_writeCommand)(JNIEnv *env, jobject, jstring cmd) {
    Chars chars(env, cmd);
    if (!chars.get()) return;
    int rc = writeCommand(chars.get());
    if (rc != 0) throw_code(env, rc);
}

JNIEXPORT void JNICALL DAX_JNI(CLSerial_closeConnection)(JNIEnv *, jobject) { closedevice(); }

} // extern "C"
