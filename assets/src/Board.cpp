#include "assets/src/Output.h"
namespace assetgen {
void addBoardJobs(Jobs&) {}
}
