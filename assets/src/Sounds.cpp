#include "assets/src/Output.h"
namespace assetgen {
void addSoundJobs(Jobs&) {}
}
