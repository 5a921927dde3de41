#include "assets/src/Output.h"
namespace assetgen {
void addScreenJobs(Jobs&) {}
}
