#pragma once
// Whether the web views composite their pages with GL. WebKit's compositing
// costs a CPU-second per full-screen frame when GL is rendered in software, so
// it is off there; PICTORN_COMPOSITING=on or =off forces either.
#include <optional>
#include <string_view>

namespace pictorn::host::gtk {

// What GL looks like on this machine, as far as the choice goes.
struct GlFacts {
    const char* always_software = nullptr;  // LIBGL_ALWAYS_SOFTWARE
    const char* gallium_driver = nullptr;   // GALLIUM_DRIVER
    bool render_node = false;               // a GPU render node can be opened
    std::optional<std::string_view> renderer;  // GL_RENDERER, when asked for
};

// "on"/"1"/"yes" and "off"/"0"/"no" (any case); anything else forces nothing.
std::optional<bool> forced_compositing(const char* value);

// True when GL is rendered by the CPU: asked for by the environment, no GPU to
// reach, or a software renderer's name.
bool software_gl(const GlFacts& facts);

// The choice for this process, worked out once: the environment's, else on
// unless GL is rendered in software.
bool pages_composited();

// The renderer's name through EGL (loaded only for this), or none.
std::optional<std::string> probe_gl_renderer();

}  // namespace pictorn::host::gtk
