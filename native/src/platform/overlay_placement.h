#pragma once
// Lays a window so that the area its page draws in covers exactly a desktop
// rectangle. Every failure inside is ignored.
#include <cstdint>

#include "host/host.h"

namespace pictorn::platform {

void place_overlay_client_area(host::Window& window, int32_t x, int32_t y, int32_t width,
                               int32_t height);

}  // namespace pictorn::platform
