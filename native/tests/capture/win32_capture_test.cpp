// The GDI capture backend under Wine: real screen copies and windows, and the
// GDI call sequence with each call replaced so every failure path can be taken.
#include <gtest/gtest.h>

#include <windows.h>
#include <dwmapi.h>

#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/overlay_placement.h"
#include "platform/win32/capture_gdi.h"

namespace pictorn::platform {
namespace {

using win32::GdiCalls;

// ---- GDI sequence with recorded fakes ----

struct FakeGdi {
    // One entry per recorded call, in call order, with arguments added where a test checks them.
    // Metric and last-error reads leave no entry.
    std::vector<std::string> log;
    HDESK desktop = reinterpret_cast<HDESK>(0x10);
    // The negative x shows whether the origin of the virtual screen reaches both the copy and the
    // result.
    int width = 4, height = 2, x = -4, y = 0;
    bool dc_ok = true, memory_ok = true, bitmap_ok = true;
    // How many BitBlt calls fail before one succeeds.
    int blits_failing = 0;
    int dib_lines = -1;  // -1: all lines
};
// Lambdas that become plain function pointers cannot capture, so the fakes reach their state
// through this pointer. It must point to a live FakeGdi whenever a grab runs.
FakeGdi* fake = nullptr;

// The handles are made-up values that are compared and passed around but never used as real GDI
// objects.
const auto kScreen = reinterpret_cast<HDC>(0x100);
const auto kMemory = reinterpret_cast<HDC>(0x200);
const auto kBitmap = reinterpret_cast<HBITMAP>(0x300);
const auto kPrevious = reinterpret_cast<HGDIOBJ>(0x400);

// The entries fill GdiCalls by position, so their order must follow its members. Most bodies use
// the comma operator: log first, then yield the result. The DPI awareness call reports FALSE, yet
// grabs still succeed with it, so that result must not stop a capture.
const GdiCalls kFakeCalls{
    [](DWORD, BOOL, ACCESS_MASK access) -> HDESK {
        fake->log.push_back("OpenInputDesktop " + std::to_string(access));
        return fake->desktop;
    },
    [](HDESK) -> BOOL { return fake->log.push_back("SetThreadDesktop"), TRUE; },
    [](HDESK) -> BOOL { return fake->log.push_back("CloseDesktop"), TRUE; },
    [](DPI_AWARENESS_CONTEXT) -> BOOL { return fake->log.push_back("SetProcessDpiAwarenessContext"), FALSE; },
    [](int index) -> int {
        switch (index) {
            case SM_XVIRTUALSCREEN: return fake->x;
            case SM_YVIRTUALSCREEN: return fake->y;
            case SM_CXVIRTUALSCREEN: return fake->width;
            case SM_CYVIRTUALSCREEN: return fake->height;
        }
        return 0;
    },
    [](HWND) -> HDC { return fake->log.push_back("GetDC"), fake->dc_ok ? kScreen : nullptr; },
    [](HDC) -> HDC { return fake->log.push_back("CreateCompatibleDC"), fake->memory_ok ? kMemory : nullptr; },
    [](HDC, int, int) -> HBITMAP {
        return fake->log.push_back("CreateCompatibleBitmap"), fake->bitmap_ok ? kBitmap : nullptr;
    },
    [](HDC, HGDIOBJ object) -> HGDIOBJ {
        // Both calls return kPrevious. Passing it back in later is what logs "SelectObject
        // previous", so the log shows that the old object was put back before the release.
        fake->log.push_back(object == kBitmap ? "SelectObject bitmap" : "SelectObject previous");
        return kPrevious;
    },
    [](HDC, int, int, int, int, HDC, int sx, int sy, DWORD rop) -> BOOL {
        char text[64];
        // The source origin and the raster operation are what tell one attempt from another.
        std::snprintf(text, sizeof text, "BitBlt %d,%d 0x%08lX", sx, sy, static_cast<unsigned long>(rop));
        fake->log.push_back(text);
        // The counter drops on each call. With 1, the first call sees 1 > 0 and fails, and the
        // second sees 0 and succeeds.
        return fake->blits_failing-- > 0 ? FALSE : TRUE;
    },
    []() -> DWORD { return 6; },
    [](HDC, HBITMAP, UINT, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) -> int {
        const auto& h = info->bmiHeader;
        // The height is logged with its sign, because a negative biHeight asks for rows from top
        // to bottom.
        fake->log.push_back("GetDIBits " + std::to_string(h.biSize) + " " + std::to_string(h.biWidth) + "x" +
                            std::to_string(h.biHeight) + " " + std::to_string(h.biBitCount));
        auto* bytes = static_cast<uint8_t*>(bits);
        // Fills four bytes per pixel: 2 lines of width 4 make 8 pixels, or 32 bytes. The channels
        // differ and the fourth byte is 0, so a missed red and blue swap or a missing opaque alpha
        // shows up in the result.
        for (UINT i = 0; i < lines * static_cast<UINT>(h.biWidth); ++i) {
            bytes[i * 4 + 0] = 10;  // blue
            bytes[i * 4 + 1] = 20;  // green
            bytes[i * 4 + 2] = 30;  // red
            bytes[i * 4 + 3] = 0;
        }
        // The pixels are written even when dib_lines is 0, so the grab has to judge by the
        // returned line count and not by the buffer.
        return fake->dib_lines < 0 ? static_cast<int>(lines) : fake->dib_lines;
    },
    [](HGDIOBJ) -> BOOL { return fake->log.push_back("DeleteObject"), TRUE; },
    [](HDC) -> BOOL { return fake->log.push_back("DeleteDC"), TRUE; },
    [](HWND, HDC) -> int { return fake->log.push_back("ReleaseDC"), 1; },
};

// The order matters: a bitmap should be deselected before it is deleted, and the memory DC goes
// before the screen DC it was made from.
const std::vector<std::string> kRelease = {"SelectObject previous", "DeleteObject", "DeleteDC", "ReleaseDC"};

// A log shorter than n comes back whole, so the comparison fails normally instead of stepping
// before the start of the vector.
std::vector<std::string> tail(const std::vector<std::string>& log, size_t n) {
    return log.size() < n ? log : std::vector<std::string>(log.end() - n, log.end());
}

TEST(GdiSequence, FailuresReleaseInOrderAndNameTheirStep) {
    struct Case {
        const char* name;
        // Each function changes one field of an otherwise working fake, so the grab stops at
        // exactly that step.
        void (*arrange)(FakeGdi&);
        const char* error;
        // The end of the log, which shows what was released after the failure. For bad dimensions
        // it is still the DPI call, which proves that no DC had been requested. Without a bitmap
        // there is nothing to deselect or delete, so just the two DCs are given back.
        std::vector<std::string> last_calls;
    } cases[] = {
        {"zero width", [](FakeGdi& f) { f.width = 0; }, "Invalid virtual screen dimensions detected",
         {"SetProcessDpiAwarenessContext"}},
        {"negative height", [](FakeGdi& f) { f.height = -1; }, "Invalid virtual screen dimensions detected",
         {"SetProcessDpiAwarenessContext"}},
        {"no screen DC", [](FakeGdi& f) { f.dc_ok = false; }, "Failed to obtain desktop device context (GetDC)",
         {"GetDC"}},
        {"no memory DC", [](FakeGdi& f) { f.memory_ok = false; }, "Failed to create compatible memory DC",
         {"CreateCompatibleDC", "ReleaseDC"}},
        {"no bitmap", [](FakeGdi& f) { f.bitmap_ok = false; }, "Failed to create compatible bitmap",
         {"CreateCompatibleBitmap", "DeleteDC", "ReleaseDC"}},
        {"both copies fail", [](FakeGdi& f) { f.blits_failing = 2; }, "BitBlt screen copy operation failed (err=6)",
         kRelease},
        {"no lines read", [](FakeGdi& f) { f.dib_lines = 0; }, "GetDIBits failed to extract pixel data", kRelease},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case keeps the log and the BitBlt counter from carrying over.
        FakeGdi gdi;
        c.arrange(gdi);
        fake = &gdi;
        Result<ScreenGrab> grab = win32::grab_virtual_screen_with(kFakeCalls);
        ASSERT_FALSE(grab.ok()) << c.name;
        EXPECT_EQ(grab.error(), c.error) << c.name;
        EXPECT_EQ(tail(gdi.log, c.last_calls.size()), c.last_calls) << c.name;
    }
    fake = nullptr;
}

TEST(GdiSequence, SecondCopyWithoutCaptureBltRescuesTheFirst) {
    FakeGdi gdi;
    gdi.blits_failing = 1;
    fake = &gdi;
    Result<ScreenGrab> grab = win32::grab_virtual_screen_with(kFakeCalls);
    fake = nullptr;
    ASSERT_TRUE(grab.ok()) << grab.error();
    // The two BitBlt entries differ in the 0x40000000 bit, CAPTUREBLT: the first try sets it and
    // the second uses plain SRCCOPY. In the GetDIBits entry, 40 is the header size, -2 the
    // top-down height and 32 the bits per pixel.
    const std::vector<std::string> expected = {
        "OpenInputDesktop 511", "SetThreadDesktop", "CloseDesktop", "SetProcessDpiAwarenessContext", "GetDC",
        "CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject bitmap", "BitBlt -4,0 0x40CC0020",
        "BitBlt -4,0 0x00CC0020", "GetDIBits 40 4x-2 32", "SelectObject previous", "DeleteObject", "DeleteDC",
        "ReleaseDC"};
    // The whole log is compared, so an extra, missing or reordered call fails the test.
    EXPECT_EQ(gdi.log, expected);
    EXPECT_EQ(grab->x, -4);
    EXPECT_EQ(grab->width, 4u);
    EXPECT_EQ(grab->height, 2u);
    // 4 x 2 pixels at 4 bytes each make 32 bytes, and one row is 16. The loop below reads up to
    // this size, so a mismatch ends the test here.
    ASSERT_EQ(grab->size, 32u);
    EXPECT_EQ(grab->stride, 16u);
    for (size_t i = 0; i < grab->size; i += 4) {
        // The fake's blue 10, green 20, red 30 and 0 must arrive as red 30, green 20, blue 10 and
        // alpha 255.
        EXPECT_EQ((std::vector<int>(grab->rgba + i, grab->rgba + i + 4)), (std::vector<int>{30, 20, 10, 255}));
    }
}

TEST(GdiSequence, UnusableInputDesktopIsSkipped) {
    // Both null and INVALID_HANDLE_VALUE count as no desktop, and the capture still has to
    // succeed.
    for (HDESK desktop : {static_cast<HDESK>(nullptr), reinterpret_cast<HDESK>(INVALID_HANDLE_VALUE)}) {
        FakeGdi gdi;
        gdi.desktop = desktop;
        fake = &gdi;
        Result<ScreenGrab> grab = win32::grab_virtual_screen_with(kFakeCalls);
        fake = nullptr;
        ASSERT_TRUE(grab.ok());
        // Entry 0 is OpenInputDesktop. With the DPI call right after it, the handle was neither
        // set on the thread nor closed.
        EXPECT_EQ(gdi.log[1], "SetProcessDpiAwarenessContext");
    }
}

// ---- monitor records ----

TEST(MonitorRecord, FieldsFollowTheMonitorInfo) {
    MONITORINFOEXW named{};
    // The width is 0 - (-1920) = 1920 and the height 980 - (-100) = 1080, so edges are subtracted
    // with their signs.
    named.rcMonitor = {-1920, -100, 0, 980};
    named.dwFlags = 0;
    wcscpy(named.szDevice, L"\\\\.\\DISPLAY2");
    // A DPI of 144 over the base of 96 gives the scale 1.5.
    MonitorInfo left = win32::describe_monitor(named, S_OK, 144, 0);
    EXPECT_EQ(left.name, "\\\\.\\DISPLAY2");
    EXPECT_EQ(left.x, -1920);
    EXPECT_EQ(left.y, -100);
    EXPECT_EQ(left.width, 1920u);
    EXPECT_EQ(left.height, 1080u);
    EXPECT_EQ(left.scale_factor, 1.5);
    EXPECT_FALSE(left.is_primary);

    MONITORINFOEXW unnamed{};
    // Right minus left is 5 - 10 = -5, which would wrap to a huge unsigned width, so it has to be
    // clamped to 0. The height is 10 - 10 = 0.
    unnamed.rcMonitor = {10, 10, 5, 10};
    unnamed.dwFlags = MONITORINFOF_PRIMARY;
    // With a failed HRESULT the 144 is ignored and the scale is 1.0. The empty device name is
    // replaced by one built from the zero-based index: 1 becomes "Display 2".
    MonitorInfo second = win32::describe_monitor(unnamed, E_INVALIDARG, 144, 1);
    EXPECT_EQ(second.name, "Display 2");
    EXPECT_EQ(second.width, 0u);
    EXPECT_EQ(second.height, 0u);
    EXPECT_EQ(second.scale_factor, 1.0);
    EXPECT_TRUE(second.is_primary);

    MONITORINFOEXW odd{};
    odd.szDevice[0] = L'A';
    odd.szDevice[1] = static_cast<wchar_t>(0xD800);  // lone high surrogate
    odd.szDevice[2] = L'B';
    // The lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because
    // B is a hex digit and would otherwise be read as part of the last escape.
    EXPECT_EQ(win32::describe_monitor(odd, S_OK, 96, 0).name, "A\xEF\xBF\xBD" "B");

    MONITORINFOEXW full{};
    for (auto& unit : full.szDevice) unit = L'x';  // no terminator: all 32 units
    // The conversion has to stop at the array's length, since there is no zero to find.
    EXPECT_EQ(win32::describe_monitor(full, S_OK, 96, 0).name, std::string(32, 'x'));
}

TEST(MonitorRecord, DpiOutcomeNamesTheHresult) {
    EXPECT_EQ(win32::dpi_outcome(S_OK), "Ok");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the code is left open.
    EXPECT_EQ(win32::dpi_outcome(E_INVALIDARG).rfind("Err(0x80070057", 0), 0u);
}

// ---- monitor list over replaced calls ----

struct FakeMonitor {
    // The cases below fill these fields by position, so reordering them changes what the tables
    // mean.
    bool info_ok = true;
    RECT rect{};
    DWORD flags = 0;
    const wchar_t* device = L"";
    HRESULT dpi_result = S_OK;
    // Delivered only when dpi_result is a success code.
    UINT dpi = 96;
};

struct FakeMonitors {
    std::vector<FakeMonitor> monitors;
    // What the metrics call reports. The list takes its size from here when no monitor gave a
    // record.
    int screen_width = 800, screen_height = 600;
};
// What the code under test returned to the enumeration for each monitor. It is cleared before each
// case.
std::vector<BOOL> callback_results;
FakeMonitors* monitors_fake = nullptr;

// Adding 1 keeps the first monitor's handle from being null. The lookup below subtracts it again.
HMONITOR handle_of(size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }
const FakeMonitor& monitor_of(HMONITOR handle) {
    return monitors_fake->monitors[reinterpret_cast<size_t>(handle) - 1];
}

const win32::MonitorCalls kFakeMonitorCalls{
    [](HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM context) -> BOOL {
        EXPECT_EQ(dc, nullptr);
        EXPECT_EQ(clip, nullptr);
        // The loop goes on whatever the callback returns, whereas the real enumeration stops at
        // FALSE. That is why the results are collected and checked afterwards.
        for (size_t i = 0; i < monitors_fake->monitors.size(); ++i)
            callback_results.push_back(proc(handle_of(i), nullptr, nullptr, context));
        return TRUE;
    },
    [](HMONITOR handle, LPMONITORINFO info) -> BOOL {
        // 104 is the size of MONITORINFOEXW: 40 bytes for the basic structure plus 32 two-byte
        // units for the name. The cast below relies on the caller having passed the larger one.
        EXPECT_EQ(info->cbSize, 104u);
        const FakeMonitor& monitor = monitor_of(handle);
        if (!monitor.info_ok) return FALSE;
        auto* full = reinterpret_cast<MONITORINFOEXW*>(info);
        full->rcMonitor = monitor.rect;
        full->rcWork = {0, 0, 1, 1};  // never used
        full->dwFlags = monitor.flags;
        // Copies at most 32 units and fills the rest with zeros, so an empty device string leaves
        // an empty name.
        wcsncpy(full->szDevice, monitor.device, CCHDEVICENAME);
        return TRUE;
    },
    [](HMONITOR handle, int type, UINT* dpi_x, UINT* dpi_y) -> HRESULT {
        EXPECT_EQ(type, 0);  // effective DPI
        // The caller must set 96 beforehand, because a failing call leaves both outputs untouched.
        EXPECT_EQ(*dpi_x, 96u);
        const FakeMonitor& monitor = monitor_of(handle);
        if (SUCCEEDED(monitor.dpi_result)) *dpi_x = *dpi_y = monitor.dpi;
        return monitor.dpi_result;
    },
    [](int index) -> int {
        if (index == SM_CXSCREEN) return monitors_fake->screen_width;
        if (index == SM_CYSCREEN) return monitors_fake->screen_height;
        return 0;
    },
};

TEST(MonitorList, RecordsFollowTheEnumeration) {
    struct Expected {
        std::string name;
        int32_t x, y;
        uint32_t width, height;
        double scale;
        bool primary;
    };
    struct Case {
        const char* what;
        FakeMonitors arranged;
        std::vector<Expected> records;
        // The exact standard output expected: one line for each monitor whose information could be
        // read, none for a skipped one.
        std::string lines;
    };
    const std::string line96 = "GetDpiForMonitor res=Ok, dpi_x=96, dpi_y=96\n";
    const std::string line144 = "GetDpiForMonitor res=Ok, dpi_x=144, dpi_y=144\n";
    // In the second case the failed monitor prints nothing and uses up no number, so the survivor
    // is "Display 1" with width 3200 - 1920 = 1280. When no record remains, one primary entry at
    // the origin takes the screen size, and the last case shows 0 and -5 both ending as 0.
    const Case cases[] = {
        {"two monitors, one left of and above the primary",
         {{{true, {0, 0, 1920, 1080}, MONITORINFOF_PRIMARY, L"\\\\.\\DISPLAY1", S_OK, 96},
           {true, {-1280, -200, 0, 824}, 0, L"\\\\.\\DISPLAY2", S_OK, 144}}},
         {{"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, 1.0, true},
          {"\\\\.\\DISPLAY2", -1280, -200, 1280, 1024, 1.5, false}},
         line96 + line144},
        {"monitor info fails for the first: skipped, the next one counts from 1",
         {{{false, {0, 0, 1920, 1080}, MONITORINFOF_PRIMARY, L"\\\\.\\DISPLAY1", S_OK, 96},
           {true, {1920, 0, 3200, 1024}, 0, L"", S_OK, 144}}},
         {{"Display 1", 1920, 0, 1280, 1024, 1.5, false}},
         line144},
        {"no monitor enumerated",
         {{}, 1024, 768},
         {{"Primary Display", 0, 0, 1024, 768, 1.0, true}},
         ""},
        {"every monitor skipped, screen size not positive",
         {{{false}}, 0, -5},
         {{"Primary Display", 0, 0, 0, 0, 1.0, true}},
         ""},
    };
    for (const Case& c : cases) {
        // The case is const while the fake pointer is not, so a copy is used.
        FakeMonitors arranged = c.arranged;
        monitors_fake = &arranged;
        callback_results.clear();
        ::testing::internal::CaptureStdout();
        const std::vector<MonitorInfo> records = win32::list_monitors_with(kFakeMonitorCalls);
        const std::string out = ::testing::internal::GetCapturedStdout();
        monitors_fake = nullptr;

        EXPECT_EQ(out, c.lines) << c.what;
        // The enumeration always goes on.
        EXPECT_EQ(callback_results, std::vector<BOOL>(arranged.monitors.size(), TRUE)) << c.what;
        // Stops here on a mismatch, because the loop indexes both lists together.
        ASSERT_EQ(records.size(), c.records.size()) << c.what;
        for (size_t i = 0; i < records.size(); ++i) {
            const Expected& want = c.records[i];
            EXPECT_EQ(records[i].name, want.name) << c.what;
            // int64_t holds both the signed positions and the unsigned sizes unchanged, so one
            // comparison covers all four.
            EXPECT_EQ((std::vector<int64_t>{records[i].x, records[i].y, records[i].width, records[i].height}),
                      (std::vector<int64_t>{want.x, want.y, want.width, want.height}))
                << c.what << ": " << want.name;
            EXPECT_EQ(records[i].scale_factor, want.scale) << c.what << ": " << want.name;
            EXPECT_EQ(records[i].is_primary, want.primary) << c.what << ": " << want.name;
        }
    }
}

TEST(Monitors, ListHasOneLinePerMonitor) {
    ::testing::internal::CaptureStdout();
    std::vector<MonitorInfo> monitors = list_monitors();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(monitors.empty());
    size_t lines = 0;
    // Counts matches of the line's beginning. The step by one moves past the current match so that
    // the next search finds a later one.
    for (size_t at = 0; (at = out.find("GetDpiForMonitor res=Ok, dpi_x=", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, monitors.size()) << out;
    EXPECT_EQ(out.back(), '\n');
    bool primary = false;
    for (const auto& monitor : monitors) primary = primary || monitor.is_primary;
    EXPECT_TRUE(primary);
    // SM_CXSCREEN is the primary monitor's width, so this expects the primary to come first in the
    // list.
    EXPECT_EQ(monitors[0].width, static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
}

// ---- real windows ----

HWND make_window(DWORD style, int x, int y, int width, int height) {
    // A class name can be registered once per module, so the static makes the first call do it and
    // later calls reuse it.
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"pictorn-capture-test";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        return RegisterClassW(&wc);
    }();
    (void)atom;
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"pictorn-capture-test", L"capture test", style, x, y, width,
                                  height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    // Sends the pending WM_PAINT at once instead of leaving it for the message loop.
    UpdateWindow(window);
    return window;
}

// Empties the calling thread's queue without waiting for new messages.
void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Red and a blue-heavy colour look different once red and blue are swapped, so a wrong channel
// order cannot pass.
const COLORREF kHalves[2] = {RGB(255, 0, 0), RGB(0, 128, 255)};

LRESULT CALLBACK paint_halves(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Claims the erase as done, so no background is drawn before the two halves.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return DefWindowProcW(window, message, wparam, lparam);
    // BeginPaint also validates the update region. Without it Windows would keep sending WM_PAINT.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    for (int i = 0; i < 2; ++i) {
        HBRUSH brush = CreateSolidBrush(kHalves[i]);
        // FillRect leaves out the right and bottom edges, so the halves cover columns 0 to 59 and
        // 60 to 119.
        RECT half{i * 60, 0, i * 60 + 60, 80};
        FillRect(dc, &half, brush);
        DeleteObject(brush);
    }
    EndPaint(window, &paint);
    return 0;
}

TEST(GdiCapture, CopiesAWindowTheTestDrew) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = paint_halves;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"pictorn-capture-halves";
    RegisterClassW(&wc);
    // A popup without a border has no frame, so client pixels map straight to the screen: columns
    // 40 to 159 and rows 30 to 109.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"halves", WS_POPUP | WS_VISIBLE, 40, 30, 120,
                                  80, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    auto at = [](const ScreenGrab& grab, int x, int y) {
        // Desktop coordinates are made relative to the grab's origin, which can be negative. With
        // origin (0, 0), the point (40, 30) lies 30 strides plus 160 bytes in.
        const uint8_t* p = grab.rgba + grab.stride * (y - grab.y) + (x - grab.x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Wine hands a window's pixels to the X server from its message loop, some
    // time after the paint; keep pumping until they have reached the screen.
    Result<ScreenGrab> grab = fail("not taken");
    // Under load that can take seconds, so the bound is generous.
    auto painted = [&](const ScreenGrab& shot) {
        // The first and last pixels of the window are tested, so a partly delivered paint does not
        // count.
        return at(shot, 40, 30) == std::vector<int>{255, 0, 0, 255} &&
               at(shot, 159, 109) == std::vector<int>{0, 128, 255, 255};
    };
    // Waits at most 500 x 20 ms = 10 seconds, plus the time the captures take. If no try succeeds,
    // the last grab is kept and the checks below report what it held.
    for (int attempt = 0; attempt < 500; ++attempt) {
        // With no handles to wait for, this returns on the first new message or after 20 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump_messages();
        grab = grab_virtual_screen();
        if (grab.ok() && painted(*grab)) break;
    }
    // Done before the assertions, so a failing one does not leave the topmost window on screen.
    DestroyWindow(window);
    ASSERT_TRUE(grab.ok()) << grab.error();
    EXPECT_EQ(grab->width, static_cast<uint32_t>(GetSystemMetrics(SM_CXVIRTUALSCREEN)));
    EXPECT_EQ(grab->height, static_cast<uint32_t>(GetSystemMetrics(SM_CYVIRTUALSCREEN)));
    // Widening the first factor makes the whole product size_t, so it is not computed in 32 bits.
    ASSERT_EQ(grab->size, size_t{grab->width} * grab->height * 4);
    EXPECT_EQ(at(*grab, 40, 30), (std::vector<int>{255, 0, 0, 255}));
    // Column 99 is the last red one (40 + 59) and column 100 starts the second colour.
    EXPECT_EQ(at(*grab, 99, 109), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(*grab, 100, 30), (std::vector<int>{0, 128, 255, 255}));
    EXPECT_EQ(at(*grab, 159, 109), (std::vector<int>{0, 128, 255, 255}));
    // This point is just outside the window. Its colour depends on what lies behind, so only the
    // opaque alpha is checked.
    EXPECT_EQ(at(*grab, 160, 110)[3], 255);
}

TEST(WindowBounds, FallsBackToTheWindowRectangle) {
    HWND window = make_window(WS_OVERLAPPEDWINDOW, 70, 60, 300, 200);
    SetForegroundWindow(window);
    pump_messages();
    // foreground_window_frame takes no handle, so the test means nothing unless this window is
    // really in front.
    ASSERT_EQ(GetForegroundWindow(), window);
    RECT dwm{};
    EXPECT_TRUE(FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &dwm, sizeof dwm)))
        << "this test expects Wine's DWM, which has no frame bounds";
    RECT expected{};
    GetWindowRect(window, &expected);
    std::optional<DesktopRect> frame = foreground_window_frame();
    DestroyWindow(window);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->left, expected.left);
    EXPECT_EQ(frame->top, expected.top);
    EXPECT_EQ(frame->right, expected.right);
    EXPECT_EQ(frame->bottom, expected.bottom);
}

TEST(OverlayPlacement, ClientAreaCoversTheRectangle) {
    // The window starts with a frame and at another place and size, so the style, position and
    // size must all change for the checks to pass.
    HWND hwnd = make_window(WS_OVERLAPPEDWINDOW, 200, 150, 400, 300);
    OverlayWindow window;
    window.native_handle = hwnd;
    place_overlay_client_area(window, 10, 20, 640, 360);
    pump_messages();

    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    POINT origin{0, 0};
    // Converts the client area's corner, not the window's, to screen coordinates, so a leftover
    // frame would shift it away from (10, 20).
    ClientToScreen(hwnd, &origin);
    RECT client{};
    GetClientRect(hwnd, &client);
    DestroyWindow(hwnd);
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 360);

    place_overlay_client_area(OverlayWindow(), 0, 0, 10, 10);  // no handle: nothing happens
}

}  // namespace
}  // namespace pictorn::platform
