// The pictures laid across the screen fit the narrowest visible width and
// are whole: nothing drawn touches their border, so no letter or outline is
// cut at the picture's edge.
#include <gtest/gtest.h>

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
