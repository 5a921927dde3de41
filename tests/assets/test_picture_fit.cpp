// The pictures laid across the screen fit the narrowest visible width and
// are whole: nothing drawn touches their border, so no letter or outline is
// cut at the picture's edge.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "assets/tools/ImageFile.h"

namespace {

// The narrowest visible width the game lays out for: device class 0 starts
// at 600 design units (19.5:9 phones show about 615).
constexpr double kNarrowestWidth = 600;

// True when every pixel of the outermost rows and columns is transparent.
bool borderIsEmpty(const assetkit::Image& image, std::string* where) {
    const int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1})
            if (image.alpha(x, y) != 0) {
                *where = "row " + std::to_string(y) + ", column " + std::to_string(x);
                return false;
            }
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1})
            if (image.alpha(x, y) != 0) {
                *where = "column " + std::to_string(x) + ", row " + std::to_string(y);
                return false;
            }
    return true;
}

TEST(PictureFit, TitlesAndLogosFitTheNarrowestScreenAndKeepAnEmptyBorder) {
    struct Case {
        const char* file;
        double scale;  // as the screens draw it
    };
    for (Case c : {Case{"gameover.png", 1.0}, Case{"logo1.png", 0.75}, Case{"logo2.png", 0.75},
                   Case{"logo3.png", 0.75}, Case{"scorepanel.png", 1.0}, Case{"tap.png", 0.8}}) {
        SCOPED_TRACE(c.file);
        const auto image = assetkit::Image::load(std::string(TRIHOP_TEST_RESOURCE_DIR) + "/" + c.file);
        ASSERT_TRUE(image.valid());
        EXPECT_LE(image.width() * c.scale, kNarrowestWidth);
        std::string where;
        EXPECT_TRUE(borderIsEmpty(image, &where)) << "drawn at the edge: " << where;
    }
}

}  // namespace

namespace {

// A pixel of an image, un-premultiplied.
struct Rgb {
    int r, g, b;
};
Rgb pixel(const assetkit::Image& image, int x, int y) {
    cairo_surface_t* s = image.surface();
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = p >> 24;
    if (a == 0) return {0, 0, 0};
    return {int((p >> 16 & 0xFF) * 255 / a), int((p >> 8 & 0xFF) * 255 / a), int((p & 0xFF) * 255 / a)};
}

}  // namespace

// The how-to card's last row: the coin and the key (gold) stand clear of
// the first letter of "Grab coins & keys" (dark blue ink), in both sets.
TEST(PictureFit, TheInfoCardsKeyIconKeepsClearOfItsText) {
    for (const char* set : {"", "hd/"}) {
        SCOPED_TRACE(set);
        const auto image =
            assetkit::Image::load(std::string(TRIHOP_TEST_RESOURCE_DIR) + "/" + set + "about.png");
        ASSERT_TRUE(image.valid());
        const double k = image.height() / 1334.0;  // pixels per design unit
        // The row's title line: its text centred 877 units from the top.
        const int top = int(840 * k), bottom = int(905 * k);
        int goldRight = -1, inkLeft = image.width();
        for (int y = top; y < bottom; ++y)
            for (int x = int(262 * k); x < int(838 * k); ++x) {  // inside the card's border
                const Rgb c = pixel(image, x, y);
                if (c.r - c.b > 80) goldRight = std::max(goldRight, x);
                if (c.b - c.r > 20 && c.r < 160) inkLeft = std::min(inkLeft, x);
            }
        ASSERT_GE(goldRight, 0) << "no icon found";
        ASSERT_LT(inkLeft, image.width()) << "no text found";
        EXPECT_GE((inkLeft - goldRight) / k, 10)
            << "icon ends at " << goldRight << ", text starts at " << inkLeft;
    }
}

// The top of every theme background's sky (40 to 320 units below the top,
// 320 either side of the centre) holds no sun, moon or cloud: no square of
// 32 x 32 is more than a quarter bright (a star is a few pixels).
TEST(PictureFit, BackgroundsKeepTheirTextBandClearOfSunMoonAndClouds) {
    for (const char* theme : {"1", "2", "3"})
        for (const char* variant : {"", "_ipad", "_4"}) {
            const std::string name = std::string("background") + theme + variant + ".png";
            SCOPED_TRACE(name);
            const auto image = assetkit::Image::load(std::string(TRIHOP_TEST_RESOURCE_DIR) + "/" + name);
            ASSERT_TRUE(image.valid());
            const int cx = image.width() / 2;
            for (int y0 = 40; y0 + 32 <= 320; y0 += 16)
                for (int x0 = std::max(0, cx - 320); x0 + 32 <= std::min(image.width(), cx + 320); x0 += 16) {
                    int bright = 0;
                    for (int y = y0; y < y0 + 32; ++y)
                        for (int x = x0; x < x0 + 32; ++x) {
                            const Rgb c = pixel(image, x, y);
                            bright += c.r > 220 && c.g > 190;
                        }
                    ASSERT_LE(bright, 32 * 32 / 4) << "at (" << x0 << ", " << y0 << ") from the top left";
                }
        }
}

// The quit panel's bottom bar hides the list that scrolls under it.
TEST(PictureFit, TheQuitPanelsBottomBarIsOpaque) {
    for (const char* set : {"", "hd/"}) {
        SCOPED_TRACE(set);
        const auto image = assetkit::Image::load(std::string(TRIHOP_TEST_RESOURCE_DIR) + "/" + set +
                                                 "Images/Store/QuitPanel/black-bar.png");
        ASSERT_TRUE(image.valid());
        int seeThrough = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seeThrough += image.alpha(x, y) != 255;
        EXPECT_EQ(seeThrough, 0);
    }
}
