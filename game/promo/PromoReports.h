#pragma once
// The promotion status report ("cross_promo_ad_status") as the catalogue
// sends it. Until the statistics reports are in the tree this goes to a
// replaceable sink (tests read it); it then becomes one call of
// VEXONetworking::sendUserCrossPromoAdStatus.

#include <functional>
#include <string>

namespace promo {

using CrossPromoSink =
    std::function<void(int ad_start, int ad_closed, int adshow_complete, int install_clicked, int store_open,
                       int game_open, const std::string& source)>;

void sendCrossPromoReport(int ad_start, int ad_closed, int adshow_complete, int install_clicked,
                          int store_open, int game_open, const std::string& source);
void setCrossPromoSink(CrossPromoSink sink);

}  // namespace promo
