#include "app/Autoplay.h"

namespace app {

std::unique_ptr<Autoplay> createAutoplay() { return nullptr; }

}  // namespace app
