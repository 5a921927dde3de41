// Skeletal animation: the atlas and skeleton readers on good and malformed
// files, the pose of an animation at given times, and the node that plays and
// draws it (in render mode none, counting what reaches the renderer).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/SkeletonData.h"
#include "render/RenderFixture.h"

using namespace engine;

namespace {

// Root at (100, 0); an arm 50 up the root, turning 90 degrees over 1 s and
// back by 2 s; the root slides 20 right over 2 s and doubles its x scale.
SkeletonData sampleSkeleton() {
    SkeletonData s;
    // Fields run name, parent index, x, y, rotation, scale x, scale y. Parent -1 marks the root,
    // and a parent has to stand before its children, so root is index 0 and arm is index 1.
    s.bones = {{"root", -1, 100, 0, 0, 1, 1}, {"arm", 0, 0, 50, 0, 1, 1}};
    // The second field is the index of the bone the slot hangs on, the third the atlas region it
    // draws. Both region names have to exist in kAtlas, or the node refuses to load the pair.
    s.slots = {{"body", 0, "body", 0, 0, 0, 40, 40, Color4B()},
               {"hand", 1, "hand", 10, 0, 0, 20, 10, Color4B()}};
    AnimationData a;
    a.name = "1";
    a.duration = 2;
    // Keys are {time, value, value}; Rotate uses the first value, in degrees. Translate keys are
    // offsets from the setup pose, so the root's last key puts it at 100 + 20 = 120. A key exactly
    // at the duration, 2, is still inside the animation.
    a.timelines = {{1, TimelineKind::Rotate, {{0, 0, 0}, {1, 90, 0}, {2, 0, 0}}},
                   {0, TimelineKind::Translate, {{0, 0, 0}, {2, 20, 0}}},
                   {0, TimelineKind::Scale, {{0, 1, 1}, {2, 2, 1}}}};
    s.animations = {a};
    return s;
}

const char* kAtlas =
    "trihop-atlas 1\n"
    "# one page, two regions\n"
    "page logo.png 64 32\n"
    "region body 0 0 32 32\n"
    "region hand 32 0 32 16\n";

// The length is passed along because the binary form contains zero bytes. The name is what the
// reader puts in front of its error messages, and the malformed-file test looks for it there.
std::unique_ptr<SkeletonData> parseBytes(const std::string& bytes) {
    return SkeletonData::parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test.skel");
}

TEST(SkeletonReader, ReadsWhatTheWriterWrote) {
    auto data = parseBytes(SkeletonData::toBinary(sampleSkeleton()));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->bones.size(), 2u);
    EXPECT_EQ(data->bones[1].parent, 0);
    EXPECT_EQ(data->slots[1].region, "hand");
    // An ASSERT, since the next line dereferences the result.
    ASSERT_NE(data->findAnimation("1"), nullptr);
    EXPECT_EQ(data->findAnimation("1")->timelines[0].keys.size(), 3u);
    EXPECT_EQ(data->findBone("arm"), 1);
}

TEST(SkeletonReader, RefusesMalformedFilesWithOneLine) {
    const std::string good = SkeletonData::toBinary(sampleSkeleton());
    // Overwrites bytes without changing the length, so the offsets of all later fields stay valid.
    // A zero byte must come as std::string(1, '\0'): the literal "\0" would convert to an empty
    // string and patch nothing.
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // Offsets in the sample: magic 0-3, version 4, bone count 5, bone 0 name at 6.
    const size_t arm = 6 + 1 + 4 + 1 + 20;  // bone 1 starts here
    const size_t armParent = arm + 1 + 3;   // after its name "arm"
    const size_t slotCount = armParent + 1 + 20;
    // Key times become 0, 1, 0.5: still within the 2 s duration, so the order of the keys is the
    // one rule broken.
    SkeletonData backwards = sampleSkeleton();
    backwards.animations[0].timelines[0].keys[2].time = 0.5f;
    // Key times 0 and 3 are in order, but 3 lies past the duration of 2.
    SkeletonData late = sampleSkeleton();
    late.animations[0].timelines[1].keys[1].time = 3;
    // The sample has bones 0 and 1, so 5 points at nothing.
    SkeletonData badBone = sampleSkeleton();
    badBone.slots[1].bone = 5;
    // NaN compares false with any bound, so a check of the form "below the minimum or above the
    // maximum" would let it through.
    float nan = std::nanf("");
    SkeletonData notNumber = sampleSkeleton();
    notNumber.bones[1].rotation = nan;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a skeleton file"},
        {"wrong magic", patched(0, "TSKX"), "not a skeleton file"},
        {"unknown version", patched(4, "\x02"), "unknown version"},
        {"cut short", good.substr(0, good.size() - 3), "file ends early"},
        {"bytes after the end", good + "x", "bytes after the end"},
        {"no bones", patched(5, std::string(1, '\0')), "bone count out of range"},
        {"parent after the bone", patched(armParent, "\x01"), "parent must come before"},
        {"slot count too large", patched(slotCount, "\xff"), "slot count out of range"},
        {"slot on a missing bone", SkeletonData::toBinary(badBone), "bone that does not exist"},
        {"key times backwards", SkeletonData::toBinary(backwards), "backwards"},
        {"key after the end", SkeletonData::toBinary(late), "outside the animation"},
        {"not a number", SkeletonData::toBinary(notNumber), "not a number in range"},
    };
    // For each case the reader must return null and log one line that names the file, a byte
    // position and the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        // The sink holds a reference to lines, which lives for one turn of the loop. Other tags
        // are dropped so that they can't disturb the count.
        log::setSink([&](LogLevel, const std::string& tag, const std::string& msg) {
            if (tag == "skeleton") lines.push_back(msg);
        });
        EXPECT_EQ(parseBytes(c.bytes), nullptr);
        // Removed before the first ASSERT below: a failing ASSERT leaves the test at once, and the
        // sink would then outlive lines.
        log::setSink(nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("test.skel: byte "), std::string::npos) << lines[0];
    }
}

TEST(AtlasReader, ReadsPagesAndRegionsAndRefusesMalformedLines) {
    auto atlas = Atlas::parse(kAtlas);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(atlas->pages[0].width, 64);
    ASSERT_NE(atlas->findRegion("hand"), nullptr);
    EXPECT_EQ(atlas->findRegion("hand")->rect, Rect(32, 0, 32, 16));

    // Each text breaks one rule. The region outside its page, for instance, starts at 4 and is 8
    // wide, so it ends at 12 on a page of 8.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", "page a.png 8 8\n"},
        {"region before a page", "trihop-atlas 1\nregion r 0 0 1 1\n"},
        {"region outside its page", "trihop-atlas 1\npage a.png 8 8\nregion r 4 4 8 8\n"},
        {"page leaving the folder", "trihop-atlas 1\npage ../a.png 8 8\n"},
        {"absolute page", "trihop-atlas 1\npage /etc/a.png 8 8\n"},
        {"negative number", "trihop-atlas 1\npage a.png 8 8\nregion r -1 0 1 1\n"},
        {"duplicate region", "trihop-atlas 1\npage a.png 8 8\nregion r 0 0 1 1\nregion r 1 1 1 1\n"},
        {"unknown line", "trihop-atlas 1\npage a.png 8 8\nframe r\n"},
        {"no page", "trihop-atlas 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Atlas::parse(c.text), nullptr);
    }
}

TEST(SkeletonPose, InterpolatesKeysLinearlyAndChainsBones) {
    SkeletonData s = sampleSkeleton();
    // Points into s, so s has to outlive it and keep its animations unchanged.
    const AnimationData* a = s.findAnimation("1");
    // Expected values are worked out by hand. At 0.5 s the arm is halfway to its 1 s key, 45
    // degrees; the root is a quarter of the way to its 2 s keys, so x = 100 + 5 and scale x =
    // 1.25. The arm sits at x 0 on the root, so the root's x scale doesn't shift its origin.
    struct Case {
        float time;
        float armRotation, rootX, rootScaleX;
        Vec2 handWorld;  // the arm's origin in skeleton space
    } cases[] = {
        {0.0f, 0, 100, 1, {100, 50}},
        {0.5f, 45, 105, 1.25f, {100 + 5, 50}},
        {1.0f, 90, 110, 1.5f, {110, 50}},
        {1.5f, 45, 115, 1.75f, {115, 50}},
        {2.0f, 0, 120, 2, {120, 50}},
        {5.0f, 0, 120, 2, {120, 50}},  // after the last key: the last key's values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        auto pose = s.pose(a, c.time);
        EXPECT_FLOAT_EQ(pose[1].rotation, c.armRotation);
        EXPECT_FLOAT_EQ(pose[0].x, c.rootX);
        EXPECT_FLOAT_EQ(pose[0].scaleX, c.rootScaleX);
        // Mapping the bone's own (0, 0) yields just the translation of its world transform.
        Vec2 origin = pose[1].world.apply(Vec2(0, 0));
        EXPECT_NEAR(origin.x, c.handWorld.x, 1e-4);
        EXPECT_NEAR(origin.y, c.handWorld.y, 1e-4);
    }
    // The child turns with its own rotation on top of the parent: a point 10
    // along the arm's x axis at 1 s (arm at 90 degrees, root scale 1.5 in x
    // but the arm rotated, so the point goes up 10 in the root's y).
    auto pose = s.pose(a, 1.0f);
    // The arm's turn takes (10, 0) to (0, 10), its offset makes that (0, 60), and the root then
    // scales x, which is 0, and adds 110. Scaling before the turn would stretch the 10 to 15 and
    // give y = 65.
    Vec2 p = pose[1].world.apply(Vec2(10, 0));
    EXPECT_NEAR(p.x, 110, 1e-3);
    EXPECT_NEAR(p.y, 60, 1e-3);
    // No animation: the setup pose.
    EXPECT_FLOAT_EQ(s.pose(nullptr, 1.0f)[1].rotation, 0);
}

// Counts the batches and quads that reach the backend.
class CountingRenderer : public Renderer {
public:
    int batches = 0;
    std::vector<Vertex> lastQuad;
    // Takes the place of real drawing, so no GL context is needed. The quad total is not kept
    // here; the test reads it from the base class's stats().
    void submit(const Batch& b) override {
        ++batches;
        lastQuad.assign(b.vertices, b.vertices + b.vertexCount);
    }
};

class SkeletonNodeTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Starts with an empty cache, so the page is loaded from this test's own folder.
        TextureCache::destroyInstance();
        // 64 x 32 is the page size that kAtlas declares.
        ASSERT_TRUE(render_test::writeSolidPng(tmp.file("logo.png"), 64, 32, Color4B(200, 40, 40, 255)));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test loads it.
        std::ofstream(tmp.file("logo.atlas")) << kAtlas;
        // Binary mode keeps newline bytes in the skeleton from being translated.
        std::ofstream(tmp.file("logo.skel"), std::ios::binary) << SkeletonData::toBinary(sampleSkeleton());
    }
    void TearDown() override {
        TextureCache::destroyInstance();
        EngineTest::TearDown();
    }
    render_test::TempDir tmp;
};

TEST_F(SkeletonNodeTest, PlaysInALoopAndDrawsInOneBatch) {
    auto node = SkeletonAnimation::createWithBinaryFile(tmp.file("logo.skel"), tmp.file("logo.atlas"), 2);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->setAnimation(0, "1", true));
    // An unknown name and a track other than 0 are refused. The checks below also show that
    // neither call disturbs the animation already running.
    EXPECT_FALSE(node->setAnimation(0, "missing", true));
    EXPECT_FALSE(node->setAnimation(1, "1", true));
    scene->addChild(node.get());

    frames(60);  // one second
    EXPECT_NEAR(node->getTrackTime(), 1.0f, 1e-3);
    EXPECT_NEAR(node->currentPose()[1].rotation, 90, 0.1);
    // 60 + 90 frames make 2.5 s; taking off the 2 s duration leaves 0.5 s, where the arm is at 45
    // degrees on its way up.
    frames(90);  // 2.5 s: looped to 0.5 s
    EXPECT_NEAR(node->getTrackTime(), 0.5f, 1e-3);
    EXPECT_NEAR(node->currentPose()[1].rotation, 45, 0.1);

    CountingRenderer renderer;
    // Attached for a single frame, so the counts are those of one frame, and detached again before
    // the local renderer goes out of scope.
    director->setRenderer(&renderer);
    frames(1);
    director->setRenderer(nullptr);
    EXPECT_EQ(renderer.batches, 1);  // both slots from one page
    EXPECT_EQ(renderer.stats().quads, 2);
}

TEST_F(SkeletonNodeTest, RefusesAMismatchedAtlasOrMissingFiles) {
    // Leaves out the region "hand", which the sample's second slot draws.
    std::ofstream(tmp.file("other.atlas")) << "trihop-atlas 1\npage logo.png 64 32\nregion body 0 0 32 32\n";
    EXPECT_EQ(SkeletonAnimation::createWithBinaryFile(tmp.file("logo.skel"), tmp.file("other.atlas")),
              nullptr);
    EXPECT_EQ(SkeletonAnimation::createWithBinaryFile(tmp.file("none.skel"), tmp.file("logo.atlas")),
              nullptr);
    std::ofstream(tmp.file("nopage.atlas")) << "trihop-atlas 1\npage gone.png 64 32\nregion body 0 0 32 32\n";
    EXPECT_EQ(SkeletonAnimation::createWithBinaryFile(tmp.file("logo.skel"), tmp.file("nopage.atlas")),
              nullptr);
}

}  // namespace
