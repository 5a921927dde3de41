// The promotion files: the catalogue "online-config.plist", the logo
// animations of the promoted games (skeleton, atlas and page picture, in the
// formats of docs/SKELETON_FORMATS.md), their icons, and the loading picture
// of a catalogue game without a logo.
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/src/Art.h"
#include "assets/src/Output.h"
#include "assets/src/Plist.h"
#include "assets/src/PromoGames.h"
#include "assets/src/Widgets.h"

namespace assetgen {
namespace {

// ---- the skeleton file writer ----------------------------------------------------

class SkelWriter {
public:
    // These five bytes open the output before any other call can append to it.
    SkelWriter() : bytes_{'T', 'S', 'K', 'L', 1} {}
    void u8(int v) { bytes_.push_back(static_cast<uint8_t>(v)); }
    // Low byte first, whatever the host's byte order: 300 goes out as 44, 1. Bits above the
    // sixteenth are dropped.
    void u16(int v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void f32(float v) {
        uint32_t bits;
        // Copies the bit pattern rather than converting the value, and without breaking the
        // aliasing rules. 1.0f is 0x3F800000 and is written as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) u8((bits >> (8 * i)) & 0xff);
    }
    // Writes a length byte and then the characters, with no terminator. The string must be at most
    // 255 bytes long, because u8 keeps just the low eight bits of the length.
    void text(const std::string& s) {
        u8(static_cast<int>(s.size()));
        for (char c : s) u8(static_cast<unsigned char>(c));
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The logo's page: the scene (768 x 576, the whole clip of a quit-panel
// tile), the title plate, the hero and a sparkle, packed in one picture.
constexpr int kPageW = 1024, kPageH = 816;
constexpr int kSceneW = 768, kSceneH = 576;
struct Region {
    const char* name;
    int x, y, w, h;
};
constexpr Region kScene{"scene", 0, 0, kSceneW, kSceneH};
// Regions keep a transparent gutter between them, so a turned quad never
// samples its neighbour.
constexpr Region kTitle{"title", 0, 584, 620, 150};
// The title ends at x = 620, so starting at 632 leaves a gutter of 12; the sparkle follows at 632
// + 220 + 12 = 864. The row starts at 584, 8 below the scene. A region that grows has to push its
// neighbours along and still fit in the page.
constexpr Region kHero{"hero", 632, 584, 220, 220};
constexpr Region kSpark{"spark", 864, 584, 120, 120};
constexpr Region kRegions[] = {kScene, kTitle, kHero, kSpark};

// Paints the four regions straight into page coordinates. The scene is drawn inside a save and
// restore pair because its clip would otherwise hide the title, hero and sparkle, which lie
// outside the card.
void drawPage(cairo_t* cr, const PromoGame& g) {
    const Colour top = rgb(g.skyTop), bottom = rgb(g.skyBottom), accent = rgb(g.accent);
    // Scene: sky, sun rays, rolling ground, on a card with rounded corners.
    cairo_save(cr);
    roundedRect(cr, kScene.x + 26, kScene.y + 26, kScene.w - 52, kScene.h - 40, 36);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, kSceneW, kSceneH);
    linearGradient(cr, 0, 0, 0, kSceneH, {{0, top}, {1, bottom}});
    cairo_fill(cr);
    // Twelve wedges start 30 degrees apart, each about 13 degrees wide, from the point (384, 357).
    // Their length of 900 exceeds the distance to the farthest scene corner, about 524, so the
    // rays run off the card and the clip trims them.
    for (int i = 0; i < 12; ++i) {
        const double a0 = i * M_PI / 6, a1 = a0 + M_PI / 14;
        cairo_move_to(cr, kSceneW / 2.0, kSceneH * 0.62);
        cairo_line_to(cr, kSceneW / 2.0 + 900 * std::cos(a0), kSceneH * 0.62 + 900 * std::sin(a0));
        cairo_line_to(cr, kSceneW / 2.0 + 900 * std::cos(a1), kSceneH * 0.62 + 900 * std::sin(a1));
        cairo_close_path(cr);
        setColour(cr, withAlpha(kWhite, 0.08));
        cairo_fill(cr);
    }
    // A local generator seeded with the logo id keeps the discs independent of whatever was drawn
    // before, in this job or another.
    Rng rng(static_cast<uint64_t>(g.logoId));
    for (int i = 0; i < 18; ++i) {
        // cairo_arc draws a line from the current point if there is one; starting a new path rules
        // that out.
        cairo_new_path(cr);
        cairo_arc(cr, rng.uniform(0, kSceneW), rng.uniform(0, kSceneH * 0.6), rng.uniform(4, 12), 0,
                  2 * M_PI);
        setColour(cr, withAlpha(kWhite, rng.uniform(0.25, 0.6)));
        cairo_fill(cr);
    }
    cairo_move_to(cr, 0, kSceneH * 0.8);
    cairo_curve_to(cr, kSceneW * 0.3, kSceneH * 0.7, kSceneW * 0.7, kSceneH * 0.9, kSceneW, kSceneH * 0.78);
    cairo_line_to(cr, kSceneW, kSceneH);
    cairo_line_to(cr, 0, kSceneH);
    cairo_close_path(cr);
    setColour(cr, darker(accent, 0.25));
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, kScene.x + 29, kScene.y + 29, kScene.w - 58, kScene.h - 46, 33);
    setColour(cr, withAlpha(kWhite, 0.85));
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);

    // Title plate.
    panelBox(cr, kTitle.x + 10, kTitle.y + 10, kTitle.w - 20, kTitle.h - 24, 40, darker(top, 0.3), accent, 7);
    TextStyle style{Font::Comic, 86, kWhite, darker(top, 0.6), 6};
    // The plate is 620 - 20 = 600 wide and the text is given 550, which leaves 25 free at each
    // side.
    style = fitText(cr, g.title, style, kTitle.w - 70);
    drawText(cr, g.title, kTitle.x + kTitle.w / 2.0, kTitle.y + kTitle.h / 2.0 - 4, style);

    // Hero: one of the game's balls, with a shadow.
    softShadowDisc(cr, kHero.x + kHero.w / 2.0, kHero.y + kHero.h / 2.0 + 6, 84, 8, 0.3);
    drawCharacter(cr, g.character, kHero.x + kHero.w / 2.0, kHero.y + kHero.h / 2.0, 90);

    // Sparkle.
    star(cr, kSpark.x + kSpark.w / 2.0, kSpark.y + kSpark.h / 2.0, 56, 18, 4);
    setColour(cr, lighter(accent, 0.4));
    cairo_fill_preserve(cr);
    setColour(cr, kWhite);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

// The id appears in the page line alone, so the atlases of a game's two animations differ only in
// the picture they name. Regions are listed as x, y, width, height, for example "region title 0
// 584 620 150".
std::string atlasText(const PromoGame& g, int id) {
    std::string t = "trihop-atlas 1\n# " + std::string(g.title) + "\n";
    t += "page " + std::to_string(id) + "a.png " + std::to_string(kPageW) + " " + std::to_string(kPageH) +
         "\n";
    for (const Region& r : kRegions)
        t += "region " + std::string(r.name) + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
             std::to_string(r.w) + " " + std::to_string(r.h) + "\n";
    return t;
}

// Bones: root at the clip's bottom centre; the scene; the hero hopping over
// the ground; the title breathing; the sparkle turning. Animation "1", 1.6 s.
std::vector<uint8_t> skeleton(const PromoGame& g) {
    // The file is one forward stream: bones, slots, then the animation, with each list's count
    // written ahead of its items. The counts are literals, so adding a bone, slot or timeline
    // means raising the matching number too, or the items no longer agree with it.
    SkelWriter w;
    // Parents, slots and timelines refer to bones by their index in this array, so reordering it
    // means renumbering them all. The root's 255 lies outside the list. The scene sits at half its
    // height, 288, which puts its lower edge on the root.
    struct Bone {
        const char* name;
        int parent;
        float x, y;
    } bones[] = {{"root", 255, 0, 0},
                 {"scene", 0, 0, kSceneH / 2.0f},
                 {"hero", 0, -150, 200},
                 {"title", 0, 60, 440},
                 {"spark", 0, 280, 300}};
    w.u8(5);
    for (const Bone& b : bones) {
        w.text(b.name);
        w.u8(b.parent);
        for (float v : {b.x, b.y, 0.0f, 1.0f, 1.0f}) w.f32(v);
    }
    // Slots have an order of their own, so each carries its bone's index: the sparkle comes second
    // here but hangs on bone 4. The size written is the region's times the scale; the title
    // becomes 545.6 by 132.
    struct Slot {
        const char* name;
        int bone;
        const Region& region;
        float scale;
    } slots[] = {
        {"scene", 1, kScene, 1}, {"spark", 4, kSpark, 1}, {"hero", 2, kHero, 1}, {"title", 3, kTitle, 0.88f}};
    w.u8(4);
    for (const Slot& s : slots) {
        w.text(s.name);
        w.u8(s.bone);
        w.text(s.region.name);
        for (float v : {0.0f, 0.0f, 0.0f, s.region.w * s.scale, s.region.h * s.scale}) w.f32(v);
        for (int c = 0; c < 4; ++c) w.u8(255);
    }
    const float d = 1.6f;
    // Each game hops with its own height so the logos differ in motion too.
    const float hop = 70.0f + float(g.logoId % 5) * 12.0f;
    w.u8(1);
    w.text("1");
    w.f32(d);
    // Must equal the number of timeline calls below.
    w.u16(5);
    // Appends one timeline: bone, kind, a 16-bit key count, then three floats a key, the time
    // first. In the calls below kind 0 turns, 1 moves and 2 scales; a turn needs one value, so its
    // last float is 0.
    auto timeline = [&](int bone, int kind, std::vector<std::array<float, 3>> keys) {
        w.u8(bone);
        w.u8(kind);
        w.u16(static_cast<int>(keys.size()));
        for (auto& k : keys)
            for (float v : k) w.f32(v);
    };
    // The hero peaks at 0.4 s, lands 120 to the right at 0.8 s and hops back by 1.6 s. The first
    // and last keys match, so a repeat does not jump.
    timeline(2, 1, {{0, 0, 0}, {d * 0.25f, 60, hop}, {d * 0.5f, 120, 0}, {d * 0.75f, 60, hop}, {d, 0, 0}});
    // Half a turn per hop; the full -360 brings the hero back to the orientation it started with.
    timeline(2, 0, {{0, 0, 0}, {d * 0.5f, -180, 0}, {d, -360, 0}});
    timeline(3, 2, {{0, 1, 1}, {d * 0.5f, 1.06f, 1.1f}, {d, 1, 1}});
    timeline(4, 0, {{0, 0, 0}, {d, 90, 0}});
    timeline(4, 2, {{0, 0.8f, 0.8f}, {d * 0.5f, 1.2f, 1.2f}, {d, 0.8f, 0.8f}});
    return w.bytes();
}

void appIcon(cairo_t* cr, double w, double h, const PromoGame& g) {
    roundedRect(cr, 4, 4, w - 8, h - 8, 30);
    linearGradient(cr, 0, 0, 0, h, {{0, rgb(g.skyTop)}, {1, rgb(g.skyBottom)}});
    cairo_fill(cr);
    drawCharacter(cr, g.character, w / 2, h / 2 + 4, w * 0.3);
    // Filling consumed the first outline, so it is built again. Stroking it last keeps the border
    // on top of the character.
    roundedRect(cr, 4, 4, w - 8, h - 8, 30);
    setColour(cr, withAlpha(kWhite, 0.7));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// The loading picture of a catalogue game that has no logo animation.
void wordGardenLoading(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    linearGradient(cr, 0, 0, 0, h, {{0, rgb(0x95D5B2)}, {1, rgb(0x2D6A4F)}});
    cairo_fill(cr);
    const char* letters = "WORDS";
    for (int i = 0; i < 5; ++i) {
        // Tile centres are 0.17 of the width apart, about 67.7 at a width of 398, while the tiles
        // stay 60 wide; below a width of about 353 they would overlap. Odd tiles sit 24 higher
        // than even ones.
        const double x = w * (0.16 + 0.17 * i), y = h * 0.62 + (i % 2 ? -14 : 10);
        roundedRect(cr, x - 30, y - 30, 60, 60, 12);
        setColour(cr, rgb(0xFFF3B0));
        cairo_fill_preserve(cr);
        setColour(cr, rgb(0x7F5539));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        drawText(cr, std::string(1, letters[i]), x, y, {Font::SerifBold, 38, rgb(0x7F5539)});
    }
    // The dark copy, shifted by 2 and 4, has to come first so that the white title covers it and
    // leaves a shadow.
    drawText(cr, "Word Garden", w / 2 + 2, h * 0.22 + 4, {Font::Comic, 58, rgb(0x1B4332), rgb(0x1B4332), 8});
    drawText(cr, "Word Garden", w / 2, h * 0.22, {Font::Comic, 58, rgb(0xFFFFFF), rgb(0x40916C), 4});
}

// The catalogue entries: name, package id, icon, app id, loading picture.
struct CatalogueEntry {
    const char* key;
    const char* value;
};
constexpr CatalogueEntry kQuitPanelEntries[] = {
    {"ad1", "Orbit Dash,com.hopworks.orbitdash,orbitdash-icon.png,4100001,orbitdash-loading"},
    {"ad2", "Jelly Tower,com.hopworks.jellytower,jellytower-icon.png,4100002,jellytower-loading"},
    {"ad3", "Rocket Pup,com.hopworks.rocketpup,rocketpup-icon.png,4100003,rocketpup-loading"},
    {"ad4", "Deep Diver,com.hopworks.deepdiver,deepdiver-icon.png,4100004,deepdiver-loading"},
    {"ad5", "Candy Climb,com.hopworks.candyclimb,candyclimb-icon.png,4100005,candyclimb-loading"},
    {"ad6", "Word Garden,com.hopworks.wordgarden,adicon-default-8.png,4100011,wordgarden-loading"},
    {"ad7", "Star Chef,com.hopworks.starchef,adicon-default-8.png,4100012"},
};
constexpr CatalogueEntry kRewardEntries[] = {
    {"reward1", "Pixel Farm,com.hopworks.pixelfarm,pixelfarm-icon.png,4100006,pixelfarm-loading"},
    {"reward2", "Snow Slide,com.hopworks.snowslide,snowslide-icon.png,4100007,snowslide-loading"},
    {"reward3", "Bee Buzz,com.hopworks.beebuzz,beebuzz-icon.png,4100008,beebuzz-loading"},
};

// The dictionaries returned by addDict belong to the tree and are not freed here. xml() gives back
// its own string, which outlives the tree.
std::string catalogue() {
    plist::Tree tree;
    plist_t ads = plist::addDict(tree.root(), "vexoad");
    for (const auto& e : kQuitPanelEntries) plist::set(ads, e.key, e.value);
    plist_t reward = plist::addDict(tree.root(), "vexoadReward");
    for (const auto& e : kRewardEntries) plist::set(reward, e.key, e.value);
    // The iOS variant's dictionaries, which this game never reads.
    for (const char* key : {"vexoadios", "vexoad_doxu", "vexoad_pixel", "vexoadRewardios"})
        plist::addDict(tree.root(), key);
    return tree.xml();
}

// "com.hopworks.orbitdash" gives "orbitdash". Without a dot, rfind returns npos, adding 1 wraps to
// 0, and the whole id comes back.
std::string shortName(const PromoGame& g) {
    std::string p = g.packageId;
    return p.substr(p.rfind('.') + 1);
}

}  // namespace

// Only queues the work; drawing and writing happen when a job runs. The jobs capture the game and
// the icon path by value, so they do not depend on this function's locals.
void addPromoJobs(Jobs& jobs) {
    jobs.push_back({"Images/Plist/online-config.plist",
                    [](Output& out) { out.writeText("Images/Plist/online-config.plist", catalogue()); }});
    for (const PromoGame& g : kPromoGames) {
        // The logo animation, and the game's own animation: the same art (the
        // quit panel shows only the logo), drawn and encoded once for both.
        jobs.push_back({"Images/SkeletalAnimation/SpineOther/" + std::to_string(g.logoId), [g](Output& out) {
                            Picture page(kPageW, kPageH);
                            drawPage(page.cr(), g);
                            const std::vector<uint8_t> png = page.png();
                            const std::vector<uint8_t> skel = skeleton(g);
                            // Both ids get the same picture and skeleton bytes, while the atlas is
                            // made anew because it names its own page. Id 12 would give the folder
                            // "12" and files starting with "12a".
                            for (int id : {g.logoId, g.animationId}) {
                                const std::string n = std::to_string(id);
                                const std::string folder =
                                    "Images/SkeletalAnimation/SpineOther/" + n + "/" + n + "a";
                                out.writePng(folder + ".png", page, png);
                                out.writeText(folder + ".atlas", atlasText(g, id));
                                out.write(folder + ".skel", skel);
                            }
                        }});
        // This has to come out as the icon name in the catalogue strings, such as
        // "orbitdash-icon.png", which are written by hand.
        const std::string icon = "Images/Ads/Icon/" + shortName(g) + "-icon.png";
        jobs.push_back({icon, [g, icon](Output& out) {
                            Picture pic(150, 150);
                            appIcon(pic.cr(), 150, 150, g);
                            out.writePng(icon, pic);
                        }});
    }
    addPictureJob(jobs, "Images/Ads/Background/wordgarden-loading.jpg", 398, 290, wordGardenLoading);
}

}  // namespace assetgen
