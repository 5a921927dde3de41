#pragma once
// The catalogue of the maker's other games promoted by this one, read from
// the packaged "Images/Plist/online-config.plist", and the opening of a
// promoted game: started when installed, otherwise its store page with the
// referrer text. Both paths send an analytics event and a promotion report.
//
// Entries are the catalogue's texts split at every "," (empty fields kept):
// name, package id, icon file, app id, loading picture (optional).
// adsList is a random permutation of the "vexoad" entries minus those of the
// game's own package id; rewardAdsList holds the "vexoadReward" entries in
// the reverse of the dictionary's order (keys sorted). A missing dictionary
// or a file that is not a property list reads as empty (one log line).
//
// Created on first use (the quit panel's list); creating it also starts a
// download of a fresh catalogue into the writable folder, whose outcome the
// game ignores: the lists always come from the packaged file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "game/promo/ResourceDownloader.h"

class GameApplication;

class AdsManager : public engine::Node, public ResourceDownloaderDelegate {
public:
    static constexpr const char* kCatalogueFile = "online-config.plist";
    static constexpr const char* kDefaultLoading = "adloding-default";

    static AdsManager* sharedManager();
    static void destroyInstance();  // tests, the reset list

    // The random source of the shuffles: the C library's arc4random unless a
    // test sets one (null goes back to arc4random).
    static void setRandomSource(std::function<uint32_t()> source);

    bool init() override;
    void parseData();
    void parseDataForReward();

    std::string getAdsName(int i) const { return field(adsList, i, 0); }
    std::string getAdsBundleId(int i) const { return field(adsList, i, 1); }
    std::string getAdsIcon(int i) const { return field(adsList, i, 2); }
    std::string getAdsAppId(int i) const { return field(adsList, i, 3); }
    std::string getAdsLoading(int i) const;
    std::string getAdsRewardBundleId(int i) const { return field(rewardAdsList, i, 1); }
    int getSelectedAdsIndex() const { return selectedAdsIndex; }
    std::string getGameIdFromBundleId(const std::string& packageId) const;

    // `from` names the calling screen ("QuitPromoPanel").
    void openURLAds(const std::string& packageId, const std::string& from);
    // The referrer text for the store: own package id + "_" + from +
    // "%26utm_medium%3D" + from.
    static std::string referrerFor(const std::string& ownPackageId, const std::string& from);

    void downloadSuccess(std::string) override {}
    void downloadFailed(std::string) override {}

    // The catalogue path inside the resources.
    static std::string cataloguePath();

    using Entry = std::vector<std::string>;
    std::vector<Entry> adsList;
    std::vector<Entry> rewardAdsList;
    int selectedAdsIndex = 0;
    GameApplication* application = nullptr;

private:
    AdsManager() = default;
    // Field `f` of entry `i`; "" (and a log line) for a caller's slip.
    static std::string field(const std::vector<Entry>& list, int i, size_t f);
    // The texts of one dictionary of the catalogue, in its order.
    std::vector<Entry> readEntries(const std::string& key) const;
};
