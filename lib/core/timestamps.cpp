// Completion times of buffers as the driver stamps them, the reference time, and their text.

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "core/driver_command.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

// One buffer serves every call to qor_timestring, so a returned text lasts only until the next
// call; copy it to keep it.
char time_text[100];

} // namespace

extern "C" {

// Returns the buffer number the time belongs to, as the driver answers it; the dummy device takes
// the host clock and echoes bufnum. time may be null, otherwise it needs room for two words:
// seconds, then microseconds.
uint32_t qor_get_timestamp(QorDev *dev, uint32_t *time, uint32_t bufnum) {
    if (!dev) return 0;
    if (qor::is_dummy(dev)) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        if (time) {
            time[0] = static_cast<uint32_t>(tv.tv_sec);
            time[1] = static_cast<uint32_t>(tv.tv_usec);
        }
        return bufnum;
    }
    // The same block goes in with the number and comes back with the stamp.
    TimestampParam p{bufnum, 0, 0};
    qor::send_command(dev, {.code = QOR_CMD_GET_TIMESTAMP,
                            .in = &p,
                            .in_size = sizeof p,
                            .out = &p,
                            .out_size = sizeof p});
    qor_msg(QOR_MSG_LIB_DEBUG, "%x %x %x %x ", bufnum, p.number, p.seconds, p.microseconds);
    if (time) {
        time[0] = p.seconds;
        time[1] = p.microseconds;
    }
    return p.number;
}

// Only the second word is returned; a caller that needs both must pass time.
uint32_t qor_get_reftime(QorDev *dev, uint32_t *time) {
    if (!dev) return 0;
    WordPair t{0, 0};
    qor::send_command(dev, {.code = QOR_CMD_GET_REFTIME, .out = &t, .out_size = sizeof t});
    qor_msg(QOR_MSG_LIB_DEBUG, "%x %x ", t.first, t.second);
    if (time) {
        time[0] = t.first;
        time[1] = t.second;
    }
    return t.second;
}

int qor_ref_tmstamp(QorDev *dev, int value) {
    return dev ? qor::set_u32(dev, QOR_CMD_REF_TIMESTAMP, static_cast<uint32_t>(value)) : -1;
}

void qor_set_timetype(QorDev *dev, int type) {
    if (dev) qor::set_u32(dev, QOR_CMD_SET_TIMETYPE, static_cast<uint32_t>(type));
}

// Gives local time of day without the date. Microseconds are padded to six digits, so 5 prints as
// .000005 and not as .5.
const char *qor_timestring(const uint32_t *time) {
    if (!time) return "";
    time_t seconds = static_cast<time_t>(time[0]);
    tm local{};
    localtime_r(&seconds, &local);
    std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d.%06d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(time[1]));
    return time_text;
}

} // extern "C"
