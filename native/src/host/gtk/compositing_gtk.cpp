/*
 * Decides once per process whether web pages are composited with GL. A forced answer from the
 * environment comes first; otherwise the cheap facts are gathered and judged, and EGL is asked for
 * the renderer's name only if they do not already point to software. The same judgement then runs
 * again with the name added. An unknown name counts as hardware, so a failed probe leaves
 * compositing on.
 */
#include "host/gtk/compositing_gtk.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pictorn::host::gtk {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Unset, empty and "0" count as off; other text, "false" included, counts as on.
bool set_and_not_zero(const char* value) { return value && *value && std::string_view(value) != "0"; }

bool any_render_node() {
    // Render nodes are numbered from 128, and the first eight are tried. Opening for reading and
    // writing also tests permission: a node this user cannot open is as good as none.
    for (int minor = 128; minor < 136; ++minor) {
        const std::string node = "/dev/dri/renderD" + std::to_string(minor);
        const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

// The few EGL and GL names the probe needs, so that no EGL headers are required.
using EglDisplay = void*;
using EglConfig = void*;
using EglContext = void*;
using EglSurface = void*;
using EglInt = int32_t;
constexpr EglInt kEglNone = 0x3038, kEglSurfaceType = 0x3033, kEglPbufferBit = 0x0001,
                 kEglRenderableType = 0x3040, kEglOpenGlEs2Bit = 0x0004, kEglWidth = 0x3057, kEglHeight = 0x3056,
                 kEglContextClientVersion = 0x3098;
constexpr unsigned kEglOpenGlEsApi = 0x30A0;
constexpr unsigned kGlRenderer = 0x1F01;

}  // namespace

std::optional<bool> forced_compositing(const char* value) {
    if (!value) return std::nullopt;
    // The text is compared whole and without trimming, so an empty value or "on " with a space
    // forces nothing.
    const std::string text = lower(value);
    if (text == "on" || text == "1" || text == "yes") return true;
    if (text == "off" || text == "0" || text == "no") return false;
    return std::nullopt;
}

// Goes from the strongest evidence to the weakest, and the first hit decides. It must also work
// with facts.renderer unset, because pages_composited() calls it once before the probe to learn
// whether the probe is worth its time.
bool software_gl(const GlFacts& facts) {
    if (set_and_not_zero(facts.always_software)) return true;
    if (facts.gallium_driver) {
        const std::string driver = lower(facts.gallium_driver);
        // The variable holds a bare driver name and is compared whole, while the renderer's text
        // further down carries extra details, as in "llvmpipe (LLVM, 256 bits)", and is searched
        // for the name.
        if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr") return true;
    }
    if (!facts.render_node) return true;
    if (!facts.renderer) return false;
    const std::string renderer = lower(*facts.renderer);
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swr"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

std::optional<std::string> probe_gl_renderer() {
    // Opened at run time so that a system without EGL still starts the program; the probe then
    // just has no answer.
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!egl) return std::nullopt;
    auto sym = [egl](const char* name) { return dlsym(egl, name); };
    auto get_display = reinterpret_cast<EglDisplay (*)(void*)>(sym("eglGetDisplay"));
    auto initialize = reinterpret_cast<unsigned (*)(EglDisplay, EglInt*, EglInt*)>(sym("eglInitialize"));
    auto bind_api = reinterpret_cast<unsigned (*)(unsigned)>(sym("eglBindAPI"));
    auto choose = reinterpret_cast<unsigned (*)(EglDisplay, const EglInt*, EglConfig*, EglInt, EglInt*)>(
        sym("eglChooseConfig"));
    auto pbuffer = reinterpret_cast<EglSurface (*)(EglDisplay, EglConfig, const EglInt*)>(
        sym("eglCreatePbufferSurface"));
    auto context = reinterpret_cast<EglContext (*)(EglDisplay, EglConfig, EglContext, const EglInt*)>(
        sym("eglCreateContext"));
    auto make_current = reinterpret_cast<unsigned (*)(EglDisplay, EglSurface, EglSurface, EglContext)>(
        sym("eglMakeCurrent"));
    auto proc = reinterpret_cast<void* (*)(const char*)>(sym("eglGetProcAddress"));
    auto destroy_context = reinterpret_cast<unsigned (*)(EglDisplay, EglContext)>(sym("eglDestroyContext"));
    auto destroy_surface = reinterpret_cast<unsigned (*)(EglDisplay, EglSurface)>(sym("eglDestroySurface"));
    auto terminate = reinterpret_cast<unsigned (*)(EglDisplay)>(sym("eglTerminate"));
    // Every function is checked before the first is called, so a missing one leaves no display or
    // context to clean up. Closing the library is fine here because EGL has not been initialized
    // yet.
    if (!get_display || !initialize || !bind_api || !choose || !pbuffer || !context || !make_current || !proc ||
        !destroy_context || !destroy_surface || !terminate) {
        dlclose(egl);
        return std::nullopt;
    }
    std::optional<std::string> renderer;
    EglDisplay display = get_display(nullptr);
    EglInt major = 0, minor = 0;
    if (display && initialize(display, &major, &minor)) {
        // EGL attribute lists are key and value pairs closed by kEglNone; without that end mark
        // the driver would read past the array.
        const EglInt config_wanted[] = {kEglSurfaceType, kEglPbufferBit, kEglRenderableType, kEglOpenGlEs2Bit,
                                        kEglNone};
        const EglInt size[] = {kEglWidth, 1, kEglHeight, 1, kEglNone};
        const EglInt version[] = {kEglContextClientVersion, 2, kEglNone};
        EglConfig config = nullptr;
        EglInt found = 0;
        // eglChooseConfig can succeed with zero matches, leaving config null, hence the check of
        // found.
        if (bind_api(kEglOpenGlEsApi) && choose(display, config_wanted, &config, 1, &found) && found == 1) {
            // A 1 by 1 off-screen surface is enough: a context has to be current before
            // glGetString answers, but nothing is drawn.
            EglSurface surface = pbuffer(display, config, size);
            EglContext gl = surface ? context(display, config, nullptr, version) : nullptr;
            if (gl && make_current(display, surface, surface, gl)) {
                auto get_string = reinterpret_cast<const unsigned char* (*)(unsigned)>(proc("glGetString"));
                const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
                // The text belongs to GL, so it is copied into the string while the context still
                // exists.
                if (name) renderer = reinterpret_cast<const char*>(name);
                // A context that is still current is not really destroyed until it is released, so
                // it is released first.
                make_current(display, nullptr, nullptr, nullptr);
            }
            if (gl) destroy_context(display, gl);
            if (surface) destroy_surface(display, surface);
        }
        terminate(display);
    }
    // Left loaded: drivers do not always survive being unloaded.
    return renderer;
}

bool pages_composited() {
    // The static's initializer runs once even with several threads calling, and later changes of
    // the environment have no effect.
    static const bool composited = [] {
        if (std::optional<bool> forced = forced_compositing(std::getenv("PICTORN_COMPOSITING"))) return *forced;
        GlFacts facts;
        facts.always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        facts.gallium_driver = std::getenv("GALLIUM_DRIVER");
        facts.render_node = any_render_node();
        std::optional<std::string> renderer;
        // Only a machine with a GPU to reach needs the (slower) question to GL itself.
        if (facts.render_node && !software_gl(facts)) renderer = probe_gl_renderer();
        // facts.renderer is only a view into the local string, which therefore has to live until
        // the last software_gl call.
        if (renderer) facts.renderer = *renderer;
        return !software_gl(facts);
    }();
    return composited;
}

}  // namespace pictorn::host::gtk
