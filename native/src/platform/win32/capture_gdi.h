#pragma once
// Internals of the GDI capture, open to the Windows tests: the screen copy runs
// over a table of the GDI calls so that every failure path and its release order
// can be exercised, and the monitor record is built by a plain function.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/capture.h"

namespace pictorn::platform::win32 {

struct GdiCalls {
    HDESK(WINAPI* open_input_desktop)(DWORD, BOOL, ACCESS_MASK);
    BOOL(WINAPI* set_thread_desktop)(HDESK);
    BOOL(WINAPI* close_desktop)(HDESK);
    BOOL(WINAPI* set_process_dpi_awareness_context)(DPI_AWARENESS_CONTEXT);
    int(WINAPI* get_system_metrics)(int);
    HDC(WINAPI* get_dc)(HWND);
    HDC(WINAPI* create_compatible_dc)(HDC);
    HBITMAP(WINAPI* create_compatible_bitmap)(HDC, int, int);
    HGDIOBJ(WINAPI* select_object)(HDC, HGDIOBJ);
    BOOL(WINAPI* bit_blt)(HDC, int, int, int, int, HDC, int, int, DWORD);
    DWORD(WINAPI* get_last_error)();
    int(WINAPI* get_di_bits)(HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT);
    BOOL(WINAPI* delete_object)(HGDIOBJ);
    BOOL(WINAPI* delete_dc)(HDC);
    int(WINAPI* release_dc)(HWND, HDC);
};

const GdiCalls& system_gdi_calls();

Result<ScreenGrab> grab_virtual_screen_with(const GdiCalls& gdi);

// UTF-16 to UTF-8, every unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8(const wchar_t* text, size_t length);

// The outcome of the DPI query as the monitor line shows it: "Ok", or the
// HRESULT in hexadecimal with the system's message for it.
std::string dpi_outcome(HRESULT result);

// The record of one monitor; `records_before` names an unnamed monitor.
MonitorInfo describe_monitor(const MONITORINFOEXW& info, HRESULT dpi_result, UINT dpi_x, size_t records_before);

// The system calls of the monitor list, replaceable like the GDI ones.
struct MonitorCalls {
    BOOL(WINAPI* enum_display_monitors)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
    BOOL(WINAPI* get_monitor_info)(HMONITOR, LPMONITORINFO);
    HRESULT(WINAPI* get_dpi_for_monitor)(HMONITOR, int, UINT*, UINT*);  // the type is MONITOR_DPI_TYPE
    int(WINAPI* get_system_metrics)(int);
};

const MonitorCalls& system_monitor_calls();

// The context of monitor_enum_proc: the list being filled and the calls to use.
struct MonitorEnumContext {
    std::vector<MonitorInfo>* records;
    const MonitorCalls* calls;
};

BOOL CALLBACK monitor_enum_proc(HMONITOR monitor, HDC device_context, LPRECT rect, LPARAM context);

std::vector<MonitorInfo> list_monitors_with(const MonitorCalls& calls);

// Placement of a window by its handle; the host-facing entry forwards here.
void place_overlay_client_area(HWND window, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace pictorn::platform::win32
