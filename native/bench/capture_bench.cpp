// Capture latency on the X display this runs on (scripts/bench starts a virtual
// one of the fixture's size): the fixture is painted as the root background, then
// whole-screen captures are taken as begin_capture takes them.
//   capture_bench <fixture.png> [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "encode/png.h"
#include "lib/capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

bool paint_root(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto image = pictorn::decode_png(bytes);
    if (!image) {
        std::fprintf(stderr, "capture_bench: cannot read %s: %s\n", path.c_str(), image.error().c_str());
        return false;
    }
    const std::vector<uint8_t> rgba = pictorn::to_rgba8(*image);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // 32-bit BGRX for the usual depth-24 TrueColor visual.
    std::vector<uint32_t> bgrx(size_t{image->width} * image->height);
    for (size_t i = 0; i < bgrx.size(); ++i) {
        bgrx[i] = (uint32_t{rgba[i * 4]} << 16) | (uint32_t{rgba[i * 4 + 1]} << 8) | rgba[i * 4 + 2];
    }
    XImage* ximage = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  0, reinterpret_cast<char*>(bgrx.data()), image->width, image->height, 32, 0);
    Pixmap pixmap = XCreatePixmap(display, root, image->width, image->height, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, ximage, 0, 0, 0, 0, image->width, image->height);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XSync(display, False);
    ximage->data = nullptr;
    XDestroyImage(ximage);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XCloseDisplay(display);
    return true;
}

double total_latency = 0;
int64_t captures = 0;
std::string screen_size;

void BM_CaptureVirtualScreen(benchmark::State& state) {
    auto environment = pictorn::system_capture_environment();
    for (auto _ : state) {
        auto payload = pictorn::capture_virtual_screen(*environment);
        if (!payload) {
            state.SkipWithError(payload.error().c_str());
            return;
        }
        total_latency += payload->latency_ms;
        ++captures;
        screen_size = std::to_string(payload->width) + "x" + std::to_string(payload->height);
        benchmark::DoNotOptimize(payload->data_url.data());
    }
    state.counters["latency_ms"] = benchmark::Counter(total_latency / double(captures));
}
BENCHMARK(BM_CaptureVirtualScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !paint_root(argv[1])) {
        std::fprintf(stderr, "usage: capture_bench <fixture.png> [benchmark flags] (on an X display)\n");
        return 2;
    }
    // The monitor list prints a line per capture: those go nowhere, the benchmark's
    // table goes to the error stream and the figure alone to the output.
    const int figure_output = dup(STDOUT_FILENO);
    if (figure_output < 0 || !std::freopen("/dev/null", "w", stdout)) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (captures == 0) return 1;
    dprintf(figure_output, "capture latency_ms %s: %.2f ms (mean of %lld captures%s)\n", screen_size.c_str(),
            total_latency / double(captures), static_cast<long long>(captures),
            screen_size == "1920x1080" ? ", target <= 15 ms" : "");
    return 0;
}
