// Render mode none: no video and no GL, yet textures know their sizes and
// pixels, sprites and labels their sizes, particles and progress timers
// their state; and the renderer's batching, seen without GL.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RenderFixture.h"
#include "engine/action/Actions.h"
#include "engine/render/Image.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/ClippingRectangleNode.h"
#include "engine/ui/Label.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/Sprite.h"
#include "support/PictureHeaders.h"

using namespace engine;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class NoneModeTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        testing_support::EngineTest::SetUp();
        TextureCache::destroyInstance();
    }
    void TearDown() override {
        TextureCache::destroyInstance();
        Label::destroyFontCache();
        FileUtils::destroyInstance();
        testing_support::EngineTest::TearDown();
    }
    render_test::TempDir tmp;
};

// A 4 x 3 picture whose pixels all differ, with a see-through column.
Color4B pattern(int x, int y) {
    return Color4B(static_cast<uint8_t>(x * 60), static_cast<uint8_t>(y * 100), 200,
                   static_cast<uint8_t>(x == 3 ? 64 : 255));
}

TEST_F(NoneModeTest, TexturesKnowSizeAndPixelsWithoutGL) {
    const std::string png = tmp.file("pattern.png");
    ASSERT_TRUE(render_test::writePng(png, 4, 3, pattern));
    auto t = Texture::createWithFile(png);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getPixelsWide(), 4);
    EXPECT_EQ(t->getPixelsHigh(), 3);
    EXPECT_EQ(t->getContentSize(), Size(4, 3));
    ASSERT_EQ(t->getPixels().size(), 4u * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(t->getPixel(x, y), pattern(x, y)) << x << "," << y;
    EXPECT_FALSE(t->isUploaded());
    EXPECT_FALSE(t->bind());  // no GL context

    // JPEG too (lossy: colours come back close, alpha opaque).
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40, 160, 220, 255));
    const std::string jpg = tmp.file("photo.jpg");
    ASSERT_EQ(IMG_SaveJPG(s, jpg.c_str(), 95), 0);
    SDL_FreeSurface(s);
    auto j = Texture::createWithFile(jpg);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->getContentSize(), Size(16, 8));
    EXPECT_TRUE(render_test::near(j->getPixel(8, 4), Color4B(40, 160, 220, 255), 6))
        << render_test::describe(j->getPixel(8, 4));

    // Not a picture, or not there.
    const std::string junk = tmp.file("junk.png");
    FILE* f = fopen(junk.c_str(), "w");
    fputs("not a picture", f);
    fclose(f);
    EXPECT_FALSE(Texture::createWithFile(junk));
    EXPECT_FALSE(Texture::createWithFile(tmp.file("missing.png")));
    EXPECT_FALSE(Texture::createWithPixels(2, 2, std::vector<uint8_t>(15)));
}

TEST_F(NoneModeTest, TextureCacheLoadsOnceResolvesNamesAndEmpties) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("ball.png"), 10, 12, Color4B(1, 2, 3, 255)));
    FileUtils::getInstance()->setResourceRoot(tmp.path);
    TextureCache* cache = TextureCache::getInstance();
    auto byName = cache->addImage("ball.png");
    auto byPath = cache->addImage(tmp.file("ball.png"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName.get(), byPath.get());
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->getTextureForKey("ball.png"), byName.get());
    EXPECT_FALSE(cache->addImage("nothing.png"));
    EXPECT_EQ(cache->preload({"ball.png", "nothing.png"}), 1u);

    byName.reset();
    byPath.reset();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_TRUE(cache->addImage("ball.png"));
    cache->removeAll();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->getTextureForKey("ball.png"), nullptr);
}

// Read to the size now, decoded when the pixels are first asked for; a file
// whose header is fine but whose data is not shows nothing at that size.
TEST_F(NoneModeTest, TexturesDecodeOnFirstUse) {
    const std::string png = tmp.file("pattern.png");
    ASSERT_TRUE(render_test::writePng(png, 4, 3, pattern));
    FileUtils::getInstance()->setResourceRoot(tmp.path);
    TextureCache* cache = TextureCache::getInstance();
    cache->setDecodeOnFirstUse(true);
    auto t = cache->addImage("pattern.png");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isDecoded());
    EXPECT_EQ(t->getContentSize(), Size(4, 3));
    EXPECT_EQ(t->getPixel(3, 2), pattern(3, 2));
    EXPECT_TRUE(t->isDecoded());
    EXPECT_EQ(t->getPixels().size(), 4u * 3 * 4);

    // Cut short after its header.
    std::string bytes;
    {
        std::ifstream in(png, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(tmp.file("cut.png"), std::ios::binary) << bytes.substr(0, 40);
    auto cut = cache->addImage("cut.png");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->getContentSize(), Size(4, 3));
    EXPECT_EQ(cut->getPixel(1, 1), Color4B(0, 0, 0, 0));
    EXPECT_EQ(cut->getPixels().size(), 4u * 3 * 4);
    // A header that is not a PNG's: not loaded at all.
    std::ofstream(tmp.file("fake.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot a header at all";
    EXPECT_FALSE(cache->addImage("fake.png"));
}

// Decoded ahead on the background thread: the same pixels and opacity as a
// decode on the spot, the same blank picture for a file whose data is cut
// short, and pictures dropped or replaced before their turn come to no harm.
// (A suite of its own: the ThreadSanitizer pass runs the *Threaded suites.)
class NoneModeThreaded : public NoneModeTest {};

TEST_F(NoneModeThreaded, TexturesDecodeAheadToTheSamePixels) {
    ASSERT_TRUE(render_test::writePng(tmp.file("pattern.png"), 4, 3, pattern));
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("solid.png"), 64, 48, Color4B(9, 8, 7, 255)));
    std::string bytes;
    {
        std::ifstream in(tmp.file("pattern.png"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(tmp.file("cut.png"), std::ios::binary) << bytes.substr(0, 40);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(render_test::writeSolidPng(tmp.file("drop" + std::to_string(i) + ".png"), 200, 200,
                                               Color4B(1, 2, 3, 4)));
    FileUtils::getInstance()->setResourceRoot(tmp.path);
    TextureCache* cache = TextureCache::getInstance();
    cache->setDecodeOnFirstUse(true);
    cache->setDecodeAhead(true);

    // Dropped while queued or decoding, and one replaced before its decode.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(cache->addImage("drop" + std::to_string(i) + ".png"));
    cache->removeAll();
    Texture::FileOptions ahead;
    ahead.decodeOnFirstUse = ahead.decodeAhead = true;
    auto replaced = Texture::createWithFile(tmp.file("solid.png"), ahead);
    ASSERT_TRUE(replaced);
    replaced->setPixels(1, 1, {5, 6, 7, 8});
    EXPECT_EQ(replaced->getPixel(0, 0), Color4B(5, 6, 7, 8));
    EXPECT_EQ(replaced->getPixels().size(), 4u);

    auto patterned = cache->addImage("pattern.png");
    auto solid = cache->addImage("solid.png");
    auto cut = cache->addImage("cut.png");
    ASSERT_TRUE(patterned && solid && cut);
    EXPECT_EQ(patterned->getContentSize(), Size(4, 3));  // known before any decode
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(patterned->getPixel(x, y), pattern(x, y)) << x << "," << y;
    EXPECT_FALSE(patterned->isOpaque());
    EXPECT_EQ(solid->getPixel(63, 47), Color4B(9, 8, 7, 255));
    EXPECT_TRUE(solid->isOpaque());
    EXPECT_EQ(solid->getPixels(), Texture::createWithFile(tmp.file("solid.png"))->getPixels());
    EXPECT_EQ(cut->getContentSize(), Size(4, 3));
    EXPECT_EQ(cut->getPixels(), std::vector<uint8_t>(4 * 3 * 4, 0));
    EXPECT_FALSE(cut->isOpaque());

    // A JPEG decoded ahead while another is decoded on the spot.
    for (const char* name : {"ahead.jpg", "spot.jpg"}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40, 160, 220, 255));
        ASSERT_EQ(IMG_SaveJPG(s, tmp.file(name).c_str(), 95), 0);
        SDL_FreeSurface(s);
    }
    auto aheadJpeg = cache->addImage("ahead.jpg");
    auto spotJpeg = Texture::createWithFile(tmp.file("spot.jpg"));
    ASSERT_TRUE(aheadJpeg && spotJpeg);
    EXPECT_EQ(aheadJpeg->getPixels(), spotJpeg->getPixels());
    EXPECT_TRUE(aheadJpeg->isOpaque());

    // Pictures for later are read to their size and left alone until asked.
    EXPECT_EQ(cache->preload({"drop0.png"}), 1u);
    EXPECT_FALSE(cache->getTextureForKey("drop0.png")->isDecoded());
    EXPECT_EQ(cache->getTextureForKey("drop0.png")->getPixel(0, 0), Color4B(1, 2, 3, 4));
}

// The dense set ("hd/", two pixels per unit) where the framebuffer has
// clearly more pixels than design units; sizes stay in design units.
TEST_F(NoneModeTest, DensePicturesWhereTheFramebufferIsSharper) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("box.png"), 10, 6, Color4B(1, 2, 3, 255)));
    std::filesystem::create_directories(tmp.file("hd"));
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("hd/box.png"), 20, 12, Color4B(4, 5, 6, 255)));
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("only.png"), 8, 8, Color4B(7, 8, 9, 255)));
    FileUtils::getInstance()->setResourceRoot(tmp.path);
    struct Case {
        const char* name;
        float frameHeight;
        bool allowed;
        int scale;
        bool resized = false;  // a phone's frame, then the window resized to this one (letterboxed)
    };
    for (const Case& c : {Case{"phone", 1334, true, 1}, Case{"just above 1", 1334 * 1.2f, true, 1},
                          Case{"tablet", 2048, true, 2}, Case{"tablet, not drawing", 2048, false, 1},
                          Case{"window resized to a tablet", 2048, true, 2, true},
                          Case{"window resized to a phone", 1334, true, 1, true}}) {
        SCOPED_TRACE(c.name);
        TextureCache::destroyInstance();
        TextureCache* cache = TextureCache::getInstance();
        cache->setDenseSetAllowed(c.allowed);
        if (c.resized) {
            director->setFrameSize(750, 1334);
            director->setDesignResolutionSize(750, 1334);
            director->resizeFrame(c.frameHeight * 0.75f, c.frameHeight);
        } else {
            director->setFrameSize(c.frameHeight * 0.75f, c.frameHeight);
            director->setDesignResolutionSize(750, 1334);
        }
        auto t = cache->addImage("box.png");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getContentScale(), c.scale);
        EXPECT_EQ(t->getContentSize(), Size(10, 6));
        EXPECT_EQ(t->getPixel(0, 0), c.scale == 2 ? Color4B(4, 5, 6, 255) : Color4B(1, 2, 3, 255));
        auto sprite = Sprite::create("box.png");
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->getContentSize(), Size(10, 6));
        // No dense copy: the plain one.
        EXPECT_EQ(cache->addImage("only.png")->getContentScale(), 1);
    }
}

TEST_F(NoneModeTest, SpriteSizesAndFailures) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("box.png"), 30, 20, Color4B(9, 9, 9, 255)));
    auto s = Sprite::create(tmp.file("box.png"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(30, 20));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    s->setTextureRect(Rect(5, 5, 10, 4));
    EXPECT_EQ(s->getContentSize(), Size(10, 4));
    s->setPosition(100, 100);
    EXPECT_EQ(s->getBoundingBox(), Rect(95, 98, 10, 4));

    EXPECT_FALSE(Sprite::create(tmp.file("missing.png")));
    EXPECT_FALSE(Sprite::createWithTexture(nullptr));
    auto empty = Sprite::create();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getGLProgramState(), GLProgramState::getDefault());

    // No GL: programs keep their sources and are made when a context draws.
    auto p = GLProgram::createWithFragmentSource("void main() { gl_FragColor = vec4(1.0); }");
    ASSERT_TRUE(p);
    EXPECT_NE(p->fragmentSource().find("precision mediump float;"), std::string::npos);

    // Drawn frames with no renderer are harmless.
    scene->addChild(s);
    frames(2);
}

// A JPEG that claims a picture of width x height (testsupport::pngClaiming
// for a PNG): a comment segment (skipped), then the frame header
// with the size, then the end.
std::string jpegClaiming(uint32_t width, uint32_t height) {
    auto be16 = [](uint32_t v) { return std::string{char(v >> 8), char(v)}; };
    const std::string comment = "a picture of nothing much";
    return std::string("\xFF\xD8", 2) + "\xFF\xFE" + be16(static_cast<uint32_t>(comment.size()) + 2) +
           comment + std::string("\xFF\xC0\x00\x0B\x08", 5) + be16(height) + be16(width) +
           std::string("\x01\x01\x11\x00\xFF\xD9", 6);
}

TEST_F(NoneModeTest, PicturesOfTooManyPixelsAreRefusedBeforeDecoding) {
    for (const char* kind : {"png", "jpg"}) {
        for (auto [w, h] : {std::pair<uint32_t, uint32_t>{30000, 30000}, {9000, 9000}, {20000, 10}}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h));
            const std::string file = tmp.file(std::string("huge.") + kind);
            std::ofstream(file, std::ios::binary)
                << (kind[0] == 'p' ? testsupport::pngClaiming(w, h) : jpegClaiming(w, h));
            std::string error;
            int width = 0, height = 0;
            std::vector<uint8_t> rgba;
            EXPECT_FALSE(image::readSize(file, &width, &height, &error));
            EXPECT_NE(error.find("more than a picture may have"), std::string::npos) << error;
            error.clear();
            EXPECT_FALSE(image::load(file, &width, &height, &rgba, &error));
            EXPECT_NE(error.find("more than a picture may have"), std::string::npos) << error;
            EXPECT_TRUE(rgba.empty());
            TextureCache::destroyInstance();
            EXPECT_FALSE(Sprite::create(file));  // headless reads the size alone
        }
    }
    // A size the cap allows comes back from the header alone.
    std::ofstream(tmp.file("small.jpg"), std::ios::binary) << jpegClaiming(640, 480);
    int width = 0, height = 0;
    std::string error;
    EXPECT_TRUE(image::readSize(tmp.file("small.jpg"), &width, &height, &error)) << error;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(NoneModeTest, LabelMeasuresTextWithoutGL) {
    auto one = Label::createWithTTF("Tap to play", kFont, 40);
    ASSERT_TRUE(one);
    const Size single = one->getContentSize();
    EXPECT_GT(single.width, 150);
    EXPECT_LT(single.width, 260);
    EXPECT_NEAR(single.height, one->getLineHeight(), 0.5f);
    EXPECT_EQ(one->getStringNumLines(), 1);

    // Longer text is wider; a newline adds a line of the same height.
    one->setString("Tap to play again");
    EXPECT_GT(one->getContentSize().width, single.width);
    one->setString("Tap to\nplay");
    EXPECT_EQ(one->getStringNumLines(), 2);
    EXPECT_NEAR(one->getContentSize().height, 2 * one->getLineHeight(), 0.5f);

    // A width wraps at words and becomes the content width; a height makes the box.
    auto wrapped = Label::createWithTTF("one two three four five six seven", kFont, 30, Size(160, 0),
                                        TextHAlignment::Center);
    ASSERT_TRUE(wrapped);
    EXPECT_GE(wrapped->getStringNumLines(), 3);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().width, 160);
    EXPECT_NEAR(wrapped->getContentSize().height, wrapped->getStringNumLines() * wrapped->getLineHeight(),
                0.5f);
    for (const auto& line : wrapped->getLines()) EXPECT_FALSE(line.empty());
    wrapped->setDimensions(160, 300);
    EXPECT_EQ(wrapped->getContentSize(), Size(160, 300));
    // A whole box lays its text out when asked: each change reads as a label
    // made with it would.
    const std::vector<std::function<void(Label*)>> changes = {
        [](Label* l) { l->setString("one two three four five six seven eight nine ten"); },
        [](Label* l) { l->setString("one"); },
        [](Label* l) { l->setFontSize(60); },
        [](Label* l) { l->enableOutline(Color4B(0, 0, 0, 255), 4); },
        [](Label* l) { l->setDimensions(90, 300); },
    };
    auto boxed = Label::createWithTTF("one two three four five six seven", kFont, 30, Size(160, 300));
    ASSERT_TRUE(boxed);
    std::vector<std::function<void(Label*)>> applied;
    for (const auto& change : changes) {
        change(boxed.get());
        applied.push_back(change);
        auto fresh = Label::createWithTTF("one two three four five six seven", kFont, 30, Size(160, 300));
        for (const auto& c : applied) c(fresh.get());
        SCOPED_TRACE(boxed->getString());
        EXPECT_EQ(boxed->getLines(), fresh->getLines());
        EXPECT_EQ(boxed->getContentSize(), fresh->getContentSize());
        EXPECT_FLOAT_EQ(boxed->getLineHeight(), fresh->getLineHeight());
        ASSERT_TRUE(boxed->getTexture());
        EXPECT_EQ(boxed->getTexture()->getPixelsWide(), fresh->getTexture()->getPixelsWide());
    }

    // A word longer than the box breaks inside itself, UTF-8 kept whole.
    auto word = Label::createWithTTF("ééééééééééééééééééé", kFont, 30, Size(100, 0));
    ASSERT_TRUE(word);
    EXPECT_GE(word->getStringNumLines(), 2);
    for (const auto& line : word->getLines()) EXPECT_EQ(line.size() % 2, 0u) << line;

    // An outline grows the text on every side.
    auto plain = Label::createWithTTF("Score", kFont, 30);
    auto outlined = Label::createWithTTF("Score", kFont, 30);
    outlined->enableOutline(Color4B(0, 0, 0, 255), 3);
    EXPECT_NEAR(outlined->getContentSize().width, plain->getContentSize().width + 6, 0.5f);
    EXPECT_NEAR(outlined->getContentSize().height, plain->getContentSize().height + 6, 0.5f);

    // The picture is made on demand, in memory: text-coloured pixels inside it.
    plain->setTextColor(Color4B(255, 0, 0, 255));
    Texture* t = plain->getTexture();
    ASSERT_TRUE(t);
    int red = 0;
    for (int y = 0; y < t->getPixelsHigh(); ++y)
        for (int x = 0; x < t->getPixelsWide(); ++x) {
            Color4B c = t->getPixel(x, y);
            if (c.a > 200 && c.r > 200 && c.g < 40) ++red;
        }
    EXPECT_GT(red, 50);

    auto empty = Label::createWithTTF("", kFont, 20);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
    EXPECT_EQ(empty->getTexture(), nullptr);

    EXPECT_FALSE(Label::createWithTTF("x", tmp.file("missing.ttf"), 20));
    // A font name that is no file falls back to the system font.
    auto system = Label::createWithSystemFont("Tap to play", "Arial", 40);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->getFontFile(), kFont);
    EXPECT_EQ(system->getContentSize(), single);
    EXPECT_FALSE(Label::createWithTTF("x", kFont, 0));

    // The fonts closed (the engine's stop) and opened again: a label asking
    // for a font it had before gets a newly opened one.
    Label::destroyFontCache();
    auto again = Label::createWithTTF("Tap to play", kFont, 40);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getContentSize(), single);
    again->setString("Tap to play again");
    EXPECT_GT(again->getContentSize().width, single.width);
}

TEST_F(NoneModeTest, ProgressTimerOutlineAndActions) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("ring.png"), 100, 60, Color4B(255, 255, 255, 255)));
    auto timer = ProgressTimer::create(Sprite::create(tmp.file("ring.png")));
    ASSERT_TRUE(timer);
    EXPECT_FALSE(ProgressTimer::create(nullptr));
    EXPECT_EQ(timer->getContentSize(), Size(100, 60));
    EXPECT_TRUE(timer->outline().empty());  // 0 %

    // 25 %: centre, top middle, top-right corner, right middle.
    timer->setPercentage(25);
    std::vector<Vec2> quarter = {{50, 30}, {50, 60}, {100, 60}, {100, 30}};
    ASSERT_EQ(timer->outline().size(), quarter.size());
    for (size_t i = 0; i < quarter.size(); ++i)
        EXPECT_TRUE(timer->outline()[i].fuzzyEquals(quarter[i], 1e-3f)) << i;

    // Reversed: the same quarter on the left.
    timer->setReverseDirection(true);
    std::vector<Vec2> left = {{50, 30}, {50, 60}, {0, 60}, {0, 30}};
    ASSERT_EQ(timer->outline().size(), left.size());
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_TRUE(timer->outline()[i].fuzzyEquals(left[i], 1e-3f)) << i;

    // Full: every corner, ending where it began.
    timer->setReverseDirection(false);
    timer->setPercentage(100);
    auto full = timer->outline();
    ASSERT_EQ(full.size(), 7u);
    EXPECT_TRUE(full[1].fuzzyEquals(full.back(), 1e-3f));
    timer->setPercentage(150);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100);

    // A bar from the left.
    timer->setType(ProgressTimer::Type::Bar);
    timer->setMidpoint(Vec2(0, 0.5f));
    timer->setPercentage(40);
    auto bar = timer->outline();
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_TRUE(bar[0].fuzzyEquals(Vec2(0, 0)));
    EXPECT_TRUE(bar[3].fuzzyEquals(Vec2(40, 60)));

    // The actions move the percentage over time.
    scene->addChild(timer);
    timer->runAction(ProgressFromTo::create(1.0f, 100, 0));
    frames(30);
    EXPECT_NEAR(timer->getPercentage(), 50, 1);
    frames(31);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0);
    timer->setPercentage(20);
    timer->runAction(ProgressTo::create(0.5f, 70));
    frames(40);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 70);
}

// A small explosion set up in code.
RefPtr<ParticleSystem> explosion() {
    auto p = ParticleSystem::createWithTotalParticles(50);
    p->setDuration(0.1f);
    p->setEmissionRate(500);
    p->setLife(0.5f);
    p->setLifeVar(0.2f);
    p->setSpeed(200);
    p->setSpeedVar(50);
    p->setAngle(90);
    p->setAngleVar(360);
    p->setGravity(Vec2(0, -300));
    p->setStartColor(Color4F(1, 0.8f, 0.2f, 1));
    p->setStartColorVar(Color4F(0, 0.2f, 0.2f, 0));
    p->setEndColor(Color4F(1, 0, 0, 0));
    p->setStartSize(20);
    p->setStartSizeVar(5);
    p->setEndSize(4);
    p->setPosVar(Vec2(5, 5));
    return p;
}

TEST_F(NoneModeTest, ParticlesEmitLiveAndRemoveThemselves) {
    Random::instance().seed(7);
    auto p = explosion();
    p->setPosition(300, 400);
    p->setAutoRemoveOnFinish(true);
    scene->addChild(p);
    frames(1);  // per-frame updates start on the next frame
    frames(3);
    EXPECT_GT(p->getParticleCount(), 10);
    EXPECT_TRUE(p->isActive());
    frames(6);  // past the duration
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 50);
    // Gravity pulls them down and sizes shrink towards the end size.
    for (int i = 0; i < p->getParticleCount(); ++i) {
        const auto& q = p->particles()[i];
        EXPECT_LT(q.size, 25.0f);
        EXPECT_LT(q.color.a, 1.0f);
    }
    frames(60);
    EXPECT_EQ(p->getParticleCount(), 0);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(NoneModeTest, ParticlesRepeatUnderTheSameSeed) {
    auto run = [this](uint32_t seed) {
        Random::instance().seed(seed);
        auto p = explosion();
        scene->addChild(p);
        frames(8);
        std::vector<float> xs;
        for (int i = 0; i < p->getParticleCount(); ++i) xs.push_back(p->particles()[i].pos.x);
        p->removeFromParent();
        return xs;
    };
    auto a = run(11), b = run(11), c = run(12);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(NoneModeTest, ParticlesFromAPropertyList) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("spark.png"), 8, 8, Color4B(255, 255, 255, 255)));
    ValueMap d{
        {"maxParticles", Value(30)},
        {"duration", Value(0.2)},
        {"particleLifespan", Value(0.6)},
        {"particleLifespanVariance", Value(0.1)},
        {"angle", Value(90.0)},
        {"angleVariance", Value(30.0)},
        {"speed", Value(120.0)},
        {"speedVariance", Value(10.0)},
        {"gravityx", Value(0.0)},
        {"gravityy", Value(-200.0)},
        {"sourcePositionVariancex", Value(4.0)},
        {"sourcePositionVariancey", Value(2.0)},
        {"startColorRed", Value(1.0)},
        {"startColorGreen", Value(0.5)},
        {"startColorBlue", Value(0.25)},
        {"startColorAlpha", Value(1.0)},
        {"startColorVarianceRed", Value(0.0)},
        {"finishColorRed", Value(0.0)},
        {"finishColorAlpha", Value(0.0)},
        {"startParticleSize", Value(12.0)},
        {"startParticleSizeVariance", Value(2.0)},
        {"finishParticleSize", Value(-1.0)},
        {"emitterType", Value(0)},
        {"textureFileName", Value("spark.png")},
        {"blendFuncSource", Value(770)},
        {"blendFuncDestination", Value(1)},
    };
    const std::string path = tmp.file("spark.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeValueMapToFile(d, path));

    auto p = ParticleSystem::create(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getTotalParticles(), 30);
    EXPECT_FLOAT_EQ(p->getDuration(), 0.2f);
    EXPECT_FLOAT_EQ(p->getLife(), 0.6f);
    EXPECT_FLOAT_EQ(p->getAngleVar(), 30);
    EXPECT_EQ(p->getGravity(), Vec2(0, -200));
    EXPECT_EQ(p->getPosVar(), Vec2(4, 2));
    EXPECT_EQ(p->getStartColor(), Color4F(1, 0.5f, 0.25f, 1));
    EXPECT_FLOAT_EQ(p->getEndSize(), ParticleSystem::kStartSizeEqualToEndSize);
    EXPECT_NEAR(p->getEmissionRate(), 30 / 0.6f, 1e-3f);  // the total over the lifespan
    // Source alpha + one, for straight colours, is additive for ours.
    EXPECT_TRUE(p->isBlendAdditive());
    // The texture next to the file.
    ASSERT_TRUE(p->getTexture());
    EXPECT_EQ(p->getTexture()->getPath(), tmp.file("spark.png"));

    scene->addChild(p);
    frames(10);
    ASSERT_GT(p->getParticleCount(), 0);
    // A finish size of -1 keeps each particle's start size (12 plus or minus 2).
    for (int i = 0; i < p->getParticleCount(); ++i) {
        EXPECT_GE(p->particles()[i].size, 10.0f);
        EXPECT_LE(p->particles()[i].size, 14.0f);
    }

    EXPECT_FALSE(ParticleSystem::create(tmp.file("missing.plist")));
    EXPECT_FALSE(ParticleSystem::createWithTotalParticles(0));
}

// A renderer that keeps what it would draw.
class RecordingRenderer : public Renderer {
public:
    struct Draw {
        Texture* texture;
        GLProgramState* state;
        BlendFunc blend;
        size_t indices;
    };
    std::vector<Draw> draws;
    std::vector<std::tuple<bool, int, int, int, int>> clips;

protected:
    void submit(const Batch& b) override { draws.push_back({b.texture, b.state, b.blend, b.indexCount}); }
    void applyClip(bool on, int x, int y, int w, int h) override { clips.emplace_back(on, x, y, w, h); }
};

TEST_F(NoneModeTest, BatchingJoinsDrawsThatShareTextureProgramAndBlend) {
    RecordingRenderer r;
    director->setRenderer(&r);
    auto a = Texture::createWithPixels(2, 2, std::vector<uint8_t>(16, 255));
    auto b = Texture::createWithPixels(2, 2, std::vector<uint8_t>(16, 128));
    std::vector<RefPtr<Sprite>> sprites;
    for (int i = 0; i < 10; ++i) {
        auto s = Sprite::createWithTexture(a);
        s->setPosition(20.0f * i, 50);
        scene->addChild(s);
        sprites.push_back(s);
    }
    frames(1);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].indices, 60u);
    EXPECT_EQ(r.stats().drawCalls, 1);
    EXPECT_EQ(r.stats().quads, 10);

    // Alternating textures: one draw each. A colour layer is a draw of its own.
    for (int i = 1; i < 10; i += 2) sprites[i]->setTexture(b);
    r.draws.clear();
    frames(1);
    EXPECT_EQ(r.stats().drawCalls, 10);

    // Children of a clipping node are drawn apart, with the scissor on, then off.
    for (int i = 1; i < 10; i += 2) sprites[i]->setTexture(a);
    auto clip = ClippingRectangleNode::create(Rect(10, 20, 100, 50));
    clip->setPosition(5, 5);
    clip->addChild(Sprite::createWithTexture(a));
    scene->addChild(clip);
    r.draws.clear();
    r.clips.clear();
    frames(1);
    EXPECT_EQ(r.stats().drawCalls, 2);
    ASSERT_EQ(r.clips.size(), 3u);  // off at the start, on around the clip, off after
    EXPECT_EQ(r.clips[1], std::make_tuple(true, 15, 25, 100, 50));
    EXPECT_FALSE(std::get<0>(r.clips[2]));
    director->setRenderer(nullptr);
}

// A picture with no see-through pixel, at full opacity with the normal
// blend, is drawn with blending off; anything else blends as it did, and
// batches are cut exactly where they were.
TEST_F(NoneModeTest, OpaquePicturesAreDrawnWithBlendingOff) {
    RecordingRenderer r;
    director->setRenderer(&r);
    auto solid = Texture::createWithPixels(2, 2, std::vector<uint8_t>(16, 255));
    std::vector<uint8_t> holed(16, 255);
    holed[7] = 0;
    auto seeThrough = Texture::createWithPixels(2, 2, holed);
    ASSERT_TRUE(solid->isOpaque());
    ASSERT_FALSE(seeThrough->isOpaque());
    auto add = [&](const RefPtr<Texture>& t, float x) {
        auto s = Sprite::createWithTexture(t);
        s->setPosition(x, 50);
        scene->addChild(s);
        return s;
    };
    auto first = add(solid, 0);
    auto hole = add(seeThrough, 20);
    frames(1);
    ASSERT_EQ(r.draws.size(), 2u);
    EXPECT_EQ(r.draws[0].blend, BlendFunc::disabled());
    EXPECT_EQ(r.draws[1].blend, BlendFunc::alphaPremultiplied());

    // Faded, or another blend: blended as asked.
    struct Case {
        uint8_t opacity;
        BlendFunc blend;
        BlendFunc drawn;
    } cases[] = {{255, BlendFunc::alphaPremultiplied(), BlendFunc::disabled()},
                 {254, BlendFunc::alphaPremultiplied(), BlendFunc::alphaPremultiplied()},
                 {255, BlendFunc::additive(), BlendFunc::additive()}};
    for (const Case& c : cases) {
        first->setOpacity(c.opacity);
        first->setBlendFunc(c.blend);
        r.draws.clear();
        frames(1);
        ASSERT_EQ(r.draws.size(), 2u);
        EXPECT_EQ(r.draws[0].blend, c.drawn) << int(c.opacity);
    }

    // One picture drawn opaque and faded in turn stays one batch, blended.
    hole->removeFromParent();
    first->setOpacity(255);
    first->setBlendFunc(BlendFunc::alphaPremultiplied());
    for (int i = 1; i < 6; ++i) add(solid, 20.0f * i)->setOpacity(i % 2 ? 128 : 255);
    r.draws.clear();
    frames(1);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].indices, 36u);
    EXPECT_EQ(r.draws[0].blend, BlendFunc::alphaPremultiplied());
    director->setRenderer(nullptr);
}

// Pictures read only to their size (decoded at their first draw, or in the
// background meanwhile) are known opaque or not by the time their first
// frame is recorded: the first frame is drawn with blending off as every
// later one is.
TEST_F(NoneModeThreaded, PicturesNotDecodedYetAreDrawnOpaqueInTheirFirstFrame) {
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("solid.png"), 8, 8, Color4B(9, 8, 7, 255)));
    ASSERT_TRUE(render_test::writeSolidPng(tmp.file("clear.png"), 8, 8, Color4B(9, 8, 7, 100)));
    struct Case {
        bool ahead;
        const char* file;
        BlendFunc drawn;
    } cases[] = {{false, "solid.png", BlendFunc::disabled()},
                 {true, "solid.png", BlendFunc::disabled()},
                 {true, "clear.png", BlendFunc::alphaPremultiplied()}};
    RecordingRenderer r;
    director->setRenderer(&r);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << (c.ahead ? " ahead" : " on first use"));
        Texture::FileOptions o;
        o.decodeOnFirstUse = true;
        o.decodeAhead = c.ahead;
        auto t = Texture::createWithFile(tmp.file(c.file), o);
        ASSERT_TRUE(t);
        ASSERT_FALSE(t->isDecoded());
        auto sprite = Sprite::createWithTexture(t);
        sprite->setPosition(10, 10);
        scene->addChild(sprite);
        r.draws.clear();
        frames(1);
        ASSERT_EQ(r.draws.size(), 1u);
        EXPECT_EQ(r.draws[0].blend, c.drawn);
        sprite->removeFromParent();
    }
    director->setRenderer(nullptr);
}

TEST_F(NoneModeTest, NoneDisplayHasNoRendererAndNoScreenshots) {
    DisplayOptions o;
    o.mode = RenderMode::None;
    o.width = 1080;
    o.height = 2340;
    std::string error;
    auto d = Display::create(o, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->mode(), RenderMode::None);
    EXPECT_EQ(d->renderer(), nullptr);
    EXPECT_EQ(d->pixelWidth(), 1080);
    EXPECT_EQ(d->pixelHeight(), 2340);
    EXPECT_TRUE(d->pollEvents().empty());
    d->present();
    EXPECT_FALSE(d->screenshot(tmp.file("none.png")));
    d->resize(750, 1334);
    EXPECT_EQ(d->pixelWidth(), 750);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    o.width = 0;
    EXPECT_FALSE(Display::create(o, &error));
    EXPECT_FALSE(error.empty());

    RenderMode m;
    EXPECT_TRUE(parseRenderMode("offscreen", &m));
    EXPECT_EQ(m, RenderMode::Offscreen);
    EXPECT_FALSE(parseRenderMode("gpu", &m));
}

TEST_F(NoneModeTest, WindowWithoutAScreenSaysSo) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "a screen is attached";
    DisplayOptions o;
    o.mode = RenderMode::Window;
    std::string error;
    EXPECT_FALSE(Display::create(o, &error));
    EXPECT_EQ(error.rfind("no display: ", 0), 0u) << error;
}

}  // namespace
