#pragma once
// String lookup for display texts. Nothing fills the dictionary: every text is
// answered unchanged.

#include <map>
#include <string>

class LocalizationManager {
public:
    static LocalizationManager* sharedManager();
    static void destroyInstance();  // tests

    std::string getLocalizedString(const std::string& key) const;
    std::string getLocalizedStringForNumber(const std::string& key) const;
    void CallAfterLoad() {}

private:
    LocalizationManager() = default;
    std::map<std::string, std::string> _strings;
};
