#include "assets/src/Output.h"
namespace assetgen {
void addPanelJobs(Jobs&) {}
}
