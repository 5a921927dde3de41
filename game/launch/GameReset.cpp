/*
 * Takes the game down layer by layer, from gameplay through promotions, shop, notifications, ads
 * and telemetry to the shell services the others lean on. Objects made on demand go through
 * destroyInstance, and values kept in class statics go through resetStatics. The order is part of
 * the contract: AdsManager, for one, keeps the GameApplication pointer it took in init, so it has
 * to be gone before GameApplication is destroyed.
 */
#include "game/launch/GameReset.h"

#include "game/ads/AdMobController.h"
#include "game/ads/FBANManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/notifications/LocalNotificationManager.h"
#include "game/promo/AdsManager.h"
#include "game/promo/ResourceDownloader.h"
#include "game/shell/Config.h"
#include "game/shell/GameApplication.h"
#include "game/shell/LocalizationManager.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "game/shop/ScrollableButton.h"
#include "game/shop/StorePanel.h"
#include "game/telemetry/VEXONetworking.h"

void resetGameState() {
    // Top floors first, so nothing reset later is reached from a stale object.
    // ---- gameplay ----
    GameScene::resetStatics();
    PEShapeCache::destroyInstance();
    // ---- promo ----
    ResourceDownloader::destroyAll();
    AdsManager::destroyInstance();
    // The random source is a global beside the manager, so deleting the manager leaves it set.
    // Null brings the next run's draws back to arc4random.
    AdsManager::setRandomSource(nullptr);
    // ---- shop ----
    ScrollableButton::resetStatics();
    StorePanel::resetStatics();
    // ---- notifications ----
    LocalNotificationManager::destroyInstance();
    // ---- ads ----
    VideoAdsManager::destroyInstance();
    AdMobController::destroyInstance();
    FBANManager::destroyInstance();
    VEXOFirebaseManager::destroyInstance();
    // ---- telemetry ----
    VEXONetworking::destroyInstance();
    // ---- shell ----
    VEXOApplicationWrapper::destroyInstance();
    LocalizationManager::destroyInstance();
    Config::destroyInstance();
    GameApplication::destroyInstance();
    VEXOFirebase::resetStatics();
    Universal::resetStatics();
}
