#include "platform/dpi_awareness.h"

namespace pictorn::platform {

// X11 has no per-process awareness: coordinates are physical pixels already.
void declare_dpi_awareness() {}

}  // namespace pictorn::platform
