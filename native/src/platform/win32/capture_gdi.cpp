// GDI copy of the virtual screen.
#include "platform/win32/capture_gdi.h"

#include <dwmapi.h>

#include <string>
#include <vector>

namespace pictorn::platform {
namespace win32 {

namespace {
constexpr ACCESS_MASK kAllDesktopRights = 0x1FF;
constexpr DWORD kCopyWithLayered = SRCCOPY | CAPTUREBLT;  // 0x40CC0020

// BGRx as GDI hands it out becomes RGBA, opaque, in place.
void bgrx_to_rgba(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint8_t blue = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = blue;
        pixels[i + 3] = 255;
    }
}
}  // namespace

const GdiCalls& system_gdi_calls() {
    static const GdiCalls calls{
        OpenInputDesktop, SetThreadDesktop,       CloseDesktop, SetProcessDpiAwarenessContext,
        GetSystemMetrics, GetDC,                  CreateCompatibleDC, CreateCompatibleBitmap,
        SelectObject,     BitBlt,                 GetLastError, GetDIBits,
        DeleteObject,     DeleteDC,               ReleaseDC,
    };
    return calls;
}

Result<ScreenGrab> grab_virtual_screen_with(const GdiCalls& gdi) {
    // The worker joins the desktop that receives input (it may differ from the
    // thread's own, e.g. after a switch); any failure keeps the thread's desktop.
    HDESK desktop = gdi.open_input_desktop(0, FALSE, kAllDesktopRights);
    if (desktop && desktop != reinterpret_cast<HDESK>(INVALID_HANDLE_VALUE)) {
        gdi.set_thread_desktop(desktop);
        gdi.close_desktop(desktop);
    }
    gdi.set_process_dpi_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    const int x = gdi.get_system_metrics(SM_XVIRTUALSCREEN);
    const int y = gdi.get_system_metrics(SM_YVIRTUALSCREEN);
    const int width = gdi.get_system_metrics(SM_CXVIRTUALSCREEN);
    const int height = gdi.get_system_metrics(SM_CYVIRTUALSCREEN);
    if (!(width > 0 && height > 0)) return fail("Invalid virtual screen dimensions detected");

    HDC screen = gdi.get_dc(nullptr);
    if (!screen) return fail("Failed to obtain desktop device context (GetDC)");
    HDC memory = gdi.create_compatible_dc(screen);
    if (!memory) {
        gdi.release_dc(nullptr, screen);
        return fail("Failed to create compatible memory DC");
    }
    HBITMAP bitmap = gdi.create_compatible_bitmap(screen, width, height);
    if (!bitmap) {
        gdi.delete_dc(memory);
        gdi.release_dc(nullptr, screen);
        return fail("Failed to create compatible bitmap");
    }
    HGDIOBJ previous = gdi.select_object(memory, bitmap);
    auto release = [&] {
        gdi.select_object(memory, previous);
        gdi.delete_object(bitmap);
        gdi.delete_dc(memory);
        gdi.release_dc(nullptr, screen);
    };

    // Layered windows need CAPTUREBLT; some drivers refuse it, so try once without.
    if (!gdi.bit_blt(memory, 0, 0, width, height, screen, x, y, kCopyWithLayered) &&
        !gdi.bit_blt(memory, 0, 0, width, height, screen, x, y, SRCCOPY)) {
        const DWORD error = gdi.get_last_error();
        release();
        return fail("BitBlt screen copy operation failed (err=" + std::to_string(error) + ")");
    }

    BITMAPINFO header{};
    header.bmiHeader.biSize = 40;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = -height;  // top-down rows
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const int lines = gdi.get_di_bits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &header,
                                      DIB_RGB_COLORS);
    release();
    if (lines == 0) return fail("GetDIBits failed to extract pixel data");

    bgrx_to_rgba(pixels);
    return ScreenGrab::of_pixels(x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 std::move(pixels));
}

}  // namespace win32

VirtualScreen virtual_screen_metrics() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Result<ScreenGrab> grab_virtual_screen() { return win32::grab_virtual_screen_with(win32::system_gdi_calls()); }

std::optional<DesktopRect> foreground_window_frame() {
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    RECT rect{};
    if (FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect)) &&
        !GetWindowRect(window, &rect)) {
        return std::nullopt;
    }
    return DesktopRect{rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace pictorn::platform
