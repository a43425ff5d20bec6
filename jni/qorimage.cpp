// The image half of the Java binding: a channel on unit 0 of the default board sized for the
// Java program, and each image handed over as rows of 16-bit values. The channel's camera file
// (stored on the board by whoever initialised it) must give 9- to 16-bit pixels.

#include <jni.h>

#include <string>

#include "jni_names.h"
#include "libdax.h"

namespace {

DaxDev *device = nullptr;
int w = 0, h = 0;

constexpr int NUM_RING_BUFFERS = 2;
constexpr int kBytesPerPixel = 2;

void throw_runtime(JNIEnv *env, const std::string &message) {
    jclass cls = env->FindClass("java/lang/RuntimeException");
    if (cls) env->ThrowNew(cls, message.c_str());
}

void close_device() {
    if (device) dax_close(device);
    device = nullptr;
}

// Why the next image cannot be handed to Java as it was set up, or empty when it can. Rows are
// read as w 16-bit values each, so a channel whose images are smaller (8-bit pixels, a camera
// file of another size) would be read past the end of its buffers.
std::string cannot_read() {
    if (!device) return "no image channel: call CLImage.setup first";
    long wanted = static_cast<long>(w) * h * kBytesPerPixel;
    long size = dax_get_imagesize(device);
    if (size < wanted)
        return "the channel's images are " + std::to_string(size) + " bytes, not the " +
               std::to_string(wanted) + " of " + std::to_string(w) + " x " + std::to_string(h) +
               " 16-bit pixels";
    return {};
}

// One row of the image as a new short[]; null with an exception pending when the JVM is out of
// memory.
jshortArray row_array(JNIEnv *env, const unsigned char *image, int row) {
    jshortArray a = env->NewShortArray(w);
    if (!a) return nullptr;
    const unsigned char *from = image + static_cast<long>(row) * w * kBytesPerPixel;
    env->SetShortArrayRegion(a, 0, w, reinterpret_cast<const jshort *>(from));
    return a;
}

} // namespace

extern "C" {

// A second setup without close would otherwise leave the first channel open, with its ring
// buffers, for the life of the JVM: it is closed first.
JNIEXPORT void JNICALL DAX_JNI(CLImage_setup)(JNIEnv *env, jclass, jint ww, jint hh) {
    close_device();
    w = ww;
    h = hh;
    device = dax_open(nullptr, 0);
    if (!device) return throw_runtime(env, "cannot open device");
    if (dax_setsize(device, w, h) != 0) return throw_runtime(env, "cannot setsize");
    if (dax_auto_set_roi(device) != 0) return throw_runtime(env, "cannot set roi");
    if (dax_multibuf(device, NUM_RING_BUFFERS) != 0) return throw_runtime(env, "cannot multibuf");
    // The driver keeps a picture timeout per open channel, and a fresh one has none: a wait
    // without one never ends when no image comes. The automatic timeout (from the camera's
    // exposure and pixel clock) bounds getImage instead.
    if (dax_get_timeout(device) == 0) dax_auto_set_timeout(device);
}

JNIEXPORT void JNICALL DAX_JNI(CLImage_start)(JNIEnv *, jclass, jint nimg) {
    if (device) dax_start_images(device, nimg);
}

JNIEXPORT void JNICALL DAX_JNI(CLImage_close)(JNIEnv *, jclass) { close_device(); }

// A wait that ends without a new image (the picture timeout passed: no camera, no trigger, no
// transfer started) throws rather than hand Java an empty or stale array.
JNIEXPORT jobjectArray JNICALL DAX_JNI(CLImage_getImage)(JNIEnv *env, jclass) {
    std::string problem = cannot_read();
    if (!problem.empty()) {
        throw_runtime(env, problem);
        return nullptr;
    }
    // A wait that times out may still return a buffer (the last one, stale): the driver's
    // timeout count tells.
    int timeouts = dax_timeouts(device);
    unsigned char *image = dax_wait_image(device);
    if (!image || dax_timeouts(device) != timeouts) {
        throw_runtime(env, "no image: the wait for the next image timed out");
        return nullptr;
    }
    jclass row_class = env->FindClass("[S");
    jobjectArray rows = row_class ? env->NewObjectArray(h, row_class, nullptr) : nullptr;
    for (int i = 0; rows && i < h; ++i) {
        jshortArray row = row_array(env, image, i);
        if (!row) return nullptr;
        env->SetObjectArrayElement(rows, i, row);
        env->DeleteLocalRef(row);
    }
    return rows;
}

} // extern "C"
