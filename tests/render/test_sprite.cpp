// Sprites on screen: where they are, their tint and opacity, custom programs,
// and how they batch.
#include "RenderFixture.h"
#include "engine/ui/Sprite.h"

using namespace engine;
using render_test::describe;
using render_test::near;

namespace {

// The grey-scale fragment shader the game gives locked characters.
const char* kGreyShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    vec4 c = texture2D(CC_Texture0, v_texCoord);
    gl_FragColor.xyz = vec3(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b);
    gl_FragColor.w = c.w;
}
)";

class SpriteScreenTest : public render_test::OffscreenTest {
protected:
    // Writes a one-colour picture and makes a sprite of it. It uses EXPECT because gtest's ASSERT
    // macros return without a value and so don't compile in a function that returns one.
    RefPtr<Sprite> solid(const std::string& name, Color4B c, int w, int h) {
        const std::string path = tmp.file(name);
        EXPECT_TRUE(render_test::writeSolidPng(path, w, h, c));
        auto s = Sprite::create(path);
        EXPECT_TRUE(s);
        return s;
    }
};

TEST_F(SpriteScreenTest, DrawsAtItsPlaceAndLeavesTheBackgroundElsewhere) {
    auto s = solid("red.png", Color4B(255, 0, 0, 255), 40, 20);
    s->setPosition(60, 100);  // anchor at the centre: covers x 40..80, y 90..110
    scene->addChild(s);
    auto p = shot();
    // The size is checked first because the probes below count on the picture covering the whole
    // screen.
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    EXPECT_TRUE(near(p.atDesign(60, 100), Color4B(255, 0, 0, 255))) << describe(p.atDesign(60, 100));
    // One unit inside the lower left corner at (40, 90); the next probe is 2 units inside the
    // upper right one at (80, 110). Together they pin down the size as well as the position.
    EXPECT_TRUE(near(p.atDesign(41, 91), Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(near(p.atDesign(78, 108), Color4B(255, 0, 0, 255)));
    // The first four points lie 2 units beyond the left, right, lower and upper edges. Writing out
    // std::pair in the first entry gives the list its element type; the other braces convert to
    // it.
    for (auto [x, y] : {std::pair{38, 100}, {82, 100}, {60, 88}, {60, 112}, {150, 250}})
        EXPECT_TRUE(near(p.atDesign(x, y), Color4B(0, 0, 0, 255)))
            << x << "," << y << " " << describe(p.atDesign(x, y));
}

TEST_F(SpriteScreenTest, TintOpacityVisibilityScaleAndRotation) {
    auto tinted = solid("white.png", Color4B(255, 255, 255, 255), 20, 20);
    tinted->setPosition(30, 30);
    // The tint multiplies the texture. On white it shows unchanged: red and blue go to 0 and green
    // stays 255.
    tinted->setColor(Color3B(0, 255, 0));
    scene->addChild(tinted);

    auto half = solid("blue.png", Color4B(0, 0, 255, 255), 20, 20);
    half->setPosition(80, 30);
    // Over the black background this leaves 255 * 128 / 255 = 128 of blue.
    half->setOpacity(128);
    scene->addChild(half);

    auto hidden = solid("red.png", Color4B(255, 0, 0, 255), 20, 20);
    hidden->setPosition(130, 30);
    hidden->setVisible(false);
    scene->addChild(hidden);

    // 10 x 40, scaled 2 and turned a quarter: 80 wide, 20 high around (100, 200).
    auto turned = solid("yellow.png", Color4B(255, 255, 0, 255), 10, 40);
    // After the turn it covers x 60..140 and y 190..210.
    turned->setPosition(100, 200);
    turned->setScale(2);
    turned->setRotation(90);
    scene->addChild(turned);

    // Half-transparent pixels in the file blend over what is below.
    auto straight = solid("seethrough.png", Color4B(255, 255, 255, 128), 20, 20);
    straight->setPosition(170, 30);
    scene->addChild(straight);

    auto p = shot();
    EXPECT_TRUE(near(p.atDesign(30, 30), Color4B(0, 255, 0, 255))) << describe(p.atDesign(30, 30));
    EXPECT_TRUE(near(p.atDesign(80, 30), Color4B(0, 0, 128, 255))) << describe(p.atDesign(80, 30));
    EXPECT_TRUE(near(p.atDesign(130, 30), Color4B(0, 0, 0, 255))) << describe(p.atDesign(130, 30));
    EXPECT_TRUE(near(p.atDesign(65, 200), Color4B(255, 255, 0, 255))) << describe(p.atDesign(65, 200));
    EXPECT_TRUE(near(p.atDesign(135, 200), Color4B(255, 255, 0, 255))) << describe(p.atDesign(135, 200));
    // Inside the sprite if it were scaled but not turned (y 160..240), outside once it is turned,
    // so a lost rotation shows up here.
    EXPECT_TRUE(near(p.atDesign(100, 215), Color4B(0, 0, 0, 255))) << describe(p.atDesign(100, 215));
    // White at alpha 128 over black gives 128. Applying the alpha twice would give about 64, not
    // applying it to the colour 255.
    EXPECT_TRUE(near(p.atDesign(170, 30), Color4B(128, 128, 128, 255))) << describe(p.atDesign(170, 30));
}

TEST_F(SpriteScreenTest, TextureRectAndFlipShowTheRightPart) {
    // Left half red, right half blue; top half brighter than the bottom.
    const std::string path = tmp.file("quads.png");
    // Picture rows count from the top, so y < 20 is the upper half. Four different quarters let a
    // probe tell which part of the picture it sees.
    ASSERT_TRUE(render_test::writePng(path, 40, 40, [](int x, int y) {
        uint8_t v = y < 20 ? 255 : 128;
        return x < 20 ? Color4B(v, 0, 0, 255) : Color4B(0, 0, v, 255);
    }));
    auto right = Sprite::create(path, Rect(20, 0, 20, 20));  // the bright blue quarter
    ASSERT_TRUE(right);
    // The sprite takes the size of its rect, not that of the 40 x 40 picture.
    EXPECT_EQ(right->getContentSize(), Size(20, 20));
    right->setPosition(50, 50);
    scene->addChild(right);

    auto flipped = Sprite::create(path);
    // Both flips are needed for the expected colours: with x alone the upper left would be bright
    // blue, with y alone dim red.
    flipped->setFlippedX(true);
    flipped->setFlippedY(true);
    flipped->setPosition(150, 150);  // covers 130..170
    scene->addChild(flipped);

    auto p = shot();
    EXPECT_TRUE(near(p.atDesign(50, 50), Color4B(0, 0, 255, 255))) << describe(p.atDesign(50, 50));
    // Flipped both ways: the screen's top left now shows the picture's bottom right.
    EXPECT_TRUE(near(p.atDesign(135, 165), Color4B(0, 0, 128, 255))) << describe(p.atDesign(135, 165));
    // Design y grows upwards, so (165, 135) is the lower right of the sprite, where the picture's
    // bright red upper left ends up.
    EXPECT_TRUE(near(p.atDesign(165, 135), Color4B(255, 0, 0, 255))) << describe(p.atDesign(165, 135));
}

TEST_F(SpriteScreenTest, GreyProgramAndBackToDefault) {
    auto s = solid("red.png", Color4B(255, 0, 0, 255), 30, 30);
    s->setPosition(100, 150);
    scene->addChild(s);
    auto program = GLProgram::createWithFragmentSource(kGreyShader);
    ASSERT_TRUE(program);
    // Replaces the program for this sprite; its texture stays the same.
    s->setGLProgramState(GLProgramState::create(program));
    auto grey = shot("grey.png");
    // 0.2126 of full red.
    EXPECT_TRUE(near(grey.atDesign(100, 150), Color4B(54, 54, 54, 255), 2))
        << describe(grey.atDesign(100, 150));

    // Must undo the custom program on the same sprite, so the second shot is plain red again.
    s->setDefaultProgram();
    auto back = shot("back.png");
    EXPECT_TRUE(near(back.atDesign(100, 150), Color4B(255, 0, 0, 255))) << describe(back.atDesign(100, 150));
}

TEST_F(SpriteScreenTest, ProgramFromAFileAndBrokenPrograms) {
    const std::string path = tmp.file("grey.fsh");
    {
        // Written and closed in its own block, so the text is flushed to disk before the program
        // is loaded from it.
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fputs(kGreyShader, f);
        fclose(f);
    }
    EXPECT_TRUE(GLProgram::createWithFragmentFile(path));
    // A missing file and source that doesn't compile both come back as null, which the caller can
    // test.
    EXPECT_FALSE(GLProgram::createWithFragmentFile(tmp.file("missing.fsh")));
    EXPECT_FALSE(GLProgram::createWithFragmentSource("void main() { this is not glsl; }"));
}

TEST_F(SpriteScreenTest, SpritesOfOneTextureShareADrawCall) {
    const std::string a = tmp.file("a.png"), b = tmp.file("b.png");
    ASSERT_TRUE(render_test::writeSolidPng(a, 8, 8, Color4B(255, 0, 0, 255)));
    ASSERT_TRUE(render_test::writeSolidPng(b, 8, 8, Color4B(0, 255, 0, 255)));
    // Two rows of ten, 18 apart, turned by 0 to 190 degrees. Different positions and rotations
    // must not split a batch.
    constexpr int kCount = 20;
    std::vector<RefPtr<Sprite>> sprites;
    for (int i = 0; i < kCount; ++i) {
        auto s = Sprite::create(a);
        s->setPosition(10.0f + (i % 10) * 18, 10.0f + (i / 10) * 18);
        s->setRotation(i * 10.0f);
        scene->addChild(s);
        sprites.push_back(s);
    }
    frames(1);
    EXPECT_EQ(display->renderer()->stats().drawCalls, 1);
    EXPECT_EQ(display->renderer()->stats().quads, kCount);

    // Odd sprites now use b, so the texture changes at each step: a, b, a, b and so on. Sprites
    // are drawn in order and not regrouped by texture, which makes 20 draw calls.
    for (int i = 1; i < kCount; i += 2) sprites[i]->setTexture(b);
    frames(1);
    EXPECT_EQ(display->renderer()->stats().drawCalls, kCount);

    // A different blend or program also starts a new batch.
    for (int i = 1; i < kCount; i += 2) sprites[i]->setTexture(a);
    // One odd sprite in the middle cuts the run into three: sprites 0 to 4, sprite 5, and 6 to 19.
    sprites[5]->setBlendAdditive(true);
    frames(1);
    EXPECT_EQ(display->renderer()->stats().drawCalls, 3);
    // Blending goes back to normal first, so the program alone causes the split counted next.
    sprites[5]->setBlendAdditive(false);
    sprites[5]->setGLProgramState(GLProgramState::create(GLProgram::createWithFragmentSource(kGreyShader)));
    frames(1);
    EXPECT_EQ(display->renderer()->stats().drawCalls, 3);
}

}  // namespace
