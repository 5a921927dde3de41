/*
 * Hands each promotion report to the installed sink, or writes it to the log when there is none.
 */
#include "game/promo/PromoReports.h"

#include "engine/base/Log.h"

namespace promo {

namespace {
CrossPromoSink g_sink;
}

void sendCrossPromoReport(int ad_start, int ad_closed, int adshow_complete, int install_clicked,
                          int store_open, int game_open, const std::string& source) {
    if (g_sink) {
        g_sink(ad_start, ad_closed, adshow_complete, install_clicked, store_open, game_open, source);
        return;
    }
    // Only three of the seven values are logged; source is among those left out.
    engine::log::info("promo", "cross_promo_ad_status install_clicked=%d store_open=%d game_open=%d",
                      install_clicked, store_open, game_open);
}

// Passing an empty function brings the log line back.
void setCrossPromoSink(CrossPromoSink sink) { g_sink = std::move(sink); }

}  // namespace promo
