#include "host/gtk/compositing_gtk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pictorn::host::gtk {
namespace {

// The question to GL itself, on the display the test runs on: asked for
// software rendering, EGL names a software renderer.
TEST(GlRendererProbe, NamesTheSoftwareRendererWhenAskedForOne) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::optional<std::string> renderer = probe_gl_renderer();
    ASSERT_TRUE(renderer) << "EGL gave no renderer";
    GlFacts facts;
    facts.render_node = true;
    facts.renderer = *renderer;
    EXPECT_TRUE(software_gl(facts)) << *renderer;
}

}  // namespace
}  // namespace pictorn::host::gtk
