// Screen grab, virtual-screen metrics and the active window's frame on X11.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>

#include "platform/capture.h"
#include "platform/linux/capture_x11_display.h"

namespace pictorn::platform {
namespace {

using x11::DisplayPtr;
using x11::ErrorTrap;

constexpr const char* kNoDisplay = "Failed to open X display connection (XOpenDisplay)";

// Fast path: 32-bit little-endian pixels with 8-bit channels where the masks put
// them, which is what every TrueColor depth-24/32 server hands out.
bool is_plain_bgrx(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000 &&
           image.green_mask == 0x00ff00 && image.blue_mask == 0x0000ff;
}

int mask_shift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long value = (pixel & mask) >> mask_shift(mask);
    const unsigned long max = mask >> mask_shift(mask);
    return static_cast<uint8_t>(max == 255 ? value : (value * 255 + max / 2) / max);
}

// Writes the image's pixels as opaque RGBA rows without gaps into `out`.
void convert_to_rgba(XImage& image, uint8_t* out) {
    const auto width = static_cast<size_t>(image.width);
    const auto height = static_cast<size_t>(image.height);
    if (is_plain_bgrx(image)) {
        for (size_t row = 0; row < height; ++row) {
            const auto* src = reinterpret_cast<const uint8_t*>(image.data) + row * image.bytes_per_line;
            uint8_t* dst = out + row * width * 4;
            for (size_t col = 0; col < width; ++col) {
                uint32_t pixel;
                std::memcpy(&pixel, src + col * 4, 4);
                const uint32_t rgba = 0xff000000u | ((pixel >> 16) & 0xffu) | (pixel & 0xff00u) |
                                      ((pixel & 0xffu) << 16);
                std::memcpy(dst + col * 4, &rgba, 4);
            }
        }
        return;
    }
    for (size_t row = 0; row < height; ++row) {
        uint8_t* dst = out + row * width * 4;
        for (size_t col = 0; col < width; ++col) {
            const unsigned long pixel = XGetPixel(&image, static_cast<int>(col), static_cast<int>(row));
            dst[col * 4 + 0] = channel(pixel, image.red_mask);
            dst[col * 4 + 1] = channel(pixel, image.green_mask);
            dst[col * 4 + 2] = channel(pixel, image.blue_mask);
            dst[col * 4 + 3] = 255;
        }
    }
}

// XShm copy of the root window straight into `out`; false when shared memory is
// unavailable (remote server, no extension, refused segment), so the caller can
// fall back to a plain XGetImage.
bool grab_with_shm(Display* display, int screen, uint32_t width, uint32_t height, uint8_t* out) {
    if (!XShmQueryExtension(display)) return false;
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                    ZPixmap, nullptr, &segment, width, height);
    if (!image) return false;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    bool copied = false;
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
        bool attached = false;
        {
            ErrorTrap trap(display);
            attached = XShmAttach(display, &segment) && !trap.failed();
        }
        // Marked for removal at once: the segment goes away with its last user
        // even if this process dies mid-capture.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (attached) {
            ErrorTrap trap(display);
            copied = XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes) &&
                     !trap.failed();
            XShmDetach(display, &segment);
        }
        if (copied) convert_to_rgba(*image, out);
        shmdt(segment.shmaddr);
    } else {
        shmctl(segment.shmid, IPC_RMID, nullptr);
    }
    image->data = nullptr;
    XDestroyImage(image);
    return copied;
}

bool grab_with_get_image(Display* display, int screen, uint32_t width, uint32_t height, uint8_t* out) {
    XImage* image = nullptr;
    {
        ErrorTrap trap(display);
        image = XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
        if (trap.failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) return false;
    convert_to_rgba(*image, out);
    XDestroyImage(image);
    return true;
}

std::optional<unsigned long> window_property(Display* display, Window window, const char* name, Atom type,
                                             long count, unsigned long* values) {
    Atom property = XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual_type, &actual_format,
                           &items, &remaining, &data) != Success) {
        return std::nullopt;
    }
    std::optional<unsigned long> found;
    if (data && actual_type == type && actual_format == 32 && items == static_cast<unsigned long>(count)) {
        // Format-32 properties come back as an array of longs.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (long i = 0; i < count; ++i) values[i] = longs[i];
        found = items;
    }
    if (data) XFree(data);
    return found;
}

}  // namespace

VirtualScreen virtual_screen_metrics() {
    DisplayPtr display = x11::open_display();
    if (!display) return {};
    const int screen = DefaultScreen(display.get());
    return {0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
}

Result<ScreenGrab> grab_virtual_screen() {
    DisplayPtr display = x11::open_display();
    if (!display) return fail(kNoDisplay);
    const int screen = DefaultScreen(display.get());
    const int width = DisplayWidth(display.get(), screen);
    const int height = DisplayHeight(display.get(), screen);
    if (width <= 0 || height <= 0) return fail("Invalid virtual screen dimensions detected");

    ScreenGrab grab;
    grab.width = static_cast<uint32_t>(width);
    grab.height = static_cast<uint32_t>(height);
    grab.rgba.resize(static_cast<size_t>(grab.width) * grab.height * 4);
    if (!grab_with_shm(display.get(), screen, grab.width, grab.height, grab.rgba.data()) &&
        !grab_with_get_image(display.get(), screen, grab.width, grab.height, grab.rgba.data())) {
        return fail("XGetImage screen copy operation failed");
    }
    return grab;
}

std::optional<DesktopRect> foreground_window_frame() {
    DisplayPtr display = x11::open_display();
    if (!display) return std::nullopt;
    Display* dpy = display.get();
    const Window root = DefaultRootWindow(dpy);

    unsigned long active = 0;
    if (!window_property(dpy, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, 1, &active) || active == 0 ||
        active == root) {
        return std::nullopt;
    }
    const Window window = static_cast<Window>(active);

    // The window may vanish at any moment; a failed request just means no frame.
    ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    int client_x = 0, client_y = 0;
    Window child = None;
    if (!XGetWindowAttributes(dpy, window, &attributes) ||
        !XTranslateCoordinates(dpy, window, root, 0, 0, &client_x, &client_y, &child) || trap.failed()) {
        return std::nullopt;
    }
    // _NET_FRAME_EXTENTS: left, right, top, bottom decorations the window manager adds.
    unsigned long extents[4] = {0, 0, 0, 0};
    if (!window_property(dpy, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, extents) || trap.failed()) {
        extents[0] = extents[1] = extents[2] = extents[3] = 0;
    }
    const int border = attributes.border_width;
    DesktopRect frame;
    frame.left = client_x - border - static_cast<int32_t>(extents[0]);
    frame.top = client_y - border - static_cast<int32_t>(extents[2]);
    frame.right = client_x + attributes.width + border + static_cast<int32_t>(extents[1]);
    frame.bottom = client_y + attributes.height + border + static_cast<int32_t>(extents[3]);
    return frame;
}

}  // namespace pictorn::platform
