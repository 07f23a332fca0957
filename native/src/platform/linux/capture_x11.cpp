// Screen grab, virtual-screen metrics and the active window's frame on X11.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <bit>
#include <cstring>

#include "platform/capture.h"
#include "platform/linux/capture_x11_display.h"

namespace pictorn::platform {
namespace {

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

// Turns BGRx in place into opaque RGBA.
void bgrx_to_rgba_in_place(XImage& image) {
    for (int row = 0; row < image.height; ++row) {
        auto* pixels = reinterpret_cast<uint8_t*>(image.data) + static_cast<size_t>(row) * image.bytes_per_line;
        for (int col = 0; col < image.width; ++col) {
            uint32_t pixel;
            std::memcpy(&pixel, pixels + col * 4, 4);
            pixel = 0xff000000u | ((pixel >> 16) & 0xffu) | (pixel & 0xff00u) | ((pixel & 0xffu) << 16);
            std::memcpy(pixels + col * 4, &pixel, 4);
        }
    }
}

// Any other pixel layout, pixel by pixel, into a buffer of its own.
std::vector<uint8_t> convert_to_rgba(XImage& image) {
    const auto width = static_cast<size_t>(image.width);
    std::vector<uint8_t> out(width * static_cast<size_t>(image.height) * 4);
    for (int row = 0; row < image.height; ++row) {
        uint8_t* dst = out.data() + static_cast<size_t>(row) * width * 4;
        for (int col = 0; col < image.width; ++col) {
            const unsigned long pixel = XGetPixel(&image, col, row);
            dst[col * 4 + 0] = channel(pixel, image.red_mask);
            dst[col * 4 + 1] = channel(pixel, image.green_mask);
            dst[col * 4 + 2] = channel(pixel, image.blue_mask);
            dst[col * 4 + 3] = 255;
        }
    }
    return out;
}

// The grab of an image of the whole root window that is ours to keep: converted
// in place when the layout allows, else copied out. The root's corner is the
// desktop point -origin.
ScreenGrab grab_of_image(XImage& image, x11::RootPoint origin, std::shared_ptr<const void> storage) {
    const auto width = static_cast<uint32_t>(image.width);
    const auto height = static_cast<uint32_t>(image.height);
    if (!is_plain_bgrx(image)) {
        return ScreenGrab::of_pixels(-origin.x, -origin.y, width, height, convert_to_rgba(image));
    }
    bgrx_to_rgba_in_place(image);
    ScreenGrab grab;
    grab.x = -origin.x;
    grab.y = -origin.y;
    grab.width = width;
    grab.height = height;
    grab.rgba = reinterpret_cast<const uint8_t*>(image.data);
    grab.stride = static_cast<size_t>(image.bytes_per_line);
    grab.size = grab.stride * height;
    grab.storage = std::move(storage);
    return grab;
}

// The shared-memory image captures reuse while the screen keeps its size. A grab
// that still holds it makes the next one take the plain path instead of waiting.
class ShmImage {
public:
    static ShmImage& shared() {
        static ShmImage image;
        return image;
    }

    // The image for this size on `display`, or null when shared memory cannot be
    // used (no extension, remote server, no segment) or the image is in use.
    XImage* acquire(Display* display, int width, int height) {
        if (unusable_ || in_use_.exchange(true)) return nullptr;
        if (image_ && (image_->width != width || image_->height != height)) release_segment(display);
        if (!image_ && !create(display, width, height)) {
            in_use_.store(false);
            return nullptr;
        }
        return image_;
    }
    void give_back() { in_use_.store(false); }

private:
    bool create(Display* display, int width, int height) {
        if (!XShmQueryExtension(display)) {
            unusable_ = true;
            return false;
        }
        const int screen = DefaultScreen(display);
        segment_ = XShmSegmentInfo{};
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                 nullptr, &segment_, width, height);
        if (!image_) return false;
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
        void* address = segment_.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment_.shmid, nullptr, 0);
        bool attached = false;
        if (address != reinterpret_cast<void*>(-1)) {
            segment_.shmaddr = image_->data = static_cast<char*>(address);
            segment_.readOnly = False;
            ErrorTrap trap(display);
            attached = XShmAttach(display, &segment_) && !trap.failed();
        }
        // Marked for removal at once: the segment goes away with its last user,
        // even if this process dies.
        if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            // A server that cannot attach (remote) will not later either.
            unusable_ = address != reinterpret_cast<void*>(-1);
            if (address != reinterpret_cast<void*>(-1)) shmdt(address);
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        return true;
    }
    void release_segment(Display* display) {
        XShmDetach(display, &segment_);
        XSync(display, False);
        shmdt(segment_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }

    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool unusable_ = false;
    std::atomic<bool> in_use_{false};
};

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

// The window's rectangle in root coordinates, border and the decorations the
// window manager announces in _NET_FRAME_EXTENTS included.
std::optional<DesktopRect> outer_frame(Display* dpy, Window root, Window window, ErrorTrap& trap) {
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

// The child of the root that holds the keyboard focus: the focus window's
// top-level ancestor, which is the frame where a window manager reparents.
// With the focus following the pointer, the top-level under the pointer.
Window focused_top_level(Display* dpy, Window root) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus == None) return None;
    if (focus == PointerRoot) {
        Window pointer_root = None, child = None;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(dpy, root, &pointer_root, &child, &root_x, &root_y, &x, &y, &mask) ||
            pointer_root != root) {
            return None;
        }
        return child;
    }
    for (Window window = focus; window != None && window != root;) {
        Window tree_root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, window, &tree_root, &parent, &children, &count)) return None;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return None;
}

}  // namespace

VirtualScreen virtual_screen_metrics() {
    auto& connection = x11::CaptureConnection::shared();
    auto lock = connection.lock();
    Display* display = connection.display();
    int width = 0, height = 0;
    if (!display || !x11::root_size(display, width, height)) return {};
    const x11::RootPoint origin = x11::desktop_origin(display);
    return {-origin.x, -origin.y, width, height};
}

Result<ScreenGrab> grab_virtual_screen() {
    auto& connection = x11::CaptureConnection::shared();
    auto lock = connection.lock();
    Display* display = connection.display();
    if (!display) return fail(kNoDisplay);
    int width = 0, height = 0;
    if (!x11::root_size(display, width, height) || width <= 0 || height <= 0) {
        return fail("Invalid virtual screen dimensions detected");
    }
    const Window root = DefaultRootWindow(display);
    const x11::RootPoint origin = x11::desktop_origin(display);

    ShmImage& shm = ShmImage::shared();
    if (XImage* image = shm.acquire(display, width, height)) {
        bool copied = false;
        {
            ErrorTrap trap(display);
            copied = XShmGetImage(display, root, image, 0, 0, AllPlanes) && !trap.failed();
        }
        if (copied) {
            // The grab holds the shared image until it is dropped.
            std::shared_ptr<const void> hold(image, [&shm](const void*) { shm.give_back(); });
            return grab_of_image(*image, origin, std::move(hold));
        }
        shm.give_back();
    }

    XImage* image = nullptr;
    {
        ErrorTrap trap(display);
        image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
        if (trap.failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) return fail("XGetImage screen copy operation failed");
    std::shared_ptr<const void> owned(image, [](const void* held) {
        XDestroyImage(const_cast<XImage*>(static_cast<const XImage*>(held)));
    });
    return grab_of_image(*image, origin, std::move(owned));
}

std::optional<DesktopRect> foreground_window_frame() {
    auto& connection = x11::CaptureConnection::shared();
    auto lock = connection.lock();
    Display* dpy = connection.display();
    if (!dpy) return std::nullopt;
    const Window root = DefaultRootWindow(dpy);

    // The window may vanish at any moment; a failed request just means no frame.
    ErrorTrap trap(dpy);
    Window window = None;
    unsigned long active = 0;
    if (window_property(dpy, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, 1, &active)) {
        window = static_cast<Window>(active);
    } else {
        // No window manager tells which window is active: the one holding
        // the keyboard focus is.
        window = focused_top_level(dpy, root);
    }
    if (window == None || window == root || trap.failed()) return std::nullopt;
    std::optional<DesktopRect> frame = outer_frame(dpy, root, window, trap);
    if (!frame) return std::nullopt;
    const x11::RootPoint origin = x11::desktop_origin(dpy);
    frame->left -= origin.x;
    frame->right -= origin.x;
    frame->top -= origin.y;
    frame->bottom -= origin.y;
    return frame;
}

}  // namespace pictorn::platform
