#pragma once
// Receives the host's notification callbacks; the game schedules and shows
// nothing itself, so both are handled without effect.

#include <string>

class LocalNotificationManager {
public:
    static LocalNotificationManager* sharedManager();
    static void destroyInstance();  // tests
    void onNotificationClicked(int id);
    void onNotificationReceived(const std::string& text);

private:
    LocalNotificationManager() = default;
};
