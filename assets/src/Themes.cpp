#include "assets/src/Output.h"
namespace assetgen {
void addThemeJobs(Jobs&) {}
}
