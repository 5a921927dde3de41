#include "assets/src/Output.h"
namespace assetgen {
void addCharacterJobs(Jobs&) {}
}
