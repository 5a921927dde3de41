#include "app/Content.h"

#include "app/Demo.h"

namespace app {

void startContent(const Options& options) {
    (void)options;
    startDemo();
}

}  // namespace app
