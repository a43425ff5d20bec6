// Image geometry of a camera channel on the virtual board: the byte counts that follow from
// the record, the data path a Camera Link interface is told for each depth, and the ring that
// a geometry change re-makes at the new size, with the board's data landing in it.

#include <gtest/gtest.h>

#include <string>

#include "libdax.h"
#include "sim/qorsim.h"
#include "support/camera_channel.h"
#include "support/dma_helpers.h"
#include "support/virtual_board.h"

namespace {

// Adds no state to the shared board fixture. The tests that open a channel use it, while the pitch
// test below is plain arithmetic and needs no board.
class ImageGeometryTest : public VirtualBoardTest {};

// A depth between the byte sizes takes whole bytes, so 9 and 12 bits cost two bytes a pixel, while
// depths 1, 2 and 4 are packed and code 80 counts as ten bits. A part byte at the end of a line is
// dropped: 1001 pixels at 1 bit give 125, and 1003 at code 80 give 10030 / 8 = 1253.
TEST(ImageGeometry, LinePitchFollowsTheDepthCode) {
    struct {
        int width, depth, pitch;
    } cases[] = {{1000, 12, 2000}, {1000, 1, 125},   {1000, 80, 1250}, {1000, 24, 3000},
                 {1000, 2, 250},   {1000, 4, 500},   {1000, 8, 1000},  {1000, 9, 2000},
                 {1000, 16, 2000}, {1000, 32, 4000}, {1001, 1, 125},   {1003, 80, 1253}};
    for (const auto &c : cases)
        EXPECT_EQ(dax_bytes_per_line(c.width, c.depth), c.pitch)
            << c.width << " pixels at depth " << c.depth;
}

// Separates what crosses the bus from what is laid beside it. With 1000 pixels, 12-bit packing
// moves 1000 * 3 / 2 = 1500 bytes and 10-bit packing 1000 * 5 / 4 = 1250, and the unpacked image
// of 2000 bytes is counted as extra. A header inside the DMA enlarges the transfer (1000 + 32),
// while one outside it goes to the extra bytes together with the slop (64 + 6 = 70).
TEST_F(ImageGeometryTest, TransferAndBufferSizesCountHeadersAndPackedCameraData) {
    struct {
        const char *what;
        int depth, extdepth, swinterlace, header_size, header_position, header_dma, slop;
        int dmasize, fulldma, extra, header_offset;
    } cases[] = {
        // 100 x 10 pixels throughout.
        {"deep image of shallow data", 16, 8, 0, 0, 0, 0, 0, 1000, 1000, 2000, 0},
        {"shallow image of deep data", 8, 16, 0, 0, 0, 0, 0, 1000, 1000, 0, 0},
        {"header at the end of the DMA", 8, 8, 0, 32, 4, 1, 0, 1032, 1032, 0, 1000},
        {"header at the start of the DMA", 8, 8, 0, 32, 2, 1, 0, 1032, 1032, 0, 0},
        {"header before, outside the DMA", 8, 8, 0, 64, 1, 0, 6, 1000, 1000, 70, -64},
        {"header after, outside the DMA", 16, 16, 0, 64, 5, 0, 0, 2000, 2000, 64, 2000},
        {"12-bit pixels two in three bytes", 16, 16, 59, 0, 0, 0, 0, 1500, 1500, 2000, 0},
        {"10-bit pixels four in five bytes", 16, 16, 89, 0, 0, 0, 0, 1250, 1250, 2000, 0},
        {"10-bit packed to 8 bits", 8, 8, 90, 0, 0, 0, 0, 1250, 1250, 1000, 0},
        {"deinterleaved beside the raw image", 8, 8, 37, 0, 0, 0, 0, 1000, 1000, 1000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch = open_camera(0);
        Dependent &dd = *ch->dd_p;
        dd.width = 100;
        dd.height = 10;
        dd.depth = c.depth;
        dd.extdepth = c.extdepth;
        dd.swinterlace = c.swinterlace;
        dd.header_size = c.header_size;
        dd.header_position = c.header_position;
        dd.header_dma = c.header_dma;
        dd.slop = c.slop;
        // Cleared so that a non-zero offset found in the record further down must have been stored
        // by the library calls in between.
        dd.header_offset = 0;
        EXPECT_EQ(dax_update_size(ch.get()), 0);
        EXPECT_EQ(dd.imagesize, 100 * 10 * ((c.depth + 7) / 8));
        EXPECT_EQ(dax_get_dmasize(ch.get()), c.dmasize);
        // Starts at a value no row expects, so that rows with no extra bytes still prove that a 0
        // was written.
        int extra = -1;
        EXPECT_EQ(dax_get_fulldma_size(ch.get(), &extra), c.fulldma);
        EXPECT_EQ(extra, c.extra);
        // The extra count is optional: a null pointer must give the same full size.
        EXPECT_EQ(dax_get_fulldma_size(ch.get(), nullptr), c.fulldma);
        EXPECT_EQ(dax_get_header_offset(ch.get()), c.header_offset);
        EXPECT_EQ(dd.header_offset, c.header_offset);
        // Positions 2 to 4 lie within the image data, 1 before it and 5 after it. This depends on
        // the position alone, not on header_dma or the header size.
        EXPECT_EQ(dax_get_header_within(ch.get()),
                  c.header_position >= 2 && c.header_position <= 4);
    }
}

// Blocks are 512 bytes and the size is rounded up, so 1025 bytes take three blocks, 1536, while an
// exact 1024 stays as it is and an empty image needs none. The size is asked for right after the
// fields change, without dax_update_size, so it has to follow the current width and height.
TEST_F(ImageGeometryTest, RawReadsRoundTheTransferUpToWholeBlocks) {
    struct {
        int width, height, rawio;
    } cases[] = {{1000, 1, 1024}, {1024, 1, 1024}, {1025, 1, 1536}, {512, 3, 1536}, {0, 0, 0}};
    Channel ch = open_camera(0);
    ch->dd_p->depth = ch->dd_p->extdepth = 8;
    for (const auto &c : cases) {
        ch->dd_p->width = c.width;
        ch->dd_p->height = c.height;
        EXPECT_EQ(dax_get_rawio_size(ch.get()), c.rawio) << c.width << " x " << c.height;
    }
}

// 64 x 4 pixels at 12 bits take two bytes each, 512 in all. The allocation adds slop and header to
// that, whereas the image size takes the slop off and counts the header only once header_dma is
// set.
TEST_F(ImageGeometryTest, AllocatedAndImageSizesCountSlopAndHeaders) {
    Channel ch = open_camera(0);
    Dependent &dd = *ch->dd_p;
    dd.width = 64;
    dd.height = 4;
    dd.depth = 12;
    dd.slop = 16;
    dd.header_size = 32;
    EXPECT_EQ(dax_get_allocated_size(ch.get()), 16 + 512 + 32);
    EXPECT_EQ(dd.imagesize, 512);
    EXPECT_EQ(dax_image_size(ch.get()), 512 - 16);
    dd.header_dma = 1;
    EXPECT_EQ(dax_image_size(ch.get()), 512 - 16 + 32);
    // The allocation rounds a 1-bit pixel up to a whole byte, giving 256 bytes where packing would
    // need 32. This differs from the line pitch, which does pack such depths.
    dd.depth = 1;
    EXPECT_EQ(dax_get_allocated_size(ch.get()), 16 + 256 + 32) << "packed depths are not packed";
}

// The handle comes straight from qor_open instead of the camera layer's open. Getters then answer
// 0 and the calls that would change the geometry or build a ring answer -1.
TEST_F(ImageGeometryTest, ChannelsWithoutARecordReportNoGeometry) {
    Handle dev(qor_open("dax", 0));
    ASSERT_TRUE(dev);
    EXPECT_EQ(dax_get_width(dev.get()), 0);
    EXPECT_EQ(dax_get_height(dev.get()), 0);
    EXPECT_EQ(dax_get_depth(dev.get()), 0);
    EXPECT_EQ(dax_get_pitch(dev.get()), 0);
    EXPECT_EQ(dax_setsize(dev.get(), 640, 480), -1);
    EXPECT_EQ(dax_multibuf(dev.get(), 2), -1);
}

// What the Camera Link interface is told to expect for each depth: taps and bits per pixel.
TEST_F(ImageGeometryTest, CameraLinkDataPathFollowsTheDepth) {
    // The code holds taps minus one in its high nibble and bits per pixel minus one in its low
    // one: 0x0B is one tap of 12 bits, 0x79 eight taps of 10. Dual channel turns a single tap into
    // two (0x07 to 0x17) but leaves a path that already has more, and a non-zero dpath is taken
    // unchanged.
    struct {
        const char *what;
        int depth, extdepth, dpath, dual_channel;
        bool through_extdepth;
        int code;
    } cases[] = {
        {"8 bits", 8, 0, 0, 0, false, 0x07},
        {"12 bits", 12, 0, 0, 0, false, 0x0B},
        {"16 bits", 16, 0, 0, 0, false, 0x0F},
        {"24-bit colour as bytes", 24, 0, 0, 0, false, 0x07},
        {"32 bits as bytes", 32, 0, 0, 0, false, 0x07},
        {"30-bit colour as 10 bits", 30, 0, 0, 0, false, 0x09},
        {"dual channel takes a second tap", 8, 0, 0, 1, false, 0x17},
        {"packed 10-bit camera", 10, 80, 0, 0, true, 0x79},
        {"three-tap colour", 24, 24, 0, 0, true, 0x27},
        {"colour from another depth", 24, 8, 0, 0, true, 0x07},
        {"dual channel on a tapped path keeps its taps", 24, 24, 0, 1, true, 0x27},
        {"dual channel with depths", 12, 12, 0, 1, true, 0x1B},
        {"the caller's data path as it is", 8, 8, 0x37, 1, true, 0x37},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch = open_camera(0);
        ch->dd_p->dual_channel = c.dual_channel;
        // Two entry points lead to the same register, and the plain one takes neither an extended
        // depth nor a data path.
        if (c.through_extdepth)
            dax_set_depth_extdepth_dpath(ch.get(), c.depth, c.extdepth, c.dpath);
        else
            dax_set_depth(ch.get(), c.depth);
        EXPECT_EQ(ch->dd_p->cl_data_path, c.code);
        auto board = qorsim::camera_interface("dax0");
        ASSERT_TRUE(board);
        EXPECT_EQ(board->taps, static_cast<uint32_t>(c.code >> 4) + 1);
        EXPECT_EQ(board->bits_per_pixel, static_cast<uint32_t>(c.code & 0xF) + 1);
        EXPECT_EQ(ch->dd_p->depth, c.depth);
    }
}

// Depth 12 goes first so that there is a non-default code, 0x0B, to preserve. An unsupported depth
// then changes neither the record nor the board.
TEST_F(ImageGeometryTest, DepthsWithoutACodeLeaveTheDataPathAlone) {
    Channel ch = open_camera(0);
    dax_set_depth(ch.get(), 12);
    for (int depth : {1, 4, 7, 17, 80}) {
        dax_set_depth(ch.get(), depth);
        EXPECT_EQ(ch->dd_p->cl_data_path, 0x0B) << depth;
        EXPECT_EQ(qorsim::camera_interface("dax0")->bits_per_pixel, 12u) << depth;
    }
}

TEST_F(ImageGeometryTest, BoardsWithoutCameraLinkGetNoDataPathUnlessTheRecordSaysCameraLink) {
    Channel ch = open_camera(1); // the simulator board: no Camera Link register set
    dax_set_depth(ch.get(), 12);
    EXPECT_EQ(ch->dd_p->cl_data_path, 0);
    EXPECT_EQ(qorsim::camera_interface("dax1")->bits_per_pixel, 1u) << "the register stays 0";
    // The record's flag is enough to have the register written, even though this board was not
    // recognised as Camera Link before.
    ch->dd_p->cameralink = 1;
    dax_set_depth(ch.get(), 12);
    EXPECT_EQ(qorsim::camera_interface("dax1")->bits_per_pixel, 12u);
}

TEST_F(ImageGeometryTest, AGeometryChangeRemakesTheRingAtTheNewSizeAndTheBoardFillsIt) {
    Channel ch = open_camera(0);
    DaxDev *dev = ch.get();
    Dependent &dd = *ch->dd_p;
    dd.xilinx_rev = 2;
    dd.depth = dd.extdepth = 8;
    dax_setsize(dev, 64, 16);
    ASSERT_EQ(dax_multibuf(dev, 3), 0);
    ASSERT_EQ(dev->ring_buffer_numbufs, 3u);
    EXPECT_EQ(dev->rb_control[0].size, 1024);

    // The changes build on each other, so their order fixes the sizes: 128 x 32 = 4096, then 100 x
    // 32 = 3200, 100 x 10 = 1000, two bytes a pixel = 2000, and a 32-byte header = 2032.
    struct {
        const char *what;
        void (*change)(DaxDev *);
        int size;
    } changes[] = {
        {"size", [](DaxDev *d) { dax_setsize(d, 128, 32); }, 4096},
        {"width", [](DaxDev *d) { dax_set_width(d, 100); }, 3200},
        {"height", [](DaxDev *d) { dax_set_height(d, 10); }, 1000},
        {"depth", [](DaxDev *d) { dax_set_depth_extdepth(d, 16, 16); }, 2000},
        {"header in the DMA",
         [](DaxDev *d) {
             dax_set_header_size(d, 32);
             dax_set_header_position(d, 4);
             dax_set_header_dma(d, 1);
             dax_update_size(d);
         },
         2032},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change(dev);
        // No dax_multibuf call follows a change, so finding three buffers here means the change
        // itself kept the ring's length.
        ASSERT_EQ(dev->ring_buffer_numbufs, 3u);
        qor_set_rtimeout(dev, 10000);
        qor_start_buffers(dev, 3);
        qor_wait_for_buffers(dev, 3);
        ASSERT_EQ(dev->last_wait_ret, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dev->rb_control[i].size, c.size) << i;
            EXPECT_GE(qor_allocated_size(dev, i), c.size) << i;
            // Buffers are expected to be numbered from 1 after each change, and the pattern is
            // checked over the full new size, so a transfer left at the old length would show.
            EXPECT_TRUE(holds_buffer(dev->ring_buffers[i], static_cast<uint32_t>(i + 1),
                                     static_cast<size_t>(c.size)))
                << "buffer " << i;
        }
    }
}

// The driver keeps the channel's record, so the next process to open the channel finds the
// geometry the last one set.
TEST_F(ImageGeometryTest, ALaterOpenOfTheChannelFindsTheGeometryStored) {
    {
        // The inner scope ends before the second open, so the values read later come from a closed
        // channel's stored record and not from a handle still in use.
        Channel ch = open_camera(0);
        Dependent &dd = *ch->dd_p;
        dd.htaps = dd.vtaps = 2;
        EXPECT_EQ(dax_set_depth_extdepth(ch.get(), 12, 12), 0);
        EXPECT_EQ(dax_set_cam_width(ch.get(), 1024), 0);
        EXPECT_EQ(dax_set_cam_height(ch.get(), 768), 0);
        EXPECT_EQ(dax_setsize(ch.get(), 640, 480), 0);
        // With two taps each way the region is cut to even sizes: 322 columns stay and 241 rows
        // become 240. Enabling it replaces the 640 x 480 set just above, while the camera's own
        // 1024 x 768 is kept.
        EXPECT_EQ(dax_set_roi(ch.get(), 8, 322, 4, 241), 0);
        EXPECT_EQ(dax_enable_roi(ch.get(), 1), 0);
    }
    Channel again = open_camera(0);
    const Dependent &dd = *again->dd_p;
    EXPECT_EQ(dd.depth, 12);
    EXPECT_EQ(dd.cl_data_path, 0x0B);
    EXPECT_EQ(dd.cam_width, 1024);
    EXPECT_EQ(dd.cam_height, 768);
    EXPECT_EQ(dd.width, 322);
    EXPECT_EQ(dd.height, 240);
    EXPECT_EQ(dd.imagesize, 322 * 240 * 2);
    EXPECT_EQ(dd.hskip, 8);
    EXPECT_EQ(dd.vactv, 240);
    EXPECT_EQ(dd.roi_enabled, 1);
}

// Output images lie end to end in one block, 32 * 8 = 256 bytes apart, with one pointer per ring
// buffer. Making a ring again with interleaving off must leave both the pointer table and the
// block's base null.
TEST_F(ImageGeometryTest, RingsOfInterleavedImagesGetAnOutputImagePerBuffer) {
    Channel ch = open_camera(0);
    DaxDev *dev = ch.get();
    Dependent &dd = *ch->dd_p;
    dd.width = 32;
    dd.height = 8;
    dd.depth = dd.extdepth = 8;
    dd.swinterlace = 3;
    dax_update_size(dev);
    ASSERT_EQ(dax_multibuf(dev, 4), 0);
    ASSERT_NE(dev->output_buffers, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dev->output_buffers[i], dev->output_base + i * 256);
    dd.swinterlace = 0;
    ASSERT_EQ(dax_multibuf(dev, 2), 0);
    EXPECT_EQ(dev->output_buffers, nullptr);
    EXPECT_EQ(dev->output_base, nullptr);
}

} // namespace
