// A picture shown in a page's tile: a 640 x 480 camera JPEG (what terminals send of a pass or a person)
// decoded to fit 300 x 400 by plat::imaging::DecodeToFit (checked whole while it is decoded, at libjpeg's
// scale 4/8, turned as its tag says, then shrunk by area to 300 x 225), against bare code in the same
// run: libjpeg decoding the same bytes at 4/8 into BGR rows, then OpenCV's area resize to the same size,
// with no check and no budget. As information: the whole picture decoded, then shrunk (a page's decode
// without DCT scaling). Rounds alternate: bare, DecodeToFit, whole. Goal: DecodeToFit at most 1.3x the
// bare time a picture (medians).
// Usage: bench_picture_tile [pictures] [runs]   (default 2000 7)

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchStats.h"
#include "common/CraftedPictures.h"
#include "platform/cv/Imaging.h"
#include "platform/win/Allocator.h"

namespace {

constexpr int kBoxWidth = 300, kBoxHeight = 400, kShownWidth = 300, kShownHeight = 225;

struct BareErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// The picture decoded by libjpeg at 4/8 in BGR and shrunk by area to the size shown; false on an error.
bool BareTile(const std::string& bytes, cv::Mat& shown)
{
    jpeg_decompress_struct c{};
    BareErrors errors;
    c.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<BareErrors*>(info->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&c, TRUE);
    c.scale_num = 4;
    c.scale_denom = 8;
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    cv::Mat decoded(int(c.output_height), int(c.output_width), CV_8UC3);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = decoded.ptr(int(c.output_scanline));
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    cv::resize(decoded, shown, {kShownWidth, kShownHeight}, 0, 0, cv::INTER_AREA);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as the program's main sets it: the times are the program's.
    plat::SetProgramAllocator();
    const int pictures = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string jpeg = crafted::WrittenPhoto(640, 480, {.quality = 90}, 8);
    const plat::imaging::PictureLimits limits(640 * 480);
    plat::imaging::Image image;
    if (!plat::imaging::DecodeToFit(jpeg, limits, kBoxWidth, kBoxHeight, image) || image.width != kShownWidth ||
        image.height != kShownHeight) {
        std::fprintf(stderr, "DecodeToFit failed: %s\n", plat::imaging::LoadError().c_str());
        return 1;
    }
    std::printf("%d pictures of 640 x 480 (%zu bytes) shown at %d x %d in a %d x %d tile, %d runs\n", pictures, jpeg.size(),
                kShownWidth, kShownHeight, kBoxWidth, kBoxHeight, runs);
    std::vector<double> bare, fit, whole;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        bare.push_back(bench::Ms([&] {
            cv::Mat shown;
            for (int i = 0; i < pictures; ++i) ok = BareTile(jpeg, shown) && ok;
        }));
        fit.push_back(bench::Ms([&] {
            for (int i = 0; i < pictures; ++i) ok = plat::imaging::DecodeToFit(jpeg, limits, kBoxWidth, kBoxHeight, image) && ok;
        }));
        whole.push_back(bench::Ms([&] {
            plat::imaging::Image decoded;
            for (int i = 0; i < pictures; ++i)
                ok = plat::imaging::Decode(jpeg, limits.pixels, decoded) &&
                     plat::imaging::Resize(decoded, kShownWidth, kShownHeight, image) && ok;
        }));
    }
    if (!ok) return 1;
    const bench::Stats b = bench::Of(bare), f = bench::Of(fit), w = bench::Of(whole);
    const auto us = [pictures](double ms) { return ms * 1000 / pictures; };
    std::printf("tile   DecodeToFit min / median %7.1f / %7.1f us a picture | bare libjpeg 4/8 + area resize %7.1f / %7.1f us"
                " | ratio %.2f / %.2f\n",
                us(f.min), us(f.median), us(b.min), us(b.median), b.min > 0 ? f.min / b.min : 0.0,
                b.median > 0 ? f.median / b.median : 0.0);
    std::printf("tile   information: whole decode, then resize %7.1f / %7.1f us a picture (%.2fx DecodeToFit's, medians)\n",
                us(w.min), us(w.median), f.median > 0 ? w.median / f.median : 0.0);
    const double ratio = b.median > 0 ? f.median / b.median : 0.0;
    bench::Verdict("a 640 x 480 JPEG decoded to fit a 300 x 400 tile",
                   bench::Text("%.1f us, %.2fx the bare decode's time (medians)", us(f.median), ratio), "<= 1.3x", ratio <= 1.3);
    return 0;
}
