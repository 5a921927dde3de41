// game_shot_scale IN.png OUT.png WIDTH: a screenshot made small for the docs.
// The picture is scaled to WIDTH pixels (height in proportion) by averaging
// the pixels each output pixel covers, made opaque, and its colours rounded
// to 5 bits a channel with a little ordered dither, which keeps the file
// small without visible banding.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/Image.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.png OUT.png WIDTH\n", argv[0]);
        return 2;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> in;
    std::string error;
    if (!engine::image::load(argv[1], &w, &h, &in, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const int ow = std::atoi(argv[3]);
    if (ow <= 0 || ow > w) {
        std::fprintf(stderr, "width %s: must be 1 to %d\n", argv[3], w);
        return 2;
    }
    const int oh = std::max(1, static_cast<int>(static_cast<long>(h) * ow / w));
    std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < oh; ++y) {
        const double y0 = static_cast<double>(y) * h / oh, y1 = static_cast<double>(y + 1) * h / oh;
        for (int x = 0; x < ow; ++x) {
            const double x0 = static_cast<double>(x) * w / ow, x1 = static_cast<double>(x + 1) * w / ow;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = static_cast<int>(y0); sy < std::min(h, static_cast<int>(y1 + 0.999)); ++sy) {
                const double fy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                if (fy <= 0) continue;
                for (int sx = static_cast<int>(x0); sx < std::min(w, static_cast<int>(x1 + 0.999)); ++sx) {
                    const double fx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    if (fx <= 0) continue;
                    const uint8_t* p = &in[(static_cast<size_t>(sy) * w + sx) * 4];
                    const double a = fx * fy, alpha = p[3] / 255.0;  // over black
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha * a;
                    area += a;
                }
            }
            uint8_t* q = &out[(static_cast<size_t>(y) * ow + x) * 4];
            const double dither = (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
            for (int c = 0; c < 3; ++c) {
                const double v = area > 0 ? sum[c] / area : 0;
                const int level = std::clamp(static_cast<int>(v / 255.0 * 31 + 0.5 + dither), 0, 31);
                q[c] = static_cast<uint8_t>(level * 255 / 31);
            }
            q[3] = 255;
        }
    }
    if (!engine::image::savePng(argv[2], ow, oh, out.data())) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
