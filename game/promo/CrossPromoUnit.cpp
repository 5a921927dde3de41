/*
 * Turns a catalogue entry into a promoted game's title, sound and animation ids by matching its
 * package id against a fixed table. The constructors fill the fields; the animation getters later
 * build file paths from the stored ids and create a new skeleton on each call. An unmatched entry
 * keeps the default game's package id, so a caller can notice the mismatch by comparing it with
 * the entry's own.
 */
#include "game/promo/CrossPromoUnit.h"

#include "engine/ui/SkeletonAnimation.h"
#include "game/shell/ResourcePaths.h"

namespace {

std::string promoSound(const char* file) { return std::string(res::kPromoSoundFolder) + file; }

}  // namespace

const std::vector<CrossPromoUnit::KnownGame>& CrossPromoUnit::knownGames() {
    // The maker's other games. Their logos, icons and jingles are made by
    // assets/ (src/PromoGames.h holds the same rows).
    static const std::vector<KnownGame> games = {
        {"com.hopworks.orbitdash", 7655, 7661, "Orbit Dash", "orbit-dash.mp3"},
        {"com.hopworks.jellytower", 7656, 7662, "Jelly Tower", "jelly-tower.mp3"},
        {"com.hopworks.rocketpup", 7657, 7663, "Rocket Pup", "rocket-pup.mp3"},
        {"com.hopworks.deepdiver", 7658, 7664, "Deep Diver", "deep-diver.mp3"},
        {"com.hopworks.candyclimb", 7659, 7665, "Candy Climb", "candy-climb.mp3"},
        {"com.hopworks.pixelfarm", 7660, 7666, "Pixel Farm", "pixel-farm.mp3"},
        {"com.hopworks.snowslide", 7667, 7668, "Snow Slide", "snow-slide.mp3"},
        {"com.hopworks.beebuzz", 7669, 7670, "Bee Buzz", "bee-buzz.mp3"},
        {"com.hopworks.tinytanks", 7671, 7672, "Tiny Tanks", "tiny-tanks.mp3"},
        {"com.hopworks.moonmaze", 7673, 7674, "Moon Maze", "moon-maze.mp3"},
    };
    return games;
}

CrossPromoUnit::CrossPromoUnit() : soundFile(promoSound(kDefaultSound)), known(false) {}

CrossPromoUnit::CrossPromoUnit(const std::vector<std::string>& entry) : soundFile(promoSound(kDefaultSound)) {
    // An entry with fewer than two fields gives an empty id, which matches no row, instead of
    // reading past the end.
    const std::string id = entry.size() > 1 ? entry[1] : std::string();
    for (const KnownGame& g : knownGames()) {
        // With a std::string on the left this compares the text, not the pointers.
        if (id != g.packageId) continue;
        packageId = g.packageId;
        animationId = g.animationId;
        logoAnimationId = g.logoAnimationId;
        title = g.title;
        soundFile = promoSound(g.soundFile);
        // Only the field count is checked, so an empty field 2 still replaces the default icon.
        if (entry.size() > 2) iconFile = entry[2];
        return;
    }
    // Reached only when no row matched; the member initializer had set this to true.
    known = false;
}

std::string CrossPromoUnit::skeletonPath(int id) {
    const std::string n = std::to_string(id);
    return std::string(res::kSkeletalSpineOtherFolder) + n + "/" + n + "a" + ".skel";
}

std::string CrossPromoUnit::atlasPath(int id) {
    const std::string n = std::to_string(id);
    return std::string(res::kSkeletalSpineOtherFolder) + n + "/" + n + "a" + ".atlas";
}

engine::RefPtr<engine::SkeletonAnimation> CrossPromoUnit::animationFor(int id) {
    auto animation = engine::SkeletonAnimation::createWithBinaryFile(skeletonPath(id), atlasPath(id), 1);
    // A failed load skips this and reaches the caller as null, which the quit panel answers with a
    // loading picture.
    if (animation) animation->setAnimation(0, "1", true);
    return animation;
}

engine::RefPtr<engine::SkeletonAnimation> CrossPromoUnit::getAnimationLogo() const {
    return animationFor(logoAnimationId);
}

engine::RefPtr<engine::SkeletonAnimation> CrossPromoUnit::getAnimation() const {
    return animationFor(animationId);
}
