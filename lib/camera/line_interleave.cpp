// The tap list of a line-interleaved camera: "line_interleave: "n x0 dx0 x1 dx1 ..."" gives, for
// each of n taps, the first pixel it delivers and the step between its pixels. The record holds
// eight taps; a longer list would overrun it, so it is refused.

#include <array>

#include "camera/config_internal.h"
#include "camera/keyword_table.h"

namespace dax::config {

namespace {

constexpr int kLineInterleaveMethod = 74;

struct Tap {
    int32_t startx;
    int32_t dx;
};

} // namespace

int line_interleave(const LineContext &ctx, const GeneralKeyword &kw) {
    char list[80];
    int r = check_str_method(ctx.line, kw.name, list, sizeof list, ctx.path);
    if (r != 1) return r;
    std::string_view rest = list;
    int32_t count = read_decimal(rest, &rest).value_or(0);
    if (count < 1 || count > DAX_MAX_INTLV_TAPS) {
        qor_msg(QOR_MSG_CAM_ERROR,
                "Error in parsing interleave in %s.\nTap count %d out of range (1 to %d)\n",
                ctx.path, count, DAX_MAX_INTLV_TAPS);
        return -1;
    }
    std::array<Tap, DAX_MAX_INTLV_TAPS> taps{};
    for (int i = 0; i < count; ++i) {
        auto startx = read_decimal(rest, &rest);
        auto dx = startx ? read_decimal(rest, &rest) : std::nullopt;
        if (!dx) {
            qor_msg(QOR_MSG_LIB_DEBUG,
                    "Error in parsing interleave in %s.\nNot Enough arguments for %d channels\n",
                    ctx.path, count);
            return -1;
        }
        taps[static_cast<size_t>(i)] = {*startx, *dx};
    }
    for (int i = 0; i < count; ++i) {
        ctx.dd.intlv_taps[i].startx = taps[static_cast<size_t>(i)].startx;
        ctx.dd.intlv_taps[i].dx = taps[static_cast<size_t>(i)].dx;
    }
    ctx.dd.n_intlv_taps = count;
    ctx.dd.swinterlace = kLineInterleaveMethod;
    return 1;
}

} // namespace dax::config
