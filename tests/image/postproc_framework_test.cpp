// Post-processing on a camera channel of the virtual board: which record setup installs and
// when (open, a method change, first use), what it snapshots from the configuration, the
// buffers it needs beside the ring, and what it does with methods that have no routine.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libdax.h"
#include "support/camera_channel.h"
#include "support/virtual_board.h"

namespace {

// Most tests here store a configuration record, open a channel on it and then look at the
// post-processing record that setup left in the channel's pInterleaver. The fixture builds and
// stores that configuration before the open, because a method already present then is set up by
// the open itself. Later changes go through the channel's own dd_p, and take effect at the next
// setup or, when no record exists yet, at the first image. The PostProcRecords tests need no
// board: they call lookup, fill and setup directly on memory.
class PostProcTest : public VirtualBoardTest {
  protected:
    // Stores a record in the driver's slot of dax0 channel 0, as initialisation does.
    static void store_record(const Dependent &dd) {
        Handle dev(qor_open_channel("dax", 0, 0));
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(dev);
        // The driver call gets a copy, so the caller's const record is never passed as writable.
        Dependent copy = dd;
        ASSERT_EQ(qor_set_dependent(dev.get(), &copy), 0);
    }

    // The record starts value-initialised, so whatever a test does not set is zero: no taps, no
    // frame height, no module name. Both depths start equal; a test that needs them to differ
    // changes one afterwards.
    static std::unique_ptr<Dependent> geometry(int w, int h, int depth, int method) {
        auto dd = std::make_unique<Dependent>();
        dd->width = w;
        dd->height = h;
        dd->depth = dd->extdepth = depth;
        dd->swinterlace = method;
        return dd;
    }
};

// Null when no method is installed. The record stays with the channel, so tests read it but never
// free it.
DaxPostProc *installed(DaxDev *dev) { return static_cast<DaxPostProc *>(dev->pInterleaver); }

TEST_F(PostProcTest, OpeningAChannelWithAMethodSetsItsRoutineUp) {
    auto dd = geometry(16, 4, 12, 37);
    dd->extdepth = 12;
    // The two Bayer flags are folded into one number: with both set, order comes out as 3.
    dd->kbs_red_row_first = 1;
    dd->kbs_green_pixel_first = 1;
    dd->image_offset = 3;
    dd->frame_height = 2;
    dd->interlace = 64;
    dd->n_intlv_taps = 2;
    // All seven values differ, so the byte comparison below also catches fields copied in the
    // wrong order.
    dd->intlv_taps[1] = {7, 1, -1, 0, 8, 2, 3};
    store_record(*dd);
    Channel ch = open_camera(0);
    DaxPostProc *rec = installed(ch.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->func_type, 37);
    EXPECT_EQ(rec->process, pp_deIntlv_inv_rt_16);
    EXPECT_EQ(rec->src_type, DAX_PIXEL_16);
    EXPECT_EQ(rec->dst_type, DAX_PIXEL_16);
    EXPECT_EQ(rec->src_depth, 12);
    EXPECT_EQ(rec->depth, 12);
    EXPECT_EQ(rec->order, 3);
    EXPECT_EQ(rec->image_offset, 3);
    EXPECT_EQ(rec->frame_height, 2);
    EXPECT_EQ(rec->interlace, 64);
    EXPECT_EQ(rec->n_intlv_taps, 2);
    EXPECT_EQ(std::memcmp(&rec->intlv_taps[1], &dd->intlv_taps[1], sizeof(DaxInterleaveTap)), 0);
    EXPECT_EQ(rec->setup_hook, nullptr);
    EXPECT_EQ(dax_process_inplace(ch.get()), 0);
}

TEST_F(PostProcTest, WithoutAMethodImagesAreHandedOutWhereTheyLie) {
    store_record(*geometry(16, 4, 8, 0));
    Channel ch = open_camera(0);
    EXPECT_EQ(ch->pInterleaver, nullptr);
    EXPECT_EQ(dax_process_inplace(ch.get()), 1);
    // Four bytes are far fewer than the 16 x 4 image needs, so the calls below must succeed
    // without reading an image from raw.
    unsigned char raw[4];
    EXPECT_EQ(dax_get_interleave_data(ch.get(), raw, 3), raw);
    unsigned char dst[64] = {};
    EXPECT_EQ(dax_deinterlace(ch.get(), nullptr, raw, dst), 0);
}

// A named module gets a record without a routine: running it is refused, not skipped.
TEST_F(PostProcTest, AModuleNamedInTheRecordGetsARecordWithoutARoutine) {
    auto dd = geometry(16, 4, 8, 64);
    std::strcpy(dd->interlace_module, "custom_taps");
    store_record(*dd);
    Channel ch = open_camera(0);
    DaxPostProc *rec = installed(ch.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->process, nullptr);
    EXPECT_EQ(rec->func_type, 0);
    std::vector<unsigned char> raw(64), dst(64);
    // The failure comes back from the channel entry and from the direct call on the record alike,
    // since both meet the null routine.
    EXPECT_EQ(dax_deinterlace(ch.get(), nullptr, raw.data(), dst.data()), -1);
    EXPECT_EQ(deIntlv_buffers(rec, raw.data(), dst.data(), 16, 4), -1);
    EXPECT_EQ(dax_load_postproc_module(), 0);
    EXPECT_EQ(dax_unload_postproc_module(), 0);
}

// Changing the method replaces the record; a method without a routine leaves none, so the
// previous method's routine does not go on running on later images.
TEST_F(PostProcTest, ChangingTheMethodReplacesTheRecord) {
    store_record(*geometry(8, 2, 8, 0));
    Channel ch = open_camera(0);
    DaxPostProc *first = dax_set_interlace(ch.get(), 37);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ch->dd_p->swinterlace, 37);
    EXPECT_EQ(installed(ch.get()), first);
    DaxPostProc *second = dax_set_interlace(ch.get(), 58);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(installed(ch.get()), second);
    EXPECT_EQ(second->process, pp_deIntlv_2ch_even_rt_8);

    // 0 means no method, while 5 and 999 have no row in the table. Method 37 is installed again at
    // the start of each round, so the null pointer afterwards shows that a record was really
    // removed.
    for (int method : {0, 5, 999}) {
        SCOPED_TRACE(method);
        ASSERT_NE(dax_set_interlace(ch.get(), 37), nullptr);
        EXPECT_EQ(dax_set_interlace(ch.get(), method), nullptr);
        EXPECT_EQ(ch->pInterleaver, nullptr);
        std::vector<unsigned char> raw = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
        // Method 37 would write 0 2 4 6 7 5 3 1 for each row, so an untouched fill proves that the
        // old routine did not run.
        std::vector<unsigned char> dst(16, 0xEE);
        EXPECT_EQ(dax_deinterlace(ch.get(), nullptr, raw.data(), dst.data()), 0);
        EXPECT_EQ(dst, std::vector<unsigned char>(16, 0xEE)) << "nothing runs";
    }
}

// The record is a snapshot: a later change of depth takes effect through another setup.
TEST_F(PostProcTest, TheFirstImageSetsUpAMethodChosenAfterOpen) {
    store_record(*geometry(8, 1, 8, 0));
    Channel ch = open_camera(0);
    // Writing the field directly bypasses dax_set_interlace, so no record exists until the first
    // image asks for one.
    ch->dd_p->swinterlace = 37;
    std::vector<unsigned char> raw = {0, 1, 2, 3, 4, 5, 6, 7}, dst(8);
    EXPECT_EQ(dax_deinterlace(ch.get(), nullptr, raw.data(), dst.data()), 0);
    // Samples 0, 2, 4, 6 fill the row from the left edge and samples 1, 3, 5, 7 fill it from the
    // right edge inward.
    EXPECT_EQ(dst, (std::vector<unsigned char>{0, 2, 4, 6, 7, 5, 3, 1}));
    ASSERT_NE(ch->pInterleaver, nullptr);
    ch->dd_p->depth = 24;
    EXPECT_EQ(installed(ch.get())->process, pp_deIntlv_inv_rt_8);
    EXPECT_EQ(dax_set_interlace(ch.get(), 37), nullptr) << "no row for 8-bit data to 24 bits";
}

TEST_F(PostProcTest, AFrameHeightReplacesTheHeight) {
    auto dd = geometry(4, 8, 8, 83);
    dd->frame_height = 2;
    std::vector<unsigned char> raw = {0, 1, 2, 3, 4, 5, 6, 7}; // two rows exactly
    // Room for all eight rows, so any row written past the frame height of two would show in the
    // fill.
    std::vector<unsigned char> dst(32, 0xEE);
    EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), raw.data(), dst.data()), 0);
    // Each row's samples go to columns 1, 2, 0, 3, from the middle outward, so 0 1 2 3 becomes 2 0
    // 1 3.
    std::vector<unsigned char> expected = {2, 0, 1, 3, 6, 4, 5, 7};
    expected.resize(32, 0xEE);
    EXPECT_EQ(dst, expected);
}

TEST_F(PostProcTest, TheScratchBufferFollowsTheLargerOfTransferAndImage) {
    store_record(*geometry(100, 10, 8, 0));
    Channel ch = open_camera(0);
    DaxDev *dev = ch.get();
    dax_alloc_tmpbuf(dev);
    EXPECT_EQ(dev->tmpbuf, nullptr) << "no method, no scratch buffer";
    ch->dd_p->swinterlace = 59;
    ch->dd_p->extdepth = 24;
    ASSERT_EQ(dax_set_depth_extdepth(dev, 12, 24), 0);
    // Two 12-bit pixels share three bytes: 100 x 10 x 1.5 = 1500, against 100 x 10 x 2 = 2000 for
    // the unpacked image.
    EXPECT_EQ(dax_get_dmasize(dev), 1500);
    EXPECT_EQ(dev->tmpbufsize, 2000u) << "the 16-bit image is larger than the packed transfer";
    ASSERT_NE(dev->tmpbuf, nullptr);
    // Touching the last byte lets a memory checker confirm that the allocation is as large as the
    // recorded size.
    dev->tmpbuf[1999] = 1;
    ASSERT_EQ(dax_setsize(dev, 20, 10), 0);
    EXPECT_EQ(dev->tmpbufsize, 400u);
    dev->tmpbuf[399] = 1;
    ASSERT_EQ(dax_set_depth_extdepth(dev, 8, 8), 0);
    // The 8-bit image needs only 20 x 10 = 200 bytes, but method 59 still transfers 1.5 bytes per
    // pixel.
    EXPECT_EQ(dev->tmpbufsize, 300u) << "now the packed transfer is the larger";
}

TEST_F(PostProcTest, EachRingBufferHasAnOutputImage) {
    store_record(*geometry(32, 8, 8, 37));
    Channel ch = open_camera(0);
    DaxDev *dev = ch.get();
    ASSERT_EQ(dax_update_size(dev), 0);
    int extra = 0;
    EXPECT_EQ(dax_get_fulldma_size(dev, &extra), 256);
    EXPECT_EQ(extra, 256) << "room for the image beside the raw transfer";
    ASSERT_EQ(dax_multibuf(dev, 3), 0);
    // The same raw pointer is passed for every index, which shows that the index alone selects the
    // output image.
    unsigned char *raw = dev->ring_buffers[1];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dax_get_interleave_data(dev, raw, i), dev->output_buffers[i]);
    // With a method installed an index outside the ring gives null, whereas without one the raw
    // pointer comes back whatever the index.
    EXPECT_EQ(dax_get_interleave_data(dev, raw, 3), nullptr);
    EXPECT_EQ(dax_get_interleave_data(dev, raw, -1), nullptr);
}

TEST(PostProcRecords, LookupsFollowTheTableOrderAndPixelTypes) {
    EXPECT_EQ(dax_lookup_postproc(47, 12, 12)->process, pp_deIntlv_4ch_ill_16);
    EXPECT_EQ(dax_lookup_postproc(47, 8, 8)->process, pp_deIntlv_4ch_ill_8);
    // Depths are matched by pixel type, not by exact value: 20 bits falls in the same type as 24,
    // so the 24-bit row answers.
    EXPECT_EQ(dax_lookup_postproc(6, 20, 24)->process, pp_merge_fields);
    for (int method : {0, 5, 7, 10, 12, 13, 14, 48, 50, 51, 64, -1, 1000})
        EXPECT_EQ(dax_lookup_postproc(method, 8, 8), nullptr) << method;
    EXPECT_EQ(dax_lookup_postproc(37, 8, 24), nullptr);
    EXPECT_EQ(dax_lookup_postproc(37, 32, 32), nullptr);

    // The pairs sit on both sides of each boundary (8/9, 16/17, 24/25); zero and negative depths
    // count as 8-bit.
    struct {
        int depth, type;
    } types[] = {{-3, 2}, {0, 2}, {1, 2}, {8, 2}, {9, 4}, {16, 4}, {17, 12}, {24, 12}, {25, 14}};
    for (const auto &t : types)
        EXPECT_EQ(dax_pixel_type_from_depth(t.depth), t.type) << t.depth;
}

TEST(PostProcRecords, ExplicitValuesFillARecord) {
    DaxPostProc rec{};
    DaxInterleaveTap taps[10] = {};
    // Numbering the taps from 1 makes the last one kept, index 7, recognisable by its startx of 8.
    for (int i = 0; i < 10; ++i)
        taps[i].startx = i + 1;
    EXPECT_EQ(dax_set_postproc(&rec, 10, 16, 480, 1024, 2, 1, 10, taps), 0);
    EXPECT_EQ(rec.depth, 10);
    EXPECT_EQ(rec.dst_type, DAX_PIXEL_16);
    EXPECT_EQ(rec.src_depth, 16);
    EXPECT_EQ(rec.frame_height, 480);
    EXPECT_EQ(rec.interlace, 1024);
    EXPECT_EQ(rec.image_offset, 2);
    EXPECT_EQ(rec.order, 1);
    EXPECT_EQ(rec.n_intlv_taps, DAX_MAX_INTLV_TAPS) << "the record holds eight";
    EXPECT_EQ(rec.intlv_taps[7].startx, 8);
    EXPECT_EQ(dax_set_postproc(nullptr, 8, 8, 0, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(dax_update_postproc(nullptr, nullptr, &rec), -1);
    Dependent dd{};
    EXPECT_EQ(dax_update_postproc(nullptr, &dd, nullptr), -1) << "no record to fill";
}

// Without a handle, setup hands the caller a record of its own.
TEST(PostProcRecords, SetupWithoutAHandleGivesTheCallerTheRecord) {
    auto dd = std::make_unique<Dependent>();
    dd->width = 8;
    dd->height = 1;
    dd->depth = dd->extdepth = 8;
    dd->swinterlace = 58;
    DaxPostProc *rec = dax_setup_postproc(nullptr, dd.get(), nullptr);
    ASSERT_NE(rec, nullptr);
    unsigned char raw[8] = {0, 1, 2, 3, 4, 5, 6, 7}, dst[8] = {};
    EXPECT_EQ(deIntlv_buffers(rec, raw, dst, 8, 1), 0);
    // The expected bytes begin with a zero, so they are compared by length and not as a string.
    // Even samples fill the left half and odd samples the right, both rightward.
    EXPECT_EQ(std::memcmp(dst, "\0\2\4\6\1\3\5\7", 8), 0);
    EXPECT_EQ(deIntlv_buffers(rec, nullptr, dst, 8, 1), -1);
    EXPECT_EQ(deIntlv_buffers(rec, raw, nullptr, 8, 1), -1);
    // Passing an existing record yields a second, separate one with the same routine, so each has
    // to be freed.
    DaxPostProc *copy = dax_setup_postproc(nullptr, dd.get(), rec);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->process, rec->process);
    dax_free(copy);
    dax_free(rec);
    EXPECT_EQ(dax_setup_postproc(nullptr, nullptr, nullptr), nullptr);
    // With neither a handle nor a configuration there is nothing to take the geometry from, so the
    // call fails.
    EXPECT_EQ(dax_deinterlace(nullptr, nullptr, raw, dst), -1);
    EXPECT_EQ(dax_deinterlace(nullptr, dd.get(), nullptr, dst), -1);
}

} // namespace
