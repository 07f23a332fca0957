// Monitor list from EnumDisplayMonitors with each monitor's effective DPI.
#include <shellscalingapi.h>

#include <cstdio>
#include <vector>

#include "platform/win32/capture_gdi.h"
#include "utf8.h"

namespace pictorn::platform {
namespace win32 {
namespace {

static_assert(sizeof(MONITORINFOEXW) == 104);

uint32_t positive_or_zero(LONG value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

}  // namespace

std::string utf16_to_utf8(const wchar_t* text, size_t length) {
    return *utf8::from_utf16(std::wstring_view(text, length), utf8::UnpairedSurrogate::replaced);
}

std::string dpi_outcome(HRESULT result) {
    if (SUCCEEDED(result)) return "Ok";
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = message ? utf16_to_utf8(message, length) : std::string();
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return "Err(" + std::string(code) + (text.empty() ? "" : ": " + text) + ")";
}

MonitorInfo describe_monitor(const MONITORINFOEXW& info, HRESULT dpi_result, UINT dpi_x, size_t records_before) {
    MonitorInfo record;
    size_t length = 0;
    while (length < CCHDEVICENAME && info.szDevice[length] != L'\0') ++length;
    record.name = utf16_to_utf8(info.szDevice, length);
    if (record.name.empty()) record.name = "Display " + std::to_string(records_before + 1);
    record.x = info.rcMonitor.left;
    record.y = info.rcMonitor.top;
    record.width = positive_or_zero(info.rcMonitor.right - info.rcMonitor.left);
    record.height = positive_or_zero(info.rcMonitor.bottom - info.rcMonitor.top);
    record.scale_factor = SUCCEEDED(dpi_result) ? dpi_x / 96.0 : 1.0;
    record.is_primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    return record;
}

const MonitorCalls& system_monitor_calls() {
    static const MonitorCalls calls{
        EnumDisplayMonitors,
        GetMonitorInfoW,
        [](HMONITOR monitor, int type, UINT* dpi_x, UINT* dpi_y) -> HRESULT {
            return GetDpiForMonitor(monitor, static_cast<MONITOR_DPI_TYPE>(type), dpi_x, dpi_y);
        },
        GetSystemMetrics,
    };
    return calls;
}

BOOL CALLBACK monitor_enum_proc(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    const auto& [records, calls] = *reinterpret_cast<const MonitorEnumContext*>(context);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!calls->get_monitor_info(monitor, reinterpret_cast<LPMONITORINFO>(&info))) return TRUE;
    UINT dpi_x = 96, dpi_y = 96;
    const HRESULT result = calls->get_dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y);
    std::printf("GetDpiForMonitor res=%s, dpi_x=%u, dpi_y=%u\n", dpi_outcome(result).c_str(), dpi_x, dpi_y);
    std::fflush(stdout);
    records->push_back(describe_monitor(info, result, dpi_x, records->size()));
    return TRUE;
}

std::vector<MonitorInfo> list_monitors_with(const MonitorCalls& calls) {
    std::vector<MonitorInfo> records;
    MonitorEnumContext context{&records, &calls};
    calls.enum_display_monitors(nullptr, nullptr, monitor_enum_proc, reinterpret_cast<LPARAM>(&context));
    if (records.empty()) {
        MonitorInfo primary;
        primary.name = "Primary Display";
        const int width = calls.get_system_metrics(SM_CXSCREEN);
        const int height = calls.get_system_metrics(SM_CYSCREEN);
        primary.width = width > 0 ? static_cast<uint32_t>(width) : 0;
        primary.height = height > 0 ? static_cast<uint32_t>(height) : 0;
        primary.is_primary = true;
        records.push_back(std::move(primary));
    }
    return records;
}

}  // namespace win32

std::vector<MonitorInfo> list_monitors() { return win32::list_monitors_with(win32::system_monitor_calls()); }

double monitor_scale_factor_at(int32_t x, int32_t y) {
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpi_x = 96, dpi_y = 96;
    return monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) ? dpi_x / 96.0 : 1.0;
}

}  // namespace pictorn::platform
