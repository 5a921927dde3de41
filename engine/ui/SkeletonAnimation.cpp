/*
 * Builds a drawable node from a skeleton file and its atlas, advances one animation clock and
 * turns the resulting pose into textured quads. The factory looks up regions and page textures
 * once, so drawing only follows indices: slot i pairs with _slotRegions[i], and a region's page
 * number indexes both _atlas->pages and _pages. Playback calls change only the animation pointer,
 * loop flag and time, and draw works the pose out afresh from them. The region and animation
 * pointers point into _atlas and _data, so the vectors in those objects must not change while the
 * node uses them.
 */
#include "engine/ui/SkeletonAnimation.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

constexpr const char* kTag = "skeleton";
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Keeps the trailing slash so a page name can be appended directly: "ui/hero.atlas" gives "ui/",
// and a path with no slash gives an empty prefix.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

RefPtr<SkeletonAnimation> SkeletonAnimation::createWithBinaryFile(const std::string& skeletonFile,
                                                                  const std::string& atlasFile, float scale) {
    FileUtils* files = FileUtils::getInstance();
    std::vector<uint8_t> bytes = files->getDataFromFile(skeletonFile);
    if (bytes.empty()) {
        log::warn(kTag, "%s: missing or empty", skeletonFile.c_str());
        return nullptr;
    }
    auto data = SkeletonData::parse(bytes.data(), bytes.size(), skeletonFile);
    if (!data) return nullptr;
    std::string atlasText = files->getStringFromFile(atlasFile);
    auto atlas = Atlas::parse(atlasText, atlasFile);
    if (!atlas) return nullptr;

    RefPtr<SkeletonAnimation> node(new SkeletonAnimation());
    if (!node->init()) return nullptr;
    // Textures are pushed in page order, one per page, because draw() indexes _pages with
    // region->page; skipping a page would shift all later ones.
    for (const AtlasPage& page : atlas->pages) {
        auto texture = TextureCache::getInstance()->addImage(folderOf(atlasFile) + page.file);
        if (!texture) {
            log::warn(kTag, "%s: page %s cannot be loaded", atlasFile.c_str(), page.file.c_str());
            return nullptr;
        }
        node->_pages.push_back(texture);
    }
    for (const SlotData& slot : data->slots) {
        const AtlasRegion* region = nullptr;
        if (!slot.region.empty() && !(region = atlas->findRegion(slot.region))) {
            log::warn(kTag, "%s: slot %s names region %s, which %s lacks", skeletonFile.c_str(),
                      slot.name.c_str(), slot.region.c_str(), atlasFile.c_str());
            return nullptr;
        }
        // Null is pushed for a slot without a region too, which keeps this list aligned with
        // _data->slots.
        node->_slotRegions.push_back(region);
    }
    // Moving the unique_ptrs hands over the objects without relocating them, so the region
    // pointers collected above stay valid.
    node->_data = std::move(data);
    node->_atlas = std::move(atlas);
    node->_scale = scale;
    return node;
}

bool SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
    if (track != 0) {
        log::warn(kTag, "track %d does not exist (only track 0)", track);
        return false;
    }
    const AnimationData* animation = _data->findAnimation(name);
    if (!animation) {
        log::warn(kTag, "no animation named \"%s\"", name.c_str());
        return false;
    }
    // State changes only after both checks have passed, so a refused call leaves the current
    // animation and its time running.
    _animation = animation;
    _loop = loop;
    _time = 0;
    return true;
}

void SkeletonAnimation::clearTrack(int track) {
    if (track == 0) {
        // With no animation the pose falls back to the skeleton's setup pose.
        _animation = nullptr;
        _time = 0;
    }
}

void SkeletonAnimation::setTrackTime(float seconds) {
    _time = 0;
    // Going through update() reuses its looping and clamping: with a duration of 2, seeking to 5
    // lands on 1 when looping and on 2 otherwise. A negative time stays at 0.
    update(std::max(0.0f, seconds));
}

void SkeletonAnimation::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void SkeletonAnimation::update(float dt) {
    if (!_animation || dt <= 0) return;
    _time += dt;
    if (_time >= _animation->duration) {
        // fmod covers a step that spans several loops: duration 0.5 and time 1.7 give 0.2. An
        // animation played once stays at its duration and so holds its last pose.
        _time = _loop ? std::fmod(_time, _animation->duration) : _animation->duration;
    }
}

std::vector<BonePose> SkeletonAnimation::currentPose() const { return _data->pose(_animation, _time); }

void SkeletonAnimation::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || getDisplayedOpacity() == 0 || _data->slots.empty()) return;
    const std::vector<BonePose> pose = currentPose();
    // The scale is the right-hand factor, so it applies to skeleton coordinates before the node's
    // own transform.
    const AffineTransform root = nodeToWorld * AffineTransform::scaling(_scale, _scale);
    const Color3B tint = getDisplayedColor();
    const uint8_t opacity = getDisplayedOpacity();
    for (size_t i = 0; i < _data->slots.size(); ++i) {
        const AtlasRegion* region = _slotRegions[i];
        const SlotData& slot = _data->slots[i];
        if (!region || slot.color.a == 0) continue;
        const AtlasPage& page = _atlas->pages[static_cast<size_t>(region->page)];
        // Read from right to left: a corner turns about the region's centre, moves to the slot's
        // offset, then follows the bone.
        const AffineTransform place = pose[static_cast<size_t>(slot.bone)].world *
                                      AffineTransform::translation(slot.x, slot.y) *
                                      AffineTransform::rotation(slot.rotation * kDegToRad);
        const float hw = slot.width / 2, hh = slot.height / 2;
        const Vec2 corners[4] = {place.apply({-hw, -hh}), place.apply({hw, -hh}), place.apply({-hw, hh}),
                                 place.apply({hw, hh})};
        const float u0 = region->rect.getMinX() / float(page.width),
                    u1 = region->rect.getMaxX() / float(page.width);
        const float v0 = region->rect.getMinY() / float(page.height),
                    v1 = region->rect.getMaxY() / float(page.height);
        // A tint of 255 leaves the slot's channel unchanged; 200 under a tint of 128 gives 25600 /
        // 255, cut to 100.
        const Color3B color(static_cast<uint8_t>(slot.color.r * tint.r / 255),
                            static_cast<uint8_t>(slot.color.g * tint.g / 255),
                            static_cast<uint8_t>(slot.color.b * tint.b / 255));
        const Color4B c = Renderer::premultiply(color, static_cast<uint8_t>(slot.color.a * opacity / 255));
        Vertex quad[4];
        // Region rectangles count y downwards from the page's top, so the corners at -hh take the
        // larger v.
        const float us[4] = {u0, u1, u0, u1}, vs[4] = {v1, v1, v0, v0};
        for (int k = 0; k < 4; ++k) quad[k] = {corners[k].x, corners[k].y, c, us[k], vs[k]};
        renderer->drawQuads(root, quad, 1, _pages[static_cast<size_t>(region->page)].get(), nullptr,
                            BlendFunc::alphaPremultiplied());
    }
}

}  // namespace engine
