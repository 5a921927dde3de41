// The paced full-screen interstitial: due checks on the engine's clock and
// the alternation between Facebook and AdMob.

#include "game/ads/FBANManager.h"
#include "game/ads/NativeInterface.h"
#include "game/shell/Config.h"
#include "game/shell/VEXOFirebase.h"
#include "tests/support/GameFixture.h"

using testing_support::FakeHost;
using testing_support::GameTest;

namespace {

// Drives the paced interstitial through NativeInterface::showAllFullScreenAds and reads the
// outcome from the calls a fake host records and from the static state in VEXOFirebase and
// FBANManager. The first ad is due at once; after one is shown, rememberAdViewTime stamps the time
// and the next waits for the delay. An attempt that is due passes the turn to the other network,
// whether or not an ad appeared. The tests count on the starting values that InitialValues checks.
class PacingTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::Clock::instance().setEpoch(kT0);
    }
    void advance(double seconds) { engine::Clock::instance().advance(seconds); }
    static constexpr double kT0 = 1'700'000'000.0;
    const std::string kShowFb = "FBAudienceNetworkManager.showInterstitialAd2";
    const std::string kShowAdmob = "FirebaseManager.showInterstitialAd2";
};

TEST_F(PacingTest, ClockSeconds) {
    // Fractions are cut, not rounded: .999 still counts as the same second, and 0.002 more reaches
    // the next.
    engine::Clock::instance().setEpoch(kT0 + 0.999);
    EXPECT_EQ(VEXOFirebase::timeSinceEpochSec(), int64_t(kT0));
    advance(0.002);
    EXPECT_EQ(VEXOFirebase::timeSinceEpochSec(), int64_t(kT0) + 1);
}

TEST_F(PacingTest, InitialValues) {
    EXPECT_EQ(VEXOFirebase::adViewDelayTimeInSec, 15);
    // A starting value of 1 lies so far before the test's clock that a delay of 15 seconds has
    // long run out.
    EXPECT_EQ(VEXOFirebase::lastAdViewTimeInSec, 1);
    EXPECT_FALSE(VEXOFirebase::firstAdViewed);
    EXPECT_FALSE(VEXOFirebase::timerAlreadyStarted);
    EXPECT_TRUE(FBANManager::sharedManager()->facebookTurn);
}

TEST_F(PacingTest, FirstIsDueAtOnceAndRememberWaitsForAShownAd) {
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());
    VEXOFirebase::rememberAdViewTime();  // nothing shown yet: nothing remembered
    EXPECT_EQ(VEXOFirebase::lastAdViewTimeInSec, 1);
    EXPECT_FALSE(VEXOFirebase::timerAlreadyStarted);
    VEXOFirebase::setFirstAdPlayed();
    // Shown, timer waiting: compares with 1, long past.
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());
    VEXOFirebase::rememberAdViewTime();
    EXPECT_EQ(VEXOFirebase::lastAdViewTimeInSec, int64_t(kT0));
    advance(100);
    VEXOFirebase::rememberAdViewTime();  // counting already: kept
    EXPECT_EQ(VEXOFirebase::lastAdViewTimeInSec, int64_t(kT0));
}

TEST_F(PacingTest, FirstGameOverWithFacebookLoadedShowsIt) {
    FakeHost& fake = useFakeHost();
    fake.bools["FBAudienceNetworkManager.isInterstitialAdLoaded2"] = true;
    // Set to true beforehand so that the false checked below proves the show stopped the timer.
    VEXOFirebase::timerAlreadyStarted = true;
    NativeInterface::showAllFullScreenAds();
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{"FBAudienceNetworkManager.isInterstitialAdLoaded2", kShowFb}));
    EXPECT_FALSE(FBANManager::sharedManager()->facebookTurn);
    EXPECT_TRUE(VEXOFirebase::firstAdViewed);
    EXPECT_FALSE(VEXOFirebase::timerAlreadyStarted);
}

TEST_F(PacingTest, FirstGameOverWithFacebookNotLoadedRequestsOneAndNextTriesAdmob) {
    FakeHost& fake = useFakeHost();
    fake.bools["FirebaseManager.isInterstitialAdsAvailable2"] = true;
    NativeInterface::showAllFullScreenAds();
    EXPECT_EQ(fake.callNames(), (std::vector<std::string>{"FBAudienceNetworkManager.isInterstitialAdLoaded2",
                                                          "FBAudienceNetworkManager.initInterstitialAd2"}));
    EXPECT_EQ(fake.calls[1].args,
              (std::vector<host::Arg>{Config::sharedManager()->fbanInterstitial2PlacementId}));
    EXPECT_FALSE(FBANManager::sharedManager()->facebookTurn);
    EXPECT_FALSE(VEXOFirebase::firstAdViewed);  // nothing shown: still due

    // Cleared so the next list holds the second attempt alone, which goes to AdMob because the
    // failed one passed the turn.
    fake.calls.clear();
    NativeInterface::showAllFullScreenAds();  // e.g. entering the info screen
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{"FirebaseManager.isInterstitialAdsAvailable2", kShowAdmob}));
    EXPECT_TRUE(FBANManager::sharedManager()->facebookTurn);
    EXPECT_TRUE(VEXOFirebase::firstAdViewed);
}

TEST_F(PacingTest, AdmobNotAvailableSkipsTheTurnWithoutReload) {
    FakeHost& fake = useFakeHost();
    FBANManager::sharedManager()->facebookTurn = false;
    NativeInterface::showAllFullScreenAds();
    // Only the question is asked. Facebook's branch follows a no with a load request; AdMob's
    // makes none.
    EXPECT_EQ(fake.callNames(), (std::vector<std::string>{"FirebaseManager.isInterstitialAdsAvailable2"}));
    EXPECT_TRUE(FBANManager::sharedManager()->facebookTurn);
    EXPECT_FALSE(VEXOFirebase::firstAdViewed);
}

TEST_F(PacingTest, DelayCountsFromTheNextGameStart) {
    FakeHost& fake = useFakeHost();
    fake.bools["FBAudienceNetworkManager.isInterstitialAdLoaded2"] = true;
    fake.bools["FirebaseManager.isInterstitialAdsAvailable2"] = true;
    NativeInterface::showAllFullScreenAds();  // the first: shown at once
    ASSERT_EQ(fake.callsTo(kShowFb).size(), 1u);

    // These 40 seconds do not count towards the delay, which runs from the stamp on the next line.
    // Counted from the show, the attempt at T + 14 would be 54 seconds on and due.
    advance(40);
    VEXOFirebase::rememberAdViewTime();  // a game starts at T
    advance(14);
    fake.calls.clear();
    NativeInterface::showAllFullScreenAds();  // game over at T + 14
    // Before the delay is over the host is not even asked, and the turn stays with AdMob.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(FBANManager::sharedManager()->facebookTurn);
    advance(1);
    NativeInterface::showAllFullScreenAds();  // T + 15: due, AdMob's turn
    EXPECT_EQ(fake.callsTo(kShowAdmob).size(), 1u);
    EXPECT_TRUE(FBANManager::sharedManager()->facebookTurn);
}

TEST_F(PacingTest, DueChecksCompareAsUnsigned) {
    VEXOFirebase::setFirstAdPlayed();
    // The stamp equals the clock here: 0 seconds is short of 15, and exactly 15 is enough.
    VEXOFirebase::rememberAdViewTime();
    EXPECT_FALSE(VEXOFirebase::isAdviewTimeDelayExpired());
    advance(15);
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());

    // A clock set back before the remembered time: the difference wraps, due.
    engine::Clock::instance().setEpoch(kT0 - 1000);
    // The difference is -1000, which as an unsigned number is far above 15.
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());

    // A negative delay never comes due once one has been shown.
    engine::Clock::instance().setEpoch(kT0);
    // As an unsigned number -1 is the largest there is, and a difference of 1,000,000 does not
    // reach it.
    VEXOFirebase::adViewDelayTimeInSec = -1;
    advance(1'000'000);
    EXPECT_FALSE(VEXOFirebase::isAdviewTimeDelayExpired());
    VEXOFirebase::firstAdViewed = false;
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());  // but the first still is

    // Every unsigned difference is at least 0, so a shown ad no longer holds back the next.
    VEXOFirebase::adViewDelayTimeInSec = 0;
    VEXOFirebase::firstAdViewed = true;
    EXPECT_TRUE(VEXOFirebase::isAdviewTimeDelayExpired());
}

TEST_F(PacingTest, NoneHostNeverShowsAndFlipsTheTurn) {
    // An odd number of rounds leaves the turn opposite to where it began; after an even one it
    // would look as if it had never moved.
    for (int i = 0; i < 3; ++i) NativeInterface::showAllFullScreenAds();
    EXPECT_FALSE(VEXOFirebase::firstAdViewed);
    EXPECT_FALSE(FBANManager::sharedManager()->facebookTurn);  // three flips from true
}

}  // namespace
