/*
 * Defines the folder prefixes and stored-setting keys as compile-time string constants, so that
 * code in different places spells them alike. Each folder ends in a slash, which lets a caller
 * append a bare file name directly. The keys are the literal names under which settings are saved,
 * so changing the text of one leaves the values already saved under the old name unread.
 */
#pragma once
// Resource folders and the names of the stored keys shared by every source
// file. The game's own pictures, sounds and body files sit at the root of the
// resources and are named by bare file names.

namespace res {

// ---- folders ---------------------------------------------------------------
inline constexpr const char* kFontsFolder = "fonts/";
inline constexpr const char* kDatabaseFolder = "Database/";
inline constexpr const char* kImagesFolder = "Images/";
// Nested folders repeat their whole path because constexpr character pointers cannot be joined
// with +. Moving a parent such as Images/ therefore means editing each line that starts with it.
inline constexpr const char* kShopImagesFolder = "Images/Shop/";
inline constexpr const char* kSoundFolder = "Sound/";
inline constexpr const char* kPromoSoundFolder = "Sound/Ads/";
inline constexpr const char* kPopUpSoundFolder = "Sound/PopUp/";
inline constexpr const char* kPopUpImagesFolder = "Images/PopUp/";
inline constexpr const char* kSkeletalImagesFolder = "Images/SkeletalAnimation/";
inline constexpr const char* kSkeletalAnimalFolder = "Images/SkeletalAnimation/Animal/";
inline constexpr const char* kSkeletalSpineOtherFolder = "Images/SkeletalAnimation/SpineOther/";
inline constexpr const char* kSkeletalHumanFolder = "Images/SkeletalAnimation/Human/";
inline constexpr const char* kProductLandFolder = "Images/ProductLand/";
inline constexpr const char* kStoreImagesFolder = "Images/Store/";
inline constexpr const char* kQuitPanelImagesFolder = "Images/Store/QuitPanel/";
inline constexpr const char* kButtonImagesFolder = "Images/Button/";
inline constexpr const char* kAdsImagesFolder = "Images/Ads/";
inline constexpr const char* kAdsIconFolder = "Images/Ads/Icon/";
inline constexpr const char* kAdsButtonFolder = "Images/Ads/Button/";
inline constexpr const char* kShadersFolder = "Images/Shaders/";
inline constexpr const char* kPlistFolder = "Images/Plist/";
inline constexpr const char* kEggImagesFolder = "Images/Eggs/";
inline constexpr const char* kResourceBarFolder = "Images/ResourceBar/";
// Root-relative animation folders.
inline constexpr const char* kSkeletalAnimationFolder = "SkeletalAnimation/";
// This sits below the root's SkeletalAnimation/, not below Images/SkeletalAnimation/, which
// kSkeletalImagesFolder names; the two prefixes are not interchangeable.
inline constexpr const char* kSpineFolder = "SkeletalAnimation/Spine/";
inline constexpr const char* kPuzzleGameFolder = "PuzzleGame/";

// ---- stored keys shared by every source file ----------------------------------
inline constexpr const char* kNumberOfSessionPlayed = "numberOfSessionPlayed";
inline constexpr const char* kFirstTimePlayTimeStamp = "firstTimePlayTimeStamp";
inline constexpr const char* kSessionStartTimeStamp = "sessionStartTimeStamp";
inline constexpr const char* kUserDomainIdKey = "userDomainIdKey";
inline constexpr const char* kAdCounterKey = "adCounterKey";
inline constexpr const char* kIsAdWatchCompleted = "isAdWatchCompleted";
inline constexpr const char* kWatchAdRewardAmountKey = "watchAdRewardAmountKey";
inline constexpr const char* kCrossPromoAdCounterKey = "crossPromoAdCounterKey";
inline constexpr const char* kProfileName = "profileName";
// Universal reads this price with a default of 100, and the VIP price below with a default of 400,
// when nothing is stored.
inline constexpr const char* kPurchasePrice = "purchasePrice";
inline constexpr const char* kVipPurchasePrice = "vipPurchasePrice";

}  // namespace res
