// Monitor list from RandR, with the scale the desktop asks for through Xft.dpi.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/capture.h"
#include "platform/linux/capture_x11_display.h"
#include "utf8.h"

namespace pictorn::platform {
namespace {

struct DpiQuery {
    bool ok = false;
    unsigned dpi_x = 96;
    unsigned dpi_y = 96;
};

// The resources as they are now on the root window (the copy Xlib took when the
// connection opened may be stale).
std::string current_resources(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &items, &remaining, &data) == Success &&
        data && type == XA_STRING && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data) XFree(data);
    return text;
}

// X has one DPI setting for the whole screen: the Xft.dpi resource.
DpiQuery query_xft_dpi(Display* display) {
    DpiQuery query;
    const std::string resources = current_resources(display);
    if (resources.empty()) return query;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) return query;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        const double dpi = std::strtod(value.addr, &end);
        if (end != value.addr && dpi > 0 && dpi < 10000) {
            query.ok = true;
            query.dpi_x = query.dpi_y = static_cast<unsigned>(dpi + 0.5);
        }
    }
    XrmDestroyDatabase(database);
    return query;
}

void print_dpi_line(const DpiQuery& query) {
    std::printf("GetDpiForMonitor res=%s, dpi_x=%u, dpi_y=%u\n",
                query.ok ? "Ok" : "Err(Xft.dpi is not set)", query.dpi_x, query.dpi_y);
    std::fflush(stdout);
}

uint32_t positive_or_zero(int value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

bool contains_root_origin(const MonitorInfo& monitor) {
    return monitor.x <= 0 && monitor.y <= 0 && int64_t{monitor.x} + monitor.width > 0 &&
           int64_t{monitor.y} + monitor.height > 0;
}

// Without a primary output (the default on Xvfb and many single-screen setups)
// the monitor at the root origin stands in for it, so that desktop coordinates
// have their (0, 0) on a primary monitor; failing that, the first one.
void ensure_a_primary(std::vector<MonitorInfo>& monitors) {
    if (monitors.empty()) return;
    for (const MonitorInfo& monitor : monitors)
        if (monitor.is_primary) return;
    for (MonitorInfo& monitor : monitors) {
        if (contains_root_origin(monitor)) {
            monitor.is_primary = true;
            return;
        }
    }
    monitors.front().is_primary = true;
}

// RandR's monitors in root coordinates, one of them primary; empty without RandR.
std::vector<MonitorInfo> randr_monitors(Display* dpy) {
    std::vector<MonitorInfo> monitors;
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(dpy, &event_base, &error_base)) return monitors;
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    for (int i = 0; found && i < count; ++i) {
        const XRRMonitorInfo& monitor = found[i];
        MonitorInfo info;
        if (monitor.name != None) {
            if (char* name = XGetAtomName(dpy, monitor.name)) {
                info.name = utf8::repaired(name);  // atom names carry no encoding
                XFree(name);
            }
        }
        if (info.name.empty()) info.name = "Display " + std::to_string(monitors.size() + 1);
        info.x = monitor.x;
        info.y = monitor.y;
        info.width = positive_or_zero(monitor.width);
        info.height = positive_or_zero(monitor.height);
        info.is_primary = monitor.primary != 0;
        monitors.push_back(std::move(info));
    }
    if (found) XRRFreeMonitors(found);
    ensure_a_primary(monitors);
    return monitors;
}

x11::RootPoint primary_corner(const std::vector<MonitorInfo>& monitors) {
    for (const MonitorInfo& monitor : monitors)
        if (monitor.is_primary) return {monitor.x, monitor.y};
    return {};
}

std::vector<MonitorInfo> query_monitors(bool report) {
    std::vector<MonitorInfo> monitors;
    auto& connection = x11::CaptureConnection::shared();
    auto lock = connection.lock();
    Display* dpy = connection.display();
    if (dpy) monitors = randr_monitors(dpy);
    const x11::RootPoint origin = primary_corner(monitors);
    for (MonitorInfo& monitor : monitors) {
        const DpiQuery dpi = query_xft_dpi(dpy);
        if (report) print_dpi_line(dpi);
        monitor.scale_factor = dpi.ok ? dpi.dpi_x / 96.0 : 1.0;
        monitor.x -= origin.x;
        monitor.y -= origin.y;
    }
    if (monitors.empty()) {
        MonitorInfo primary;
        primary.name = "Primary Display";
        int width = 0, height = 0;
        if (dpy && x11::root_size(dpy, width, height)) {
            primary.width = positive_or_zero(width);
            primary.height = positive_or_zero(height);
        }
        primary.is_primary = true;
        monitors.push_back(std::move(primary));
    }
    return monitors;
}

}  // namespace

x11::RootPoint x11::desktop_origin(Display* display) { return primary_corner(randr_monitors(display)); }

std::vector<MonitorInfo> list_monitors() { return query_monitors(true); }

double monitor_scale_factor_at(int32_t x, int32_t y) { return scale_factor_at(query_monitors(false), x, y); }

}  // namespace pictorn::platform
