/*
 * Makes the process per-monitor DPI aware (version 2) with one Win32 call.
 */
#include "platform/dpi_awareness.h"

#include <windows.h>

namespace pictorn::platform {

void declare_dpi_awareness() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace pictorn::platform
