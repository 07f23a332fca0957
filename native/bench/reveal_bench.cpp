// Hot key to visible overlay on the X display this runs on (scripts/bench starts a
// virtual one of the fixture's size, without a window manager, which would take
// the shortcut itself): the fixture is painted as the root background, pictorn
// runs with a home of its own, and each round presses Ctrl+Win+S through XTest
// and stops the clock once the overlay is mapped and the frozen screen shows
// under its veil; Escape closes it again before the next round. The rounds
// cycle through three pictures (the fixture, its negative and its colours
// turned half-way round), so a frame left over from an earlier round cannot
// pass for this round's: from the map on, every probe must show this round's
// picture, bare (nothing drawn yet) or veiled. A probe showing an earlier
// round's veiled picture makes the round stale, any other colour (a blank or
// grey frame) makes it blank; both counts are printed with the figure.
//   reveal_bench <pictorn executable> <fixture.png> [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encode/png.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRounds = 30;
constexpr int kPictures = 3;
// The overlay page's veil: rgba(17, 17, 17, 0.5) over the frozen screen.
constexpr int kVeilGrey = 17;
constexpr int kTolerance = 12;  // colour management and dithering move a channel a little
// Hot keys closer together than this are dropped by pictorn; a margin on top.
constexpr milliseconds kBetweenPresses{450};
// How long a state may take before the run gives up: a hang, not a measurement.
constexpr milliseconds kStartDeadline{60000};
constexpr milliseconds kRoundDeadline{10000};
constexpr milliseconds kEscapeGrace{500};

struct Rgb {
    int r, g, b;
};

bool near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

Rgb veiled(Rgb c) {
    auto dim = [](int v) { return (v + kVeilGrey + 1) / 2; };
    return {dim(c.r), dim(c.g), dim(c.b)};
}

Rgb negative(Rgb c) { return {255 - c.r, 255 - c.g, 255 - c.b}; }
Rgb half_turned(Rgb c) { return {c.r ^ 0x80, c.g ^ 0x80, c.b ^ 0x80}; }

// Picture 0 is the fixture, 1 its negative, 2 its colours moved half-way round.
Rgb in_picture(Rgb c, int picture) { return picture == 0 ? c : picture == 1 ? negative(c) : half_turned(c); }
uint8_t channel_in_picture(uint8_t v, int picture) {
    return picture == 0 ? v : picture == 1 ? uint8_t(255 - v) : uint8_t(v ^ 0x80);
}

int distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

struct Probe {
    int x, y;
    Rgb bare[kPictures], veiled[kPictures];
};

struct Fixture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t{y} * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

std::optional<Fixture> read_fixture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto image = pictorn::decode_png(bytes);
    if (!image) {
        std::fprintf(stderr, "reveal_bench: cannot read %s: %s\n", path.c_str(), image.error().c_str());
        return std::nullopt;
    }
    return Fixture{image->width, image->height, pictorn::to_rgba8(*image)};
}

// One of the pictures as a pixmap for the root background.
Pixmap make_picture(Display* display, const Fixture& fixture, int picture) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // 32-bit BGRX for the usual depth-24 TrueColor visual.
    std::vector<uint32_t> bgrx(size_t{fixture.width} * fixture.height);
    for (size_t i = 0; i < bgrx.size(); ++i) {
        const uint8_t* p = &fixture.rgba[i * 4];
        bgrx[i] = (uint32_t{channel_in_picture(p[0], picture)} << 16) |
                  (uint32_t{channel_in_picture(p[1], picture)} << 8) | channel_in_picture(p[2], picture);
    }
    XImage* ximage = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  0, reinterpret_cast<char*>(bgrx.data()), fixture.width, fixture.height, 32, 0);
    Pixmap pixmap = XCreatePixmap(display, root, fixture.width, fixture.height, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, ximage, 0, 0, 0, 0, fixture.width, fixture.height);
    ximage->data = nullptr;
    XDestroyImage(ximage);
    XFreeGC(display, gc);
    return pixmap;
}

// Points spread over the screen where the veil changes the colour of every
// picture by far more than the tolerance and the veiled pictures differ as
// much, so neither a bare, a black nor another picture passes for the one due.
std::vector<Probe> choose_probes(const Fixture& fixture) {
    std::vector<Probe> probes;
    constexpr int kColumns = 32, kRows = 18;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int x = static_cast<int>(fixture.width * (2 * column + 1) / (2 * kColumns));
            const int y = static_cast<int>(fixture.height * (2 * row + 1) / (2 * kRows));
            Probe probe{x, y, {}, {}};
            for (int picture = 0; picture < kPictures; ++picture) {
                probe.bare[picture] = in_picture(fixture.at(x, y), picture);
                probe.veiled[picture] = veiled(probe.bare[picture]);
            }
            const int margin = 3 * kTolerance;
            bool clear = true;
            for (int a = 0; a < kPictures; ++a) {
                clear = clear && distance(probe.bare[a], probe.veiled[a]) > margin;
                for (int b = a + 1; b < kPictures; ++b) clear = clear && distance(probe.veiled[a], probe.veiled[b]) > margin;
            }
            if (clear) probes.push_back(probe);
        }
    }
    // Every other one keeps the polling light while still covering the screen.
    std::vector<Probe> kept;
    for (size_t i = 0; i < probes.size(); i += probes.size() > 48 ? 2 : 1) kept.push_back(probes[i]);
    return kept;
}

Rgb root_pixel(Display* display, Window root, int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1000, -1000, -1000};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

enum class Look { bare, veiled };

// What one look at the probes found, while this round's picture is due.
struct Sighting {
    bool due = true;      // every probe veiled as due
    bool stale = false;   // some probe shows an earlier picture veiled
    bool blank = false;   // some probe shows neither this picture (bare or veiled) nor an earlier one
};

Sighting look_at(Display* display, Window root, const std::vector<Probe>& probes, int picture) {
    Sighting seen;
    for (const Probe& probe : probes) {
        const Rgb pixel = root_pixel(display, root, probe.x, probe.y);
        if (near(pixel, probe.veiled[picture])) continue;
        seen.due = false;
        if (near(pixel, probe.bare[picture])) continue;
        bool earlier = false;
        for (int other = 0; other < kPictures; ++other)
            earlier = earlier || (other != picture && near(pixel, probe.veiled[other]));
        (earlier ? seen.stale : seen.blank) = true;
    }
    return seen;
}

bool root_shows(Display* display, Window root, const std::vector<Probe>& probes, int picture, Look look) {
    for (const Probe& probe : probes) {
        const Rgb want = look == Look::veiled ? probe.veiled[picture] : probe.bare[picture];
        if (!near(root_pixel(display, root, probe.x, probe.y), want)) return false;
    }
    return true;
}

bool has_name(Display* display, Window window, const char* name) {
    char* window_name = nullptr;
    if (!XFetchName(display, window, &window_name) || !window_name) return false;
    const bool same = std::string(window_name) == name;
    XFree(window_name);
    return same;
}

class Session {
public:
    Session(Display* display, const Fixture& fixture, std::vector<Probe> probes)
        : display_(display), root_(DefaultRootWindow(display)), probes_(std::move(probes)) {
        for (int picture = 0; picture < kPictures; ++picture)
            pictures_[picture] = make_picture(display_, fixture, picture);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        show_picture(0);
    }
    ~Session() {
        for (Pixmap picture : pictures_) XFreePixmap(display_, picture);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The next picture on the root window, for the next round to freeze.
    void swap_picture() { show_picture((picture_ + 1) % kPictures); }

    // Ctrl+Win+S; the clock of the round starts just before it.
    void press_shortcut() {
        wait_out_debounce();
        last_press_ = Clock::now();
        tap({XK_Control_L, XK_Super_L, XK_s});
    }

    // Escape; when the page does not take it (after the first capture it may have
    // lost its keyboard focus), a click on the overlay gives the focus back first.
    bool close_overlay() {
        tap({XK_Escape});
        if (wait_until_closed(Clock::now() + kEscapeGrace)) return true;
        ++clicked_closes_;
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        tap({XK_Escape});
        return wait_until_closed(Clock::now() + kRoundDeadline);
    }
    int clicked_closes() const { return clicked_closes_; }
    void forget_counts() { stale_rounds_ = blank_rounds_ = clicked_closes_ = 0; }
    int stale_rounds() const { return stale_rounds_; }
    int blank_rounds() const { return blank_rounds_; }

    // Waits for the overlay's map and then for the veiled frozen screen; false at the deadline.
    bool wait_until_revealed(Clock::time_point deadline) {
        while (!mapped_) {
            if (!next_event(deadline)) return false;
        }
        bool stale = false, blank = false;
        for (;;) {
            take_events();
            const Sighting seen = look_at(display_, root_, probes_, picture_);
            stale = stale || seen.stale;
            blank = blank || seen.blank;
            if (seen.due) break;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        stale_rounds_ += stale;
        blank_rounds_ += blank;
        return true;
    }

    // Waits for the overlay's unmap and the bare desktop under it.
    bool wait_until_closed(Clock::time_point deadline) {
        for (;;) {
            take_events();
            if (!mapped_ && root_shows(display_, root_, probes_, picture_, Look::bare)) return true;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
    }

    Clock::time_point last_press() const { return last_press_; }
    Clock::time_point last_map() const { return last_map_; }

private:
    void show_picture(int picture) {
        picture_ = picture;
        XSetWindowBackgroundPixmap(display_, root_, pictures_[picture]);
        XClearWindow(display_, root_);
        XSync(display_, False);
    }

    void tap(std::initializer_list<KeySym> keys) {
        for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        XFlush(display_);
    }

    void wait_out_debounce() {
        const auto ready = last_press_ + kBetweenPresses;
        if (Clock::now() < ready) std::this_thread::sleep_until(ready);
    }

    // One event of the root's children, the overlay's map state kept; false at the deadline.
    bool next_event(Clock::time_point deadline) {
        while (!XPending(display_)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        take_event();
        return true;
    }

    // The events so far: pictorn may map the overlay unseen and unmap it again
    // (as it does once after start when its pages composite).
    void take_events() {
        while (XPending(display_)) take_event();
    }

    void take_event() {
        XEvent event;
        XNextEvent(display_, &event);
        // The overlay's X window comes into being on its first showing.
        if (event.type == MapNotify && (event.xmap.window == overlay_ ||
                                        has_name(display_, event.xmap.window, "pictorn Overlay"))) {
            overlay_ = event.xmap.window;
            mapped_ = true;
            last_map_ = Clock::now();
        }
        if (event.type == UnmapNotify && event.xunmap.window == overlay_) mapped_ = false;
    }

    Display* display_;
    Window root_;
    Window overlay_ = None;
    std::vector<Probe> probes_;
    Pixmap pictures_[kPictures] = {None, None, None};
    int picture_ = 0;
    bool mapped_ = false;
    int clicked_closes_ = 0;
    int stale_rounds_ = 0;
    int blank_rounds_ = 0;
    Clock::time_point last_press_ = Clock::now() - kBetweenPresses;
    Clock::time_point last_map_;
};

struct Run {
    pid_t pid = -1;
    std::filesystem::path home;
};

// pictorn in the background with a fresh home of its own next to this program.
std::optional<Run> start_pictorn(const std::string& program) {
    std::error_code error;
    std::filesystem::path home = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "reveal-home";
    if (error) return std::nullopt;
    std::filesystem::remove_all(home, error);
    std::filesystem::create_directories(home / ".config", error);
    if (error) return std::nullopt;
    const std::string log = (home / "pictorn.log").string();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        if (chdir(home.c_str()) != 0) _exit(127);
        execl(program.c_str(), program.c_str(), "--silent", static_cast<char*>(nullptr));
        _exit(127);
    }
    return Run{pid, home};
}

void stop_pictorn(const Run& run) {
    kill(run.pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) return;
        std::this_thread::sleep_for(milliseconds(50));
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
}

Session* session = nullptr;
std::vector<double> reveal_ms;
std::vector<double> map_ms;
int missed_rounds = 0;
int stale_rounds = 0, blank_rounds = 0;

void BM_HotkeyToVisibleOverlay(benchmark::State& state) {
    for (auto _ : state) {
        session->press_shortcut();
        const Clock::time_point pressed = session->last_press();
        const bool revealed = session->wait_until_revealed(pressed + kRoundDeadline);
        const Clock::time_point shown = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - pressed).count());
        if (revealed) {
            reveal_ms.push_back(std::chrono::duration<double, std::milli>(shown - pressed).count());
            map_ms.push_back(std::chrono::duration<double, std::milli>(session->last_map() - pressed).count());
        } else {
            ++missed_rounds;
        }
        if (!session->close_overlay()) {
            state.SkipWithError("the overlay did not close on Escape");
            return;
        }
        session->swap_picture();
    }
}
BENCHMARK(BM_HotkeyToVisibleOverlay)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

// Until pictorn has grabbed its shortcuts the press reaches nobody: press until
// the overlay comes up once, then close it. That first reveal is not counted.
bool warm_up(Session& warm, Clock::time_point deadline, pid_t pictorn) {
    while (Clock::now() < deadline && waitpid(pictorn, nullptr, WNOHANG) == 0) {
        warm.press_shortcut();
        if (warm.wait_until_revealed(std::min(deadline, Clock::now() + milliseconds(2000)))) {
            if (!warm.close_overlay()) return false;
            warm.swap_picture();
            return true;
        }
    }
    return false;
}

int measure(Display* display, const std::string& program, const Fixture& fixture) {
    const std::vector<Probe> probes = choose_probes(fixture);
    if (probes.size() < 4) {
        std::fprintf(stderr, "reveal_bench: the fixture has too few points where the veil shows clearly\n");
        return 2;
    }
    std::optional<Run> run = start_pictorn(program);
    if (!run) {
        std::fprintf(stderr, "reveal_bench: cannot start %s\n", program.c_str());
        return 2;
    }
    int status = 1;
    Session measured(display, fixture, probes);
    if (!warm_up(measured, Clock::now() + kStartDeadline, run->pid)) {
        std::fprintf(stderr, "reveal_bench: Ctrl+Win+S did not bring up the overlay (log: %s)\n",
                     (run->home / "pictorn.log").c_str());
    } else {
        measured.forget_counts();  // the warm-up's showing is not one of the rounds
        session = &measured;
        benchmark::ConsoleReporter reporter;
        reporter.SetOutputStream(&std::cerr);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        session = nullptr;
        status = reveal_ms.empty() ? 1 : 0;
        if (measured.clicked_closes() > 0)
            std::fprintf(stderr, "reveal_bench: Escape alone left the overlay open %d times (closed after a click)\n",
                         measured.clicked_closes());
        stale_rounds = measured.stale_rounds();
        blank_rounds = measured.blank_rounds();
    }
    stop_pictorn(*run);
    return status;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: reveal_bench <pictorn executable> <fixture.png> [benchmark flags] (on an X display)\n");
        return 2;
    }
    std::error_code error;
    const std::string program = std::filesystem::absolute(argv[1], error).string();
    const std::optional<Fixture> fixture = read_fixture(argv[2]);
    if (!fixture) return 2;
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    benchmark::Initialize(&argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "reveal_bench: no X display\n");
        return 2;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "reveal_bench: the X server has no XTEST\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    if (DisplayWidth(display, screen) != int(fixture->width) || DisplayHeight(display, screen) != int(fixture->height)) {
        std::fprintf(stderr, "reveal_bench: the screen is %dx%d, the fixture %ux%u\n", DisplayWidth(display, screen),
                     DisplayHeight(display, screen), fixture->width, fixture->height);
        XCloseDisplay(display);
        return 2;
    }
    const int status = measure(display, program, *fixture);
    XCloseDisplay(display);
    benchmark::Shutdown();
    if (status != 0) return status;

    std::sort(reveal_ms.begin(), reveal_ms.end());
    const std::string size = std::to_string(fixture->width) + "x" + std::to_string(fixture->height);
    const std::string missed = missed_rounds ? ", " + std::to_string(missed_rounds) + " rounds missed" : "";
    const char* target = size == "1920x1080" ? ", target <= 60 ms" : size == "3840x2160" ? ", target <= 130 ms" : "";
    // pictorn inherits the setting; scripts/bench runs both ways.
    const char* compositing = std::getenv("PICTORN_COMPOSITING");
    const std::string label = compositing ? size + ", compositing " + compositing : size;
    std::printf("hot key to overlay showing the current frozen screen %s: median %.1f ms%s, min %.1f, max %.1f "
                "(%zu runs%s; window mapped at median %.1f ms)\n",
                label.c_str(), median(reveal_ms), target, reveal_ms.front(), reveal_ms.back(), reveal_ms.size(),
                missed.c_str(), median(map_ms));
    std::printf("overlay showings with an earlier capture %s: %d of %zu (blank or grey frames: %d), target 0\n",
                label.c_str(), stale_rounds, reveal_ms.size(), blank_rounds);
    return 0;
}
