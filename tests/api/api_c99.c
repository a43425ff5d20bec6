/* A C99 program that uses libdax through its public headers and shared library only: it opens
 * the virtual board's first frame grabber, checks what the open found and closes it. */
#include <stdio.h>
#include <string.h>

#include "qorinc.h"

static int check(int ok, const char *what) {
    if (!ok) fprintf(stderr, "api_c99: %s\n", what);
    return ok ? 0 : 1;
}

int main(void) {
    int failures = 0;
    char name[256];
    int channel = 0;
    int unit = qor_parse_unit_channel("dax0_2", name, NULL, &channel);
    QorDev *dev = qor_open_channel(name, unit, channel);
    DaxDev *cam = dev;

    failures += check(dev != NULL, "open dax0_2");
    if (dev) {
        failures += check(cam->devid == 52, "device id");
        failures += check(dev->devtype == QOR_FAMILY_DAX, "family");
        failures += check(dev->DMA_channels == 3, "DMA channels");
        failures += check(strcmp(dev->qor_devname, "/dev/dax0_2") == 0, "device path");
        failures += check(qor_device_id(dev) == 52u, "qor_device_id");
        failures += check(qor_close(dev) == 0, "close");
    }
    failures += check(qor_device_id(NULL) == 0xffffffffu, "null handle");
    failures += check(qor_msg_default_level() == QOR_MSG_DEFAULT_LEVEL, "default level");
    printf("%d passed, %d failed\n", 8 - failures, failures);
    return failures ? 1 : 0;
}
