// library_cost: what the C interface costs against its alternatives, in CPU time.
//   library_cost MASKFORGE EDGEFILL SCRATCH_DIR [ATLAS_SIDE]
// 1. Small sprites (32 x 32, 128 x 128): per sprite, in-process (load from
//    memory, mask, encode to memory; load, fill, encode) against one tool
//    process per file on the same file (the child's user + system time).
// 2. The library's own overhead over the internal functions it calls, on an
//    ATLAS_SIDE-square atlas (default 4096): mft_fill against fillByWavefront
//    and fillByDistance, mft_mask against generateMask, mft_encode against
//    encodePng, each the median of a few rounds, the caller's fresh copy of
//    the pixels outside the timing on both sides.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "atlas.h"
#include "fill.h"
#include "mask.h"
#include "maskforge_tools.h"
#include "save_image.h"

// Times the same image work by different routes in CPU time and prints the results as Markdown
// tables. smallSprites encodes its sprites up front with pngOf, then sets perCall's in-process
// average against what childCpu measures for spawned tools given the same bytes as files. overhead
// hands timedPair an internal call and its mft_ counterpart and compares their medians. An mft_
// call that fails ends the program through check, so its row is never printed.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// Counts the CPU time of this process's threads but not of its children, which is why childCpu
// asks the system separately. Time spent waiting does not add to it, and only the difference of
// two readings is used.
double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Bytes pngOf(const RgbaImage& image)
{
    EncodedFile encoded;
    if (encodePng(image, encoded) != SaveResult::saved) {
        fprintf(stderr, "encodePng failed\n");
        exit(1);
    }
    // The bytes are copied out because the encoder's buffer goes away with `encoded` on return.
    return Bytes(encoded.bytes.get(), encoded.bytes.get() + encoded.size);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    // fclose belongs to the test because buffered bytes may be written only then, so a full disk
    // can show up after a complete fwrite.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

// Runs the command to completion; answers the child's user + system CPU seconds.
double childCpu(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must outlive the spawn; the list has to
    // end in a null pointer.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's standard output is discarded so that it does not mix with the tables; its
    // standard error still shows.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a path to the tool. It answers an error
    // number, not -1, hence the comparison with 0.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "cannot run %s\n", argv[0]);
        exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage;
    // wait4 reports the usage of this one child, so earlier children are not counted again. With
    // 1500 us of user and 500 us of system time the answer is 0.002 s.
    wait4(pid, &status, 0, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A call that failed early would pass for a fast one, so it stops the run instead.
void check(mft_status status, const char* what)
{
    if (status != MFT_OK) {
        fprintf(stderr, "%s: %s\n", what, mft_status_name(status));
        exit(1);
    }
}

// CPU seconds per sprite of `work` over `rounds` calls.
template <typename Work>
double perCall(int rounds, Work work)
{
    // One pair of clock readings spans all rounds, which spreads the clock's own cost over them:
    // 0.2 s over 4000 rounds gives 50 us. `rounds` must be above zero.
    const double start = cpuSeconds();
    for (int i = 0; i < rounds; ++i)
        work();
    return (cpuSeconds() - start) / rounds;
}

void smallSprites(const char* maskforge, const char* edgefill, const std::string& scratch)
{
    printf("Per sprite, CPU time: in-process through the C interface against one tool process per file\n");
    printf("| sprite | operation | in-process | CLI process | CLI / in-process |\n|---|---|---|---|---|\n");
    for (const uint64_t side : {uint64_t(32), uint64_t(128)}) {
        const Bytes sheet = pngOf(makeSpriteImage(SpriteStyle::sheet, side, kBenchSeed));
        const Bytes atlas = pngOf(makeSpriteImage(SpriteStyle::atlas, side, kBenchSeed));
        // Each average is divided by its own count, so in-process rounds and processes need not
        // match: 4000 against 400 at side 32, 600 against 200 at 128.
        const int rounds = side == 32 ? 4000 : 600, processes = side == 32 ? 400 : 200;
        const double maskIn = perCall(rounds, [&] {
            mft_image image, mask;
            check(mft_load_memory(sheet.data(), sheet.size(), MFT_LOAD_READ_QOI, &image), "load");
            // Scale 0.5, radius 0 and sigma 0 are maskforge's defaults, which the command below
            // gets by being run without options.
            check(mft_mask(&image, 0.5f, 0, 0.0f, &mask), "mask");
            uint8_t* data;
            size_t size;
            check(mft_encode(&mask, MFT_FORMAT_PNG, &data, &size), "encode");
            // Releasing the three buffers counts towards the sprite's time and keeps memory level
            // over thousands of rounds.
            mft_free(data);
            mft_free(mask.pixels);
            mft_free(image.pixels);
        });
        const double fillIn = perCall(rounds, [&] {
            mft_image image;
            check(mft_load_memory(atlas.data(), atlas.size(), MFT_LOAD_REFUSE_ANIMATION, &image), "load");
            // The fill changes the loaded pixels in place, so each round starts from the PNG
            // again.
            check(mft_fill(&image, MFT_FILL_WAVEFRONT), "fill");
            uint8_t* data;
            size_t size;
            check(mft_encode(&image, MFT_FORMAT_PNG, &data, &size), "encode");
            mft_free(data);
            mft_free(image.pixels);
        });
        // The scratch directory must already exist, and the second side overwrites the first one's
        // files.
        const std::string in = scratch + "/sheet.png", out = scratch + "/mask.png", work = scratch + "/atlas.png";
        writeFile(in, sheet);
        double maskCli = 0, fillCli = 0;
        for (int i = 0; i < processes; ++i) {
            maskCli += childCpu({maskforge, in, out});
            writeFile(work, atlas);  // edgefill rewrites it: the same input every time
            fillCli += childCpu({edgefill, work});
        }
        maskCli /= processes;
        fillCli /= processes;
        const std::string label = std::to_string(side) + " x " + std::to_string(side);
        // A ratio above 1 means the process costs more: 1000 us against 50 us prints 20.0.
        printf("| %s | load, mask, encode PNG | %.1f us | %.1f us | %.1f |\n", label.c_str(), maskIn * 1e6,
               maskCli * 1e6, maskCli / maskIn);
        printf("| %s | load, fill, encode PNG | %.1f us | %.1f us | %.1f |\n", label.c_str(), fillIn * 1e6,
               fillCli * 1e6, fillCli / fillIn);
    }
}

// Sorts its own copy. Seven values give index 3, the fourth smallest; an even count gives the
// upper of the two middle ones. `v` must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median CPU seconds of `internal` and of `library` over `rounds`, run in
// turns (so that both meet the same machine), each after `prepare` (untimed).
template <typename Prepare, typename Internal, typename Library>
std::pair<double, double> timedPair(int rounds, Prepare prepare, Internal internal, Library library)
{
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        double start = cpuSeconds();
        internal();
        a.push_back(cpuSeconds() - start);
        // Repeating the preparation lets the library call start right after the same copying as
        // the internal one.
        prepare();
        start = cpuSeconds();
        library();
        b.push_back(cpuSeconds() - start);
    }
    return {median(a), median(b)};
}

void overhead(uint64_t side)
{
    const RgbaImage atlas = makeSpriteImage(SpriteStyle::atlas, side, kBenchSeed);
    const RgbaImage sheet = makeSpriteImage(SpriteStyle::sheet, side, kBenchSeed);
    // The library takes bytes where the core takes packed pixels. On a little-endian host the
    // packed pixels already lie in memory as R, G, B, A, so a plain copy serves.
    const Bytes atlasBytes(reinterpret_cast<const uint8_t*>(atlas.pixels.data()),
                           reinterpret_cast<const uint8_t*>(atlas.pixels.data() + atlas.pixels.size()));
    const Bytes sheetBytes(reinterpret_cast<const uint8_t*>(sheet.pixels.data()),
                           reinterpret_cast<const uint8_t*>(sheet.pixels.data() + sheet.pixels.size()));
    const uint32_t w = uint32_t(side), h = uint32_t(side);
    const int rounds = 7;
    printf("\nThe C interface against the internal functions it calls, %ux%u, median CPU of %d rounds\n", w, h, rounds);
    printf("| operation | internal | through mft_ | overhead |\n|---|---|---|---|\n");
    // Overhead is relative to the internal time: 200 ms against 203 ms prints +1.50 %, and a
    // faster library call prints a negative figure.
    auto row = [](const char* name, double internal, double library) {
        printf("| %s | %.1f ms | %.1f ms | %+.2f %% |\n", name, internal * 1e3, library * 1e3,
               (library / internal - 1) * 100);
    };
    for (const mft_fill_mode mode : {MFT_FILL_WAVEFRONT, MFT_FILL_DISTANCE}) {
        RgbaImage copy;
        Bytes pixels;
        const auto t = timedPair(
            rounds,
            [&] {
                // Both fills overwrite their input, so each buffer is renewed; otherwise later
                // rounds would find the transparent pixels already filled.
                copy = atlas;
                pixels = atlasBytes;
            },
            [&] { mode == MFT_FILL_WAVEFRONT ? fillByWavefront(copy) : fillByDistance(copy); },
            [&] {
                // A stride of exactly 4 * w says that rows lie back to back, which lets mft_fill
                // work on the buffer directly. A wider one would add a copy in and out to the
                // library's time.
                mft_image image = {pixels.data(), w, h, size_t(w) * 4};
                check(mft_fill(&image, mode), "fill");
            });
        row(mode == MFT_FILL_WAVEFRONT ? "fill (wavefront)" : "fill (distance)", t.first, t.second);
    }
    {
        RgbaImage copy;
        // generateMask replaces its image with the mask and so needs a fresh sheet each round. It
        // takes radius, sigma, scale, while mft_mask takes scale, radius, sigma; both get 4, 0 and
        // 0.5.
        const auto t = timedPair(
            rounds, [&] { copy = sheet; }, [&] { generateMask(copy, 4, 0.0f, 0.5f); },
            [&] {
                // The cast is needed because mft_image holds a non-const pointer; mft_mask only
                // reads its source, so sheetBytes can serve every round.
                mft_image image = {const_cast<uint8_t*>(sheetBytes.data()), w, h, size_t(w) * 4}, mask;
                check(mft_mask(&image, 0.5f, 4, 0.0f, &mask), "mask");
                mft_free(mask.pixels);
            });
        row("mask (0.5, radius 4)", t.first, t.second);
    }
    {
        // Encoding leaves the pixels unchanged, so nothing needs preparing. Both sides release
        // their encoded buffer within the timing, one by leaving scope and the other by mft_free.
        const auto t = timedPair(
            rounds, [] {},
            [&] {
                EncodedFile encoded;
                encodePng(atlas, encoded);
            },
            [&] {
                mft_image image = {const_cast<uint8_t*>(atlasBytes.data()), w, h, size_t(w) * 4};
                uint8_t* data;
                size_t size;
                check(mft_encode(&image, MFT_FORMAT_PNG, &data, &size), "encode");
                mft_free(data);
            });
        row("encode PNG", t.first, t.second);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: library_cost MASKFORGE EDGEFILL SCRATCH_DIR [ATLAS_SIDE]\n");
        return 2;
    }
    smallSprites(argv[1], argv[2], argv[3]);
    overhead(argc > 4 ? strtoull(argv[4], nullptr, 10) : kBenchSide);
    return 0;
}
