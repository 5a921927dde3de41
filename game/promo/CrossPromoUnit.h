#pragma once
// What the quit panel knows of one promoted game: built from a catalogue
// entry and looked up in the built-in table of the maker's other games
// (package id, animation id, logo animation id, title, jingle). A game that
// is not in the table keeps the default game's values and is not "known".
//
// Logo animations live in "Images/SkeletalAnimation/SpineOther/<id>/<id>a"
// with ".skel" and ".atlas", and play their animation "1" in a loop.

#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
class SkeletonAnimation;
}

class CrossPromoUnit {
public:
    struct KnownGame {
        const char* packageId;
        int animationId;
        int logoAnimationId;
        const char* title;
        const char* soundFile;  // under Sound/Ads/
    };
    // The ten rows of the built-in table.
    static const std::vector<KnownGame>& knownGames();

    static constexpr int kDefaultAnimationId = 7655;
    static constexpr int kDefaultLogoAnimationId = 7661;
    static constexpr const char* kDefaultPackageId = "com.hopworks.orbitdash";
    static constexpr const char* kDefaultTitle = "Orbit Dash";
    static constexpr const char* kDefaultSound = "orbit-dash.mp3";
    static constexpr const char* kDefaultIcon = "adicon-default-8.png";

    // No entry: the defaults, not known.
    CrossPromoUnit();
    // From a catalogue entry (its package id is field 1, its icon field 2).
    explicit CrossPromoUnit(const std::vector<std::string>& entry);

    // The logo animation (logoAnimationId), or null when its files are missing.
    engine::RefPtr<engine::SkeletonAnimation> getAnimationLogo() const;
    // The same from animationId (the panel does not use it).
    engine::RefPtr<engine::SkeletonAnimation> getAnimation() const;
    // The skeleton file of an animation id.
    static std::string skeletonPath(int id);
    static std::string atlasPath(int id);

    int animationId = kDefaultAnimationId;
    int logoAnimationId = kDefaultLogoAnimationId;
    std::string packageId = kDefaultPackageId;
    std::string iconFile = kDefaultIcon;
    std::string title = kDefaultTitle;
    std::string soundFile;
    bool known = true;

private:
    static engine::RefPtr<engine::SkeletonAnimation> animationFor(int id);
};
