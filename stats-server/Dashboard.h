// The dashboard page (dashboard.html beside this file), built into the
// program so it runs from anywhere.
#pragma once

#include <string>

namespace stats {

std::string dashboardPage();

}  // namespace stats
