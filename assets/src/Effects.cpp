#include "assets/src/Output.h"
namespace assetgen {
void addEffectJobs(Jobs&) {}
}
