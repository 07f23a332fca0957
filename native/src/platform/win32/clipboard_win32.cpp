#include <windows.h>

#include <cstring>

#include "platform/clipboard.h"
#include "platform/environment.h"
#include "utf8.h"

namespace pictorn::platform {

namespace {

// Moveable global memory holding a copy of `size` bytes built by `fill`.
template <class Fill>
HGLOBAL global_block(size_t size, Fill fill) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    fill(static_cast<uint8_t*>(data));
    GlobalUnlock(block);
    return block;
}

// A bottom-up 32-bit BI_BITFIELDS bitmap with alpha, BGRA in memory.
HGLOBAL dibv5_block(const ClipboardImage& image) {
    const size_t row = size_t(image.width) * 4;
    const size_t pixels = row * image.height;
    return global_block(sizeof(BITMAPV5HEADER) + pixels, [&](uint8_t* out) {
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof(BITMAPV5HEADER);
        header.bV5Width = static_cast<LONG>(image.width);
        header.bV5Height = static_cast<LONG>(image.height);
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5SizeImage = static_cast<DWORD>(pixels);
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        header.bV5CSType = 0x73524742;  // LCS_sRGB ('sRGB')
        header.bV5Intent = LCS_GM_IMAGES;
        std::memcpy(out, &header, sizeof header);
        uint8_t* dib = out + sizeof header;
        for (uint32_t y = 0; y < image.height; ++y) {
            const uint8_t* source = image.rgba.data() + size_t(image.height - 1 - y) * row;
            uint8_t* target = dib + size_t(y) * row;
            for (uint32_t x = 0; x < image.width; ++x) {
                target[4 * x + 0] = source[4 * x + 2];
                target[4 * x + 1] = source[4 * x + 1];
                target[4 * x + 2] = source[4 * x + 0];
                target[4 * x + 3] = source[4 * x + 3];
            }
        }
    });
}

Error last_error(const char* what) {
    return fail(std::string(what) + ": " + os_error_text(static_cast<int>(GetLastError())));
}

// Open, empty, put every block, close. Blocks not taken by the clipboard are freed.
Result<void> replace_clipboard(std::initializer_list<std::pair<UINT, HGLOBAL>> blocks) {
    auto free_all = [&] {
        for (auto& [format, block] : blocks)
            if (block) GlobalFree(block);
    };
    for (auto& [format, block] : blocks) {
        if (!block) {
            free_all();
            return fail("Failed to write to clipboard: out of memory");
        }
    }
    if (!OpenClipboard(nullptr)) {
        Error error = last_error("Failed to open clipboard");
        free_all();
        return error;
    }
    if (!EmptyClipboard()) {
        Error error = last_error("Failed to empty clipboard");
        CloseClipboard();
        free_all();
        return error;
    }
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (!SetClipboardData(it->first, it->second)) {
            Error error = last_error("Failed to write to clipboard");
            for (auto rest = it; rest != blocks.end(); ++rest) GlobalFree(rest->second);
            CloseClipboard();
            return error;
        }
    }
    CloseClipboard();
    return {};
}

}  // namespace

Result<void> write_clipboard_image(const ClipboardImage& image) {
    if (image.rgba.size() < size_t(image.width) * image.height * 4)
        return fail("Failed to write image to clipboard: pixel data too short");
    UINT png_format = RegisterClipboardFormatW(L"PNG");
    if (!png_format) return last_error("Failed to register the PNG clipboard format");
    HGLOBAL dib = dibv5_block(image);
    HGLOBAL png = global_block(image.png.size(), [&](uint8_t* out) {
        if (!image.png.empty()) std::memcpy(out, image.png.data(), image.png.size());
    });
    return replace_clipboard({{CF_DIBV5, dib}, {png_format, png}});
}

Result<void> write_clipboard_text(const std::string& text) {
    const std::wstring wide = utf8::to_utf16<wchar_t>(text);
    HGLOBAL block = global_block((wide.size() + 1) * sizeof(wchar_t), [&](uint8_t* out) {
        std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    });
    return replace_clipboard({{CF_UNICODETEXT, block}});
}

void keep_clipboard_after_exit() {}

}  // namespace pictorn::platform
