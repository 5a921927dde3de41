/*
 * Turns the cross-promotion catalogue into two lists of other games, one shuffled and one for
 * rewards, and opens a chosen game. init reads the local file through readEntries, leaves out the
 * game's own package, then creates a downloader for the catalogue with this object as its
 * delegate. The getters read fields from the lists by position. openURLAds reports the tap and
 * then either starts the installed game or goes to its store page.
 */
#include "game/promo/AdsManager.h"

#include <stdlib.h>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/telemetry/VEXONetworking.h"

using namespace engine;

namespace {

constexpr const char* kTag = "promo";

AdsManager* g_instance = nullptr;
std::function<uint32_t()> g_random;

// Every draw in this file goes through here, so a fixed source set with setRandomSource makes the
// shuffle and the selected index repeatable.
uint32_t randomDraw() { return g_random ? g_random() : arc4random(); }

}  // namespace

AdsManager* AdsManager::sharedManager() {
    if (!g_instance) {
        auto* manager = new AdsManager();
        // The instance is stored only after init succeeds. A failure answers null and leaves
        // nothing behind, so the next call tries again.
        if (!manager->init()) {
            delete manager;
            return nullptr;
        }
        g_instance = manager;
    }
    return g_instance;
}

void AdsManager::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void AdsManager::setRandomSource(std::function<uint32_t()> source) { g_random = std::move(source); }

std::string AdsManager::cataloguePath() { return std::string(res::kPlistFolder) + kCatalogueFile; }

bool AdsManager::init() {
    if (!Node::init()) return false;
    // Must come before the parsing: readEntries splits texts through this pointer, and both parse
    // methods read ownPackageId from it.
    application = GameApplication::sharedApplication();
    adsList.clear();
    rewardAdsList.clear();
    parseData();
    parseDataForReward();
    // The lists are already filled from the local file here, so they do not wait for the download.
    ResourceDownloader* downloader =
        ResourceDownloader::create(Config::sharedManager()->promoBaseUrl + kCatalogueFile);
    downloader->delegate = this;
    return true;
}

// Each entry returned has at least two fields, which lets the parse methods read the package id at
// index 1 unchecked. A missing dictionary gives an empty list, and a bad entry is skipped without
// losing the rest.
std::vector<AdsManager::Entry> AdsManager::readEntries(const std::string& key) const {
    std::vector<Entry> out;
    const std::string path = cataloguePath();
    ValueMap root = FileUtils::getInstance()->getValueMapFromFile(path);
    auto it = root.find(key);
    if (it == root.end() || it->second.getType() != Value::Type::Map) {
        log::warn(kTag, "%s has no \"%s\" dictionary; read as empty", path.c_str(), key.c_str());
        return out;
    }
    for (const auto& [label, value] : it->second.asValueMap()) {
        if (value.getType() != Value::Type::String) {
            log::warn(kTag, "%s: entry \"%s\" of \"%s\" is not a text; left out", path.c_str(), label.c_str(),
                      key.c_str());
            continue;
        }
        Entry entry = application->componentsSeparatedByWord(value.asString(), ",");
        if (entry.size() < 2) {
            // No package id at all: nothing could be opened from it.
            log::warn(kTag, "%s: entry \"%s\" of \"%s\" has no package id; left out", path.c_str(),
                      label.c_str(), key.c_str());
            continue;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void AdsManager::parseData() {
    adsList.clear();
    std::vector<Entry> pool = readEntries("vexoad");
    while (!pool.empty()) {
        // Drawing without putting back shuffles the list. With A, B, C and draws 4, 3, 7: 4 % 3 =
        // 1 takes B, 3 % 2 = 1 takes C, 7 % 1 = 0 takes A. The game's own entry also uses up a
        // draw, though it is not kept.
        size_t i = randomDraw() % pool.size();
        if (pool[i][1] != application->ownPackageId) adsList.push_back(pool[i]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // An empty list must not reach the modulo, which would divide by zero; the index stays 0 and
    // no draw is made.
    selectedAdsIndex = adsList.empty() ? 0 : static_cast<int>(randomDraw() % adsList.size());
}

// Takes entries from the back, so A, B, C becomes C, B, A. No random draw is involved.
void AdsManager::parseDataForReward() {
    rewardAdsList.clear();
    std::vector<Entry> pool = readEntries("vexoadReward");
    while (!pool.empty()) {
        if (pool.back()[1] != application->ownPackageId) rewardAdsList.push_back(pool.back());
        pool.pop_back();
    }
}

std::string AdsManager::field(const std::vector<Entry>& list, int i, size_t f) {
    // The tests run left to right, so the entry is opened for its field count only once i is known
    // to be in range.
    if (i < 0 || static_cast<size_t>(i) >= list.size() || f >= list[static_cast<size_t>(i)].size()) {
        log::warn(kTag, "no field %zu in catalogue entry %d", f, i);
        return {};
    }
    return list[static_cast<size_t>(i)][f];
}

std::string AdsManager::getAdsLoading(int i) const {
    // A valid entry with fewer than five fields, say four, gets the default text. An index out of
    // range falls through to field, which warns and answers an empty text.
    if (i >= 0 && static_cast<size_t>(i) < adsList.size() && adsList[static_cast<size_t>(i)].size() < 5)
        return kDefaultLoading;
    return field(adsList, i, 4);
}

std::string AdsManager::getGameIdFromBundleId(const std::string& packageId) const {
    std::string id;
    // There is no early exit, so the last match in a list wins. The reward list is searched only
    // when this one gave no id or an empty one.
    for (const Entry& e : adsList)
        if (e.size() > 3 && e[1] == packageId) id = e[3];
    if (!id.empty()) return id;
    for (const Entry& e : rewardAdsList)
        if (e.size() > 3 && e[1] == packageId) id = e[3];
    return id;
}

std::string AdsManager::referrerFor(const std::string& ownPackageId, const std::string& from) {
    // %26 and %3D are the encoded & and =, which keep the medium inside a single referrer value.
    // For "a.b" and "menu" the result is "a.b_menu%26utm_medium%3Dmenu".
    return ownPackageId + "_" + from + "%26utm_medium%3D" + from;
}

void AdsManager::openURLAds(const std::string& packageId, const std::string& from) {
    VEXOApplicationWrapper* host = VEXOApplicationWrapper::sharedManager();
    // Both branches send their reports before opening anything, since the other app may push this
    // one into the background. The fifth and sixth status arguments tell the cases apart: 0, 1 for
    // an installed game and 1, 0 for the store.
    if (host->isGameInstalledWithPackageName(packageId)) {
        VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeOpenGame_" + from + "_" + packageId, "0",
                                                                 "0", 1);
        VEXONetworking::getInstance()->sendUserCrossPromoAdStatus(0, 0, 0, 1, 0, 1, "0");
        host->startInstalledGameWithPackageName(packageId);
        return;
    }
    VEXOFirebaseManager::sharedManager()->sendAnalyticsEvent("gaeOpenURL_" + from + "_" + packageId, "0", "0",
                                                             1);
    VEXONetworking::getInstance()->sendUserCrossPromoAdStatus(0, 0, 0, 1, 1, 0, "0");
    host->startGameFromPlayStoreWithPackageName(packageId, referrerFor(host->getBundleId(), from));
}
