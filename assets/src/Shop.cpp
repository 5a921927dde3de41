#include "assets/src/Output.h"
namespace assetgen {
void addShopJobs(Jobs&) {}
}
