/* The smallest libdax program: open a unit and channel by device string, say what was found,
 * close it. Build it against an installed libdax with
 *
 *     cc open_board.c $(pkg-config --cflags --libs libdax)
 *
 * or with CMake (find_package(libdax) and libdax::dax), as CMakeLists.txt beside it does.
 * Run it on the virtual board with QORSIM=1 ./open_board dax0_1 */
#include <stdio.h>

#include "qorinc.h"

int main(int argc, char **argv) {
    const char *device = argc > 1 ? argv[1] : "dax0";
    char name[256];
    int channel = 0;
    int unit = qor_parse_unit_channel(device, name, "dax", &channel);
    QorDev *dev = unit >= 0 ? qor_open_channel(name, unit, channel) : NULL;
    if (!dev) {
        fprintf(stderr, "cannot open %s\n", device);
        return 1;
    }
    printf("%s: device id %u, %u DMA channels, %s\n", device, dev->devid, dev->DMA_channels,
           dev->qor_devname);
    qor_close(dev);
    return 0;
}
