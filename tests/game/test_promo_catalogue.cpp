// The promotion catalogue (AdsManager) and the resource downloader: entry
// splitting, the shuffle and its own-package filter, opening a promoted game,
// the downloader's names, unpacking archives safely, and a real download from
// a local server.

#include <httplib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/network/HttpClient.h"
#include "engine/storage/Archive.h"
#include "engine/storage/UserDefault.h"
#include "game/promo/AdsManager.h"
#include "game/promo/ResourceDownloader.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "support/GameFixture.h"
#include "support/ZipWriter.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings file's bytes with every committed value in the file itself.
// The store's worker moves the log into the file a moment after each write,
// which changes the file's bytes with no new value; checkpointing first
// leaves nothing for it to move, so the bytes change only when something
// writes the file.
std::string settledSave(engine::UserDefault* store) {
    store->sync();
    return slurp(store->filePath());
}

class PromoTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        resources = dataDir + "res/";
        fs::create_directories(resources + "Images/Plist");
        engine::FileUtils::getInstance()->setResourceRoot(resources);
        // The catalogue download and the reports go nowhere: a closed port.
        Config::sharedManager()->promoBaseUrl = "http://127.0.0.1:1/plist/";
        Config::sharedManager()->statsBaseUrl = "http://127.0.0.1:1/trihop/";
        GameApplication::sharedApplication()->deviceUuid = "dev-1";
        engine::HttpClient::setRequestObserver([this](const std::string& url) {
            std::lock_guard<std::mutex> lock(urlsMutex);
            if (url.find("cross_promo_ad_status") != std::string::npos) reports.push_back(url);
        });
    }
    void TearDown() override {
        engine::HttpClient::setRequestObserver(nullptr);
        engine::HttpClient::destroyInstance();
        GameTest::TearDown();
    }
    // The promotion reports started so far, once `n` of them have.
    std::vector<std::string> reportsSent(size_t n) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(urlsMutex);
                if (reports.size() >= n) return reports;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(urlsMutex);
        return reports;
    }

    void writeCatalogue(const engine::ValueMap& ads, const engine::ValueMap& reward) {
        engine::ValueMap root{{"vexoad", ads}, {"vexoadReward", reward}};
        ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(
            root, resources + AdsManager::cataloguePath()));
    }
    // The random draws the shuffle will see, in order.
    void drawsAre(std::vector<uint32_t> values) {
        auto queue = std::make_shared<std::deque<uint32_t>>(values.begin(), values.end());
        AdsManager::setRandomSource([queue] {
            if (queue->empty()) return 0u;
            uint32_t v = queue->front();
            queue->pop_front();
            return v;
        });
    }

    std::string resources;
    std::mutex urlsMutex;
    std::vector<std::string> reports;
};

TEST_F(PromoTest, EntriesKeepEveryFieldAndLoadingFallsBack) {
    // n commas give n + 1 fields, empty ones included.
    writeCatalogue({{"a", "Alpha,com.a,a.png,11,alpha-load"},
                    {"b", "Beta,com.b,b.png,12"},
                    {"c", "Gamma,com.c,,13,"},
                    {"d", "Delta,com.d"},
                    {"e", "No package id at all"}},
                   {});
    drawsAre({0, 0, 0, 0, 0});  // keeps dictionary order: a, b, c, d (e is left out)
    AdsManager* ads = AdsManager::sharedManager();
    ASSERT_NE(ads, nullptr);
    ASSERT_EQ(ads->adsList.size(), 4u);
    EXPECT_EQ(ads->adsList[0], (AdsManager::Entry{"Alpha", "com.a", "a.png", "11", "alpha-load"}));
    EXPECT_EQ(ads->getAdsLoading(0), "alpha-load");
    EXPECT_EQ(ads->getAdsLoading(1), "adloding-default");  // four fields
    EXPECT_EQ(ads->adsList[2], (AdsManager::Entry{"Gamma", "com.c", "", "13", ""}));
    EXPECT_EQ(ads->getAdsLoading(2), "");   // a trailing comma: an empty last field
    EXPECT_EQ(ads->adsList[3].size(), 2u);  // one comma: two fields
    EXPECT_EQ(ads->getAdsIcon(3), "");      // a caller's slip answers "" and does not crash
    EXPECT_EQ(ads->getGameIdFromBundleId("com.b"), "12");
    EXPECT_EQ(ads->getGameIdFromBundleId("com.none"), "");
}

TEST_F(PromoTest, ShuffleFollowsTheDrawsAndDropsOnlyTheOwnPackage) {
    // ownPackageId is never filled, so only an empty package id is dropped;
    // duplicates stay.
    writeCatalogue(
        {{"1", "One,com.one,,1"}, {"2", "Two,,,2"}, {"3", "Three,com.three,,3"}, {"4", "Dup,com.one,,1"}},
        {{"r1", "R1,com.r1,,1"}, {"r2", "R2,com.r2,,2"}, {"r3", "R3,com.r3,,3"}});
    // pool [1,2,3,4]: 6 % 4 = 2 -> Three; [1,2,4]: 4 % 3 = 1 -> Two (dropped);
    // [1,4]: 1 -> Dup; [1]: One. Then the selected index 7 % 3 = 1.
    drawsAre({6, 4, 1, 9, 7});
    AdsManager* ads = AdsManager::sharedManager();
    ASSERT_NE(ads, nullptr);
    std::vector<std::string> names;
    for (size_t i = 0; i < ads->adsList.size(); ++i) names.push_back(ads->getAdsName(int(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"Three", "Dup", "One"}));
    EXPECT_EQ(ads->getSelectedAdsIndex(), 1);
    // The reward list ignores the draws: reverse dictionary order.
    ASSERT_EQ(ads->rewardAdsList.size(), 3u);
    EXPECT_EQ(ads->getAdsRewardBundleId(0), "com.r3");
    EXPECT_EQ(ads->getAdsRewardBundleId(2), "com.r1");
}

TEST_F(PromoTest, MissingOrBrokenCatalogueReadsAsEmpty) {
    std::ofstream(resources + AdsManager::cataloguePath()) << "not a property list";
    AdsManager* ads = AdsManager::sharedManager();
    ASSERT_NE(ads, nullptr);
    EXPECT_TRUE(ads->adsList.empty());
    EXPECT_TRUE(ads->rewardAdsList.empty());
    EXPECT_EQ(ads->getSelectedAdsIndex(), 0);
}

TEST_F(PromoTest, ReferrerIsBuiltExactly) {
    EXPECT_EQ(AdsManager::referrerFor("com.own.game", "QuitPromoPanel"),
              "com.own.game_QuitPromoPanel%26utm_medium%3DQuitPromoPanel");
    EXPECT_EQ(AdsManager::referrerFor("P", "X"), "P_X%26utm_medium%3DX");
}

TEST_F(PromoTest, OpenURLAdsStartsAnInstalledGameOrOpensTheStore) {
    writeCatalogue({}, {});
    FakeHost& host = useFakeHost();
    host.bools["ApplicationManager.isGameInstalledWithPackageName"] = true;
    host.strings["ApplicationManager.getApplicationPackageName"] = "com.own.game";
    AdsManager* ads = AdsManager::sharedManager();
    ASSERT_NE(ads, nullptr);

    auto analytics = [&] {
        std::vector<std::string> events;
        for (const HostCall& c : host.callsTo("FirebaseManager.logAnalyticEvent"))
            events.push_back(host::argText(c.args, 0));
        return events;
    };

    ads->openURLAds("com.other", "QuitPromoPanel");
    auto starts = host.callsTo("ApplicationManager.startInstalledGameWithPackageName");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(host::argText(starts[0].args, 0), "com.other");
    EXPECT_TRUE(host.callsTo("ApplicationManager.getApplicationPackageName").empty());  // no referrer built
    EXPECT_EQ(analytics(), (std::vector<std::string>{"gaeOpenGame_QuitPromoPanel_com.other"}));
    auto sent = reportsSent(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("&install_clicked=1&store_open=0&game_open=1&"), std::string::npos) << sent[0];

    host.bools["ApplicationManager.isGameInstalledWithPackageName"] = false;
    ads->openURLAds("com.other", "QuitPromoPanel");
    auto store = host.callsTo("ApplicationManager.startGameFromPlayStoreWithPackageName");
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(host::argText(store[0].args, 0), "com.other");
    EXPECT_EQ(host::argText(store[0].args, 1), "com.own.game_QuitPromoPanel%26utm_medium%3DQuitPromoPanel");
    EXPECT_EQ(analytics().back(), "gaeOpenURL_QuitPromoPanel_com.other");
    sent = reportsSent(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("&install_clicked=1&store_open=1&game_open=0&"), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find("&0=0&"), std::string::npos) << sent[1];  // source "0"
    EXPECT_EQ(host.callsTo("ApplicationManager.startInstalledGameWithPackageName").size(), 1u);
}

TEST(ResourceDownloaderNames, SplitAtTheLastSlashOrBackslash) {
    struct Case {
        const char* url;
        const char* folder;
        const char* file;
        bool archive;
    } cases[] = {
        {"https://h/plist/online-config.plist", "https://h/plist", "online-config.plist", false},
        {"https://h/plist/", "https://h/plist", "", false},
        {"https://h/a\\b.zip", "https://h/a", "b.zip", true},
        {"https://h/dir/x\\y/pack.png", "https://h/dir/x\\y", "pack.png", false},
        {"https://h/unzipped-logo.png", "https://h", "unzipped-logo.png", true},  // "zip" anywhere
        {"https://h/PACK.ZIP", "https://h", "PACK.ZIP", false},                   // case-sensitive
        {"plain", "", "plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ResourceDownloader::folderFromUrl(c.url), c.folder);
        EXPECT_EQ(ResourceDownloader::fileNameFromUrl(c.url), c.file);
        EXPECT_EQ(ResourceDownloader::isArchiveName(ResourceDownloader::fileNameFromUrl(c.url)), c.archive);
    }
}

// ---- unpacking -------------------------------------------------------------------

class UnzipTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        target = dataDir + "unpack/";
        outside = dataDir + "outside/";
        fs::create_directories(target);
        fs::create_directories(outside);
    }
    // Every file under the data folder except the archive, relative to it.
    std::set<std::string> filesOutsideTarget() const {
        std::set<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(dataDir)) {
            std::string p = e.path().string();
            if (e.is_regular_file() && p.rfind(target, 0) != 0 && p.find("UserDefault") == std::string::npos)
                out.insert(p.substr(dataDir.size()));
        }
        return out;
    }
    std::string target, outside;
};

TEST_F(UnzipTest, ArchivesUnpackInsideTheirFolderOnly) {
    fs::create_symlink(outside, target + "link");
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::vector<std::string> expectFiles;  // relative to the target, with content "x"
        bool deleted;
    } cases[] = {
        {"empty archive", {}, {}, true},
        {"__MACOSX and a file in a missing folder",
         {{"__MACOSX/._a.png", "junk"}, {"sub/deeper/a.png", "x"}},
         {"sub/deeper/a.png"},
         true},
        {"folder entry then a file", {{"pics/", ""}, {"pics/b.png", "x"}}, {"pics/b.png"}, true},
        {"dot-dot name", {{"../x", "x"}, {"ok.txt", "x"}}, {"ok.txt"}, false},
        {"absolute name", {{"/abs", "x"}}, {}, false},
        {"dot-dot in the middle", {{"a/../../x", "x"}}, {}, false},
        {"through a link out of the folder", {{"link/evil.txt", "x"}}, {}, false},
        {"backslash name", {{"..\\x", "x"}}, {}, false},
        {"600-byte name", {{std::string(600, 'n'), "x"}, {"after.txt", "x"}}, {"after.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : fs::directory_iterator(target))
            if (e.path().filename() != "link") fs::remove_all(e.path());
        const std::string archive = target + "pack.zip";
        ASSERT_TRUE(writeZip(archive, c.items));
        auto result = ResourceDownloader::unZipFile(archive);
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.complete, c.deleted);
        EXPECT_EQ(fs::exists(archive), !c.deleted);
        for (const std::string& f : c.expectFiles) EXPECT_EQ(slurp(target + f), "x") << f;
        EXPECT_FALSE(fs::exists(target + "__MACOSX"));
        EXPECT_TRUE(filesOutsideTarget().empty());
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST_F(UnzipTest, TruncatedArchiveKeepsWhatCameBeforeTheDamage) {
    const std::string archive = target + "pack.zip";
    std::string big(40000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) % 251);
    ASSERT_TRUE(writeZip(archive, {{"first.txt", "first"}, {"second.bin", big}, {"third.txt", "third"}}));
    std::string bytes = slurp(archive);
    // Damage the second entry's compressed data: the directory stays readable.
    size_t at = bytes.find("second.bin") + 10 + 200;
    for (size_t i = at; i < at + 64; ++i) bytes[i] = char(~bytes[i]);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    auto result = ResourceDownloader::unZipFile(archive);
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(slurp(target + "first.txt"), "first");
    EXPECT_FALSE(fs::exists(target + "second.bin"));  // no half file
    EXPECT_FALSE(fs::exists(target + "third.txt"));   // unpacking stopped
    EXPECT_TRUE(fs::exists(archive));

    // Cut short (no directory at the end): not an archive at all; kept.
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(ResourceDownloader::unZipFile(archive).opened);
    EXPECT_TRUE(fs::exists(archive));
}

// The writable folder itself, as the downloader unpacks there: entries aimed
// at the game's own files are refused however they are spelt, and the save
// on disk is left as it was.
TEST_F(UnzipTest, EntriesCannotReplaceTheGamesOwnFiles) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setIntegerForKey("COIN_COUNT", 777);
    store->flush();
    const std::string save = store->filePath();
    ASSERT_EQ(fs::path(save).parent_path(), fs::path(dataDir).parent_path());
    const std::string saved = settledSave(store);
    ASSERT_FALSE(saved.empty());
    std::ofstream(dataDir + "analytics.jsonl") << "{\"event\":\"kept\"}\n";
    fs::create_directory_symlink(".", dataDir + "self");
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {"UserDefault.sqlite", true},
        {"UserDefault.sqlite-wal", true},
        {"UserDefault.sqlite-shm", true},
        {"UserDefault.sqlite-journal", true},
        {"UserDefault.sqlite.broken-20260101-000000", true},
        {"USERDEFAULT.SQLITE", true},
        {"./UserDefault.sqlite", true},
        {"self/UserDefault.sqlite", true},  // a link back into the folder
        {"UserDefault.sqlite/", true},      // a folder in the save's place
        {"analytics.jsonl", true},
        {"host-requests.jsonl", true},
        {"online-config.plist", true},
        {"settings.zip", true},  // the archive itself
        {"sub/UserDefault.sqlite", false},
        {"UserDefault.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dataDir + "settings.zip";
        ASSERT_TRUE(writeZip(archive, {{c.name, "evil"}}));
        auto result = ResourceDownloader::unZipFile(archive);
        EXPECT_EQ(result.refused, c.refused ? 1 : 0);
        EXPECT_EQ(result.complete, !c.refused);
        EXPECT_EQ(fs::exists(archive), c.refused);
        if (!c.refused) {
            EXPECT_EQ(slurp(dataDir + c.name), "evil");
        }
        EXPECT_EQ(settledSave(store), saved);
        EXPECT_TRUE(fs::is_regular_file(save));
        EXPECT_EQ(slurp(dataDir + "analytics.jsonl"), "{\"event\":\"kept\"}\n");
        fs::remove(archive);
    }
    EXPECT_FALSE(fs::exists(dataDir + "online-config.plist"));
    EXPECT_FALSE(fs::exists(dataDir + "host-requests.jsonl"));
    EXPECT_EQ(store->getIntegerForKey("COIN_COUNT", 0), 777);
    engine::UserDefault::destroyInstance();
    EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("COIN_COUNT", 0), 777);
}

// A link inside the folder to a sibling whose name starts with the folder's
// own ("unpack" and "unpack-evil"): the folder check goes by whole path parts.
TEST_F(UnzipTest, LinkToASiblingWithTheSameStartIsRefused) {
    const std::string sibling = dataDir + "unpack-evil/";
    fs::create_directories(sibling);
    fs::create_directory_symlink("../unpack-evil", target + "near");
    const std::string archive = target + "pack.zip";
    ASSERT_TRUE(writeZip(archive, {{"near/x.txt", "x"}, {"ok.txt", "x"}}));
    auto result = ResourceDownloader::unZipFile(archive);
    EXPECT_EQ(result.refused, 1);
    EXPECT_EQ(result.written, 1);
    EXPECT_TRUE(fs::is_empty(sibling));
    EXPECT_EQ(slurp(target + "ok.txt"), "x");
}

// What one archive may unpack: over the total or over the ratio to its own
// size, nothing of it stays (not even the entries before), and the archive is
// kept; exactly the limit is fine.
TEST_F(UnzipTest, ArchivesOverTheirLimitLeaveNothing) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    store->setIntegerForKey("COIN_COUNT", 555);
    store->flush();
    const std::string saved = settledSave(store);
    const engine::UnpackLimits defaults = ResourceDownloader::unpackLimits();
    const std::string zeros(4u << 20, '\0');  // deflates to a few kilobytes
    engine::UnpackLimits small;
    small.maxTotalBytes = 1000;
    small.maxRatio = 1'000'000;
    struct Case {
        const char* what;
        engine::UnpackLimits limits;
        std::vector<ZipItem> items;
        bool refused;
    } cases[] = {
        {"the same zeros again and again",
         defaults,
         {{"a.txt", "x"}, {"z/1.bin", zeros}, {"z/2.bin", zeros}, {"z/3.bin", zeros}},
         true},
        {"one entry far over the ratio", defaults, {{"a.txt", "x"}, {"z/1.bin", zeros}}, true},
        {"exactly the total",
         small,
         {{"a.txt", std::string(600, 'a')}, {"z/1.bin", std::string(400, 'b')}},
         false},
        {"one byte over the total",
         small,
         {{"a.txt", std::string(600, 'a')}, {"z/1.bin", std::string(401, 'b')}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : fs::directory_iterator(target)) fs::remove_all(e.path());
        ResourceDownloader::setUnpackLimits(c.limits);
        const std::string archive = target + "pack.zip";
        ASSERT_TRUE(writeZip(archive, c.items));
        auto result = ResourceDownloader::unZipFile(archive);
        ResourceDownloader::setUnpackLimits(defaults);
        EXPECT_EQ(result.overLimit, c.refused);
        EXPECT_EQ(result.complete, !c.refused);
        EXPECT_EQ(fs::exists(archive), c.refused);
        if (c.refused) {
            std::vector<std::string> left;
            for (auto& e : fs::recursive_directory_iterator(target))
                if (e.path() != archive) left.push_back(e.path().string());
            EXPECT_TRUE(left.empty()) << left.front();
        } else {
            EXPECT_EQ(fs::file_size(target + "z/1.bin"), 400u);
        }
    }
    EXPECT_EQ(settledSave(store), saved);
    EXPECT_EQ(store->getIntegerForKey("COIN_COUNT", 0), 555);
}

// ---- a real download from a local server --------------------------------------

struct Recorder : ResourceDownloaderDelegate {
    std::vector<std::string> outcomes;
    void downloadSuccess(std::string name) override { outcomes.push_back("ok " + name); }
    void downloadFailed(std::string name) override { outcomes.push_back("failed " + name); }
};

class PromoDownloadThreaded : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        const std::string zipPath = dataDir + "served.zip";
        ASSERT_TRUE(writeZip(zipPath, {{"logos/7661a.atlas", "trihop-atlas 1\n"}, {"readme.txt", "hello"}}));
        archive = slurp(zipPath);
        fs::remove(zipPath);
        // The same archive with the second entry's data damaged.
        damaged = archive;
        const size_t at = damaged.find("readme.txt") + 10 + 2;
        damaged[at] = char(~damaged[at]);
        server.Get("/damaged.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(damaged, "application/zip");
        });
        // Made on first use, once (a function's static: the server's thread
        // sees it complete, which ThreadSanitizer can follow).
        server.Get("/big.zip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(bigArchive(), "application/zip");
        });
        server.Get("/plist/online-config.plist", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<plist><dict/></plist>", "application/xml");
        });
        server.Get("/pack.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(archive, "application/zip");
        });
        server.Get("/cut.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(archive.size(), "application/zip",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // half, then the connection drops
                                         sink.write(archive.data(), archive.size() / 2);
                                         return true;
                                     });
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    // An archive with a small entry and 128 MiB of zeros: long to unpack.
    static const std::string& bigArchive() {
        static const std::string bytes = [] {
            const fs::path path =
                fs::temp_directory_path() / ("trihop-big-" + std::to_string(getpid()) + ".zip");
            std::string out;
            if (writeZip(path.string(),
                         {{"small.txt", "first"}, {"zeros.bin", std::string(128u << 20, '\0')}}))
                out = slurp(path.string());
            fs::remove(path);
            return out;
        }();
        return bytes;
    }
    void TearDown() override {
        ResourceDownloader::destroyAll();
        server.stop();
        if (thread.joinable()) thread.join();
        GameTest::TearDown();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Runs frames (the main-thread queue) until `n` outcomes arrived.
    bool waitFor(const Recorder& r, size_t n) {
        for (int i = 0; i < 2000 && r.outcomes.size() < n; ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frames(2);  // the downloaders delete themselves after telling
        return r.outcomes.size() >= n;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string archive, damaged;
};

TEST_F(PromoDownloadThreaded, FilesLandInTheWritableFolderWholeOrNotAtAll) {
    Recorder recorder;
    ResourceDownloader::create(base() + "/plist/online-config.plist")->delegate = &recorder;
    ResourceDownloader::create(base() + "/pack.zip")->delegate = &recorder;
    EXPECT_TRUE(recorder.outcomes.empty());  // never inside the factory
    ASSERT_TRUE(waitFor(recorder, 2));
    EXPECT_EQ(std::set<std::string>(recorder.outcomes.begin(), recorder.outcomes.end()),
              (std::set<std::string>{"ok online-config.plist", "ok pack.zip"}));
    EXPECT_EQ(slurp(dataDir + "online-config.plist"), "<plist><dict/></plist>");
    EXPECT_EQ(slurp(dataDir + "readme.txt"), "hello");
    EXPECT_EQ(slurp(dataDir + "logos/7661a.atlas"), "trihop-atlas 1\n");
    EXPECT_FALSE(fs::exists(dataDir + "pack.zip"));  // unpacked whole, then deleted

    ResourceDownloader::create(base() + "/cut.zip")->delegate = &recorder;
    ResourceDownloader::create(base() + "/missing.plist")->delegate = &recorder;
    ResourceDownloader::create(base() + "/..")->delegate = &recorder;  // would be the folder above
    ASSERT_TRUE(waitFor(recorder, 5));
    EXPECT_EQ(std::set<std::string>(recorder.outcomes.begin() + 2, recorder.outcomes.end()),
              (std::set<std::string>{"failed cut.zip", "failed missing.plist", "failed .."}));
    for (auto& e : fs::directory_iterator(dataDir)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name.find("cut") == std::string::npos && name.find("missing") == std::string::npos)
            << name;
    }
    EXPECT_EQ(ResourceDownloader::liveCount(), 0u);

    // A whole download of a damaged archive: what came before the damage
    // stays, the archive is kept, and the delegate still hears success.
    fs::remove_all(dataDir + "logos");
    ResourceDownloader::create(base() + "/damaged.zip")->delegate = &recorder;
    ASSERT_TRUE(waitFor(recorder, 6));
    EXPECT_EQ(recorder.outcomes.back(), "ok damaged.zip");
    EXPECT_EQ(slurp(dataDir + "logos/7661a.atlas"), "trihop-atlas 1\n");
    EXPECT_TRUE(fs::exists(dataDir + "damaged.zip"));
}

// destroyAll() while a large archive is being unpacked: the worker stops at
// its next chunk, nothing of the archive is left in place, and nobody is told.
TEST_F(PromoDownloadThreaded, DestroyAllStopsAnUnpackingUnderWay) {
    ASSERT_FALSE(bigArchive().empty());  // made here, before the server's thread asks for it
    const engine::UnpackLimits defaults = ResourceDownloader::unpackLimits();
    engine::UnpackLimits roomy;
    roomy.maxTotalBytes = 1u << 30;
    roomy.maxRatio = 1u << 20;
    ResourceDownloader::setUnpackLimits(roomy);
    auto partFiles = [&] {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dataDir))
            if (e.path().filename().string().find(".part-") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    };
    Recorder recorder;
    ResourceDownloader::create(base() + "/big.zip")->delegate = &recorder;
    bool started = false;
    for (int i = 0; i < 4000 && !started; ++i) {
        frames(1);
        for (const std::string& name : partFiles()) started = started || name.starts_with("zeros.bin.part-");
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started);
    ResourceDownloader::destroyAll();
    ResourceDownloader::setUnpackLimits(defaults);
    frames(3);
    EXPECT_EQ(ResourceDownloader::liveCount(), 0u);
    EXPECT_TRUE(recorder.outcomes.empty());
    EXPECT_FALSE(fs::exists(dataDir + "zeros.bin"));
    EXPECT_FALSE(fs::exists(dataDir + "small.txt"));
    EXPECT_TRUE(partFiles().empty());
}

}  // namespace
