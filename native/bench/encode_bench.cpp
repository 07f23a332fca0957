// Encoder figures on real screenshots: our PNG next to zlib-default libpng and
// libspng, decoding, JPEG at quality 90 and lossless WebP.
// Usage: pictorn_encode_bench <fixture.png>... [benchmark flags]
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encode/base64.h"
#include "encode/encoder.h"
#include "encode/jpeg.h"
#include "encode/png.h"
#include "encode/webp.h"

namespace {

using namespace pictorn;

// Times several image encoders and one decoder on the same screenshots and prints one median line
// per figure. main reads each file into a Fixture, decodes it once to 8-bit RGBA outside the timed
// loops, and registers a set of benchmarks that hold a pointer to it. The encoders run through
// bench_bytes, which adds output size and processor time as counters; decoding is timed on the
// untouched file bytes. LineReporter then picks the median out of the aggregates the library hands
// it. The fixtures must stay in place until the last benchmark has run.
struct Fixture {
    std::string name;
    std::vector<uint8_t> file;
    DecodedImage rgba;
};

// libpng calls this for each chunk of output; the io pointer is the vector given to
// png_set_write_fn, so the pieces are appended in order.
void write_to_memory(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// libpng with everything at its defaults (zlib level 6, adaptive filters).
std::vector<uint8_t> libpng_default(const DecodedImage& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point. The structs are freed here and the
    // empty result shows up as 0 bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_to_memory, nullptr);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Widening y first keeps the row offset out of 32-bit arithmetic. At width 1920, row 2 starts
    // at byte 15360.
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + size_t(y) * image.width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> spng_default(const DecodedImage& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Must be set before encoding, since spng_get_png_buffer below fetches the result from the
    // context's own buffer.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    // Colour type 6 is PNG's truecolour with alpha, matching the four bytes per pixel of the
    // fixture.
    ihdr.width = image.width, ihdr.height = image.height, ihdr.bit_depth = 8, ihdr.color_type = 6;
    spng_set_ihdr(ctx, &ihdr);
    std::vector<uint8_t> out;
    if (spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        // The buffer now belongs to the caller, so it is copied out and released with free; that
        // copy is part of the measured time.
        auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
        out.assign(buffer, buffer + size);
        free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

// Also reports the processor time of all threads, which shows what a parallel
// encoder costs when the machine is busy with other work.
template <class Encode>
void bench_bytes(benchmark::State& state, const Fixture* fixture, Encode encode) {
    size_t bytes = 0;
    // std::clock adds up the whole process: four threads busy for 10 ms each count as about 40 ms,
    // while the wall time stays near 10.
    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        auto out = encode(*fixture);
        // Overwritten each time, so the counter reports the last output's size, not a sum.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const double cpu_ms = double(std::clock() - cpu_start) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["bytes"] = double(bytes);
    state.counters["cpu_ms"] = cpu_ms / double(state.iterations());
}

// Wall time decides the iteration count and the figure, because work done on an encoder's other
// threads would be missing from the main thread's processor time. Only the aggregates of the five
// repetitions reach the reporter, which relies on the median being among them.
void add(const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

void register_fixture(const Fixture* f) {
    add(f->name + "/png encode, ours", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) {
            return *encode_png_rgba(x.rgba.pixels.data(), x.rgba.width, x.rgba.height, size_t(x.rgba.width) * 4);
        });
    });
    add(f->name + "/png encode, libpng default", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) { return libpng_default(x.rgba); });
    });
    add(f->name + "/png encode, libspng default", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) { return spng_default(x.rgba); });
    });
    add(f->name + "/capture data url (png + base64)", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) {
            auto png = *encode_png_rgba(x.rgba.pixels.data(), x.rgba.width, x.rgba.height, size_t(x.rgba.width) * 4);
            // The bytes counter here is the text length: base64 turns every 3 bytes into 4
            // characters, so a 3,000,000-byte PNG gives 4,000,000 plus the 22-character prefix.
            return "data:image/png;base64," + base64_encode(png);
        });
    });
    add(f->name + "/png decode", [f](benchmark::State& s) {
        // Bypasses bench_bytes, so this line has neither a bytes nor a cpu_ms counter. The
        // dereference relies on main having decoded the same bytes already.
        for (auto _ : s) benchmark::DoNotOptimize(decode_image(f->file)->pixels.data());
    });
    add(f->name + "/jpeg q90 encode (over white)", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) {
            // JPEG has no alpha channel; the flattening is inside the timed call and counts
            // towards the figure.
            const std::vector<uint8_t> rgb = flatten_over_white(x.rgba);
            return *encode_jpeg_rgb(rgb.data(), x.rgba.width, x.rgba.height, 90);
        });
    });
    add(f->name + "/webp lossless encode", [f](benchmark::State& s) {
        bench_bytes(s, f, [](const Fixture& x) { return *encode_webp_lossless(x.rgba); });
    });
}

// One line per figure: the median of the repetitions.
class LineReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            // The name as registered, without the suffixes the library appends for settings such
            // as minimum time.
            std::string name = run.run_name.function_name;
            // The printed unit is fixed, so it holds only while add registers everything in
            // milliseconds.
            std::printf("%-62s %9.2f ms", name.c_str(), run.GetAdjustedRealTime());
            if (auto it = run.counters.find("bytes"); it != run.counters.end())
                std::printf("  %10.0f bytes", it->second.value);
            if (auto it = run.counters.find("cpu_ms"); it != run.counters.end())
                std::printf("  (cpu %.2f ms)", it->second.value);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> flags{argv[0]};
    std::vector<Fixture> fixtures;
    for (int i = 1; i < argc; ++i) {
        // Only arguments starting with two dashes are flags; anything else is opened as a fixture,
        // so a flag's value has to be joined with an equals sign.
        if (std::strncmp(argv[i], "--", 2) == 0) {
            flags.push_back(argv[i]);
            continue;
        }
        std::ifstream in(argv[i], std::ios::binary);
        Fixture f{std::filesystem::path(argv[i]).stem().string(), {std::istreambuf_iterator<char>(in), {}}, {}};
        auto image = decode_image(f.file);
        if (!image) {
            std::fprintf(stderr, "%s: %s\n", argv[i], image.error().c_str());
            return 1;
        }
        // Brings every source format to RGBA so all encoders get the same input, with a stride of
        // width times 4.
        f.rgba = DecodedImage{image->width, image->height, PixelFormat::rgba8, to_rgba8(*image)};
        fixtures.push_back(std::move(f));
    }
    if (fixtures.empty()) {
        std::fprintf(stderr, "usage: %s <fixture.png>... [benchmark flags]\n", argv[0]);
        return 2;
    }
    fixtures.reserve(fixtures.size());
    // The benchmarks keep these addresses, so the vector must not grow from here on.
    for (const Fixture& f : fixtures) register_fixture(&f);

    int flag_count = int(flags.size());
    benchmark::Initialize(&flag_count, flags.data());
    LineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
