#pragma once
// The system clipboard. Each write replaces the clipboard's whole content.
// Linux: the GTK clipboard, which this process keeps serving (call on the GTK
// main thread); Windows: the Win32 clipboard, opened and closed per write.
#include <cstdint>
#include <span>
#include <string>

#include "result.h"

namespace pictorn::platform {

struct ClipboardImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> rgba;  // 8-bit RGBA, rows top-down without gaps
    std::span<const uint8_t> png;   // the same picture as PNG file bytes
};

// Offered as a device-independent bitmap with alpha (CF_DIBV5) and as "PNG" on
// Windows, as image/png on Linux.
Result<void> write_clipboard_image(const ClipboardImage& image);

// Unicode text.
Result<void> write_clipboard_text(const std::string& text);

// Hands the current content to the desktop's clipboard manager, if any, so it
// outlives this process. Windows keeps clipboard data by itself.
void keep_clipboard_after_exit();

}  // namespace pictorn::platform
