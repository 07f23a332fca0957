#pragma once
// Declares the process per-monitor DPI aware (version 2) where the system has the
// notion; a failure is ignored.
namespace pictorn::platform {

void declare_dpi_awareness();

}  // namespace pictorn::platform
