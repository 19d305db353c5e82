// Many threads through the C interface at once, each on images of its own:
// every load, mask, fill, encode and save gives the bytes one thread gives,
// and more saves than the platform tracks temporaries for at one time, let go
// together, each leave their file whole and no temporary beside them.
// A plain program (exit status 0 when all agree) so that the ThreadSanitizer
// build needs nothing but the library: scripts/test.sh runs it there too.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "maskforge_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sprite of `seed`: a disc of partial alpha on transparency, with noise.
Bytes spritePixels(uint32_t width, uint32_t height, uint32_t seed)
{
    Bytes pixels(size_t(width) * height * 4, 0);
    uint32_t state = seed;
    const int cx = int(width) / 2, cy = int(height) / 3, r = int(width) / 3;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const int dx = int(x) - cx, dy = int(y) - cy;
            if (dx * dx + dy * dy > r * r)
                continue;
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(state >> 24);
            p[1] = uint8_t(state >> 16);
            p[2] = uint8_t(x * 7);
            p[3] = uint8_t(128 + (state >> 9) % 128);
        }
    return pixels;
}

Bytes encodedOf(const mft_image& image, mft_format format, bool& ok)
{
    uint8_t* data = nullptr;
    size_t size = 0;
    if (mft_encode(&image, format, &data, &size) != MFT_OK) {
        ok = false;
        return {};
    }
    Bytes out(data, data + size);
    mft_free(data);
    return out;
}

Bytes readFile(const std::string& path)
{
    Bytes bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        fclose(f);
    }
    return bytes;
}

// What one job makes of its PNG: the mask as QOI, both fills as PNG, and the
// fill saved to a file of its own and read back.
struct Outputs {
    Bytes mask, wavefront, distance, saved;
    bool ok = true;
    bool operator==(const Outputs& o) const
    {
        return ok && o.ok && mask == o.mask && wavefront == o.wavefront && distance == o.distance && saved == o.saved;
    }
};

Outputs run(const Bytes& png, const std::string& savePath)
{
    Outputs out;
    mft_image image = {};
    if (mft_load_memory(png.data(), png.size(), MFT_LOAD_READ_QOI | MFT_LOAD_REFUSE_ANIMATION, &image) != MFT_OK) {
        out.ok = false;
        return out;
    }
    mft_image mask = {};
    if (mft_mask(&image, 0.75f, 3, 1.5f, &mask) == MFT_OK) {
        out.mask = encodedOf(mask, MFT_FORMAT_QOI, out.ok);
        mft_free(mask.pixels);
    } else {
        out.ok = false;
    }
    Bytes copy(image.pixels, image.pixels + image.stride * image.height);
    mft_image second = image;
    second.pixels = copy.data();
    out.ok = out.ok && mft_fill(&image, MFT_FILL_WAVEFRONT) == MFT_OK && mft_fill(&second, MFT_FILL_DISTANCE) == MFT_OK;
    out.wavefront = encodedOf(image, MFT_FORMAT_PNG, out.ok);
    out.distance = encodedOf(second, MFT_FORMAT_PNG, out.ok);
    out.ok = out.ok && mft_save(&image, MFT_FORMAT_PNG, savePath.c_str()) == MFT_OK;
    out.saved = readFile(savePath);
    mft_free(image.pixels);
    return out;
}

// Saves `count` different images to files of their own in `dir` (made
// empty), every thread let go at the same moment; 0 when each file holds its
// image's bytes and nothing else is in `dir`.
int saveAllAtOnce(const std::string& dir, int count)
{
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir);
    const size_t n = size_t(count);
    std::vector<Bytes> pixels(n), expected(n);
    std::vector<mft_image> images(n);
    const uint32_t side = 96;
    for (int i = 0; i < count; ++i) {
        pixels[size_t(i)] = spritePixels(side, side, 100 + uint32_t(i));
        images[size_t(i)] = {pixels[size_t(i)].data(), side, side, size_t(side) * 4};
        bool ok = true;
        expected[size_t(i)] = encodedOf(images[size_t(i)], MFT_FORMAT_PNG, ok);
        if (!ok) {
            printf("encoding image %d failed\n", i);
            return 1;
        }
    }
    std::atomic<int> waiting{count};
    std::vector<mft_status> statuses(n, MFT_OK);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            const std::string path = dir + "/at-once-" + std::to_string(i) + ".png";
            statuses[size_t(i)] = mft_save(&images[size_t(i)], MFT_FORMAT_PNG, path.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    int failed = 0;
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = "at-once-" + std::to_string(i) + ".png";
        names.insert(name);
        if (statuses[size_t(i)] != MFT_OK) {
            printf("saving %s at once with the others: %s\n", name.c_str(), mft_status_name(statuses[size_t(i)]));
            failed = 1;
        } else if (readFile(dir + "/" + name) != expected[size_t(i)]) {
            printf("%s does not hold its image's bytes\n", name.c_str());
            failed = 1;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (!names.count(entry.path().filename().string())) {
            printf("left beside the saves: %s\n", entry.path().filename().string().c_str());
            failed = 1;
        }
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    const int kinds = 4, threadCount = 8, rounds = 8;
    std::vector<Bytes> pngs(kinds);
    for (int k = 0; k < kinds; ++k) {
        const uint32_t width = 40 + 23 * uint32_t(k), height = 30 + 17 * uint32_t(k);
        Bytes pixels = spritePixels(width, height, uint32_t(k) + 1);
        const mft_image image = {pixels.data(), width, height, size_t(width) * 4};
        bool ok = true;
        pngs[size_t(k)] = encodedOf(image, MFT_FORMAT_PNG, ok);
        if (!ok) {
            printf("encoding fixture %d failed\n", k);
            return 1;
        }
    }
    std::vector<Outputs> expected(kinds);
    for (int k = 0; k < kinds; ++k)
        expected[size_t(k)] = run(pngs[size_t(k)], dir + "/single-" + std::to_string(k) + ".png");

    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                const int k = (t + round) % kinds;
                const std::string path = dir + "/thread-" + std::to_string(t) + ".png";
                if (!(run(pngs[size_t(k)], path) == expected[size_t(k)]))
                    ++mismatches[size_t(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    int failed = 0;
    for (int t = 0; t < threadCount; ++t)
        if (mismatches[size_t(t)]) {
            printf("thread %d: %d of %d jobs differ from the single-threaded result\n", t, mismatches[size_t(t)], rounds);
            failed = 1;
        }
    for (int k = 0; k < kinds; ++k)
        failed |= !expected[size_t(k)].ok || expected[size_t(k)].saved != expected[size_t(k)].wavefront;
    if (!failed)
        printf("%d threads x %d jobs: the same bytes as one thread\n", threadCount, rounds);
    // More than the 64 temporaries the platform tracks at once: the last wait for a slot.
    const int atOnce = 80;
    if (saveAllAtOnce(dir + "/at-once", atOnce) == 0)
        printf("%d saves at once: each file whole, no temporary left\n", atOnce);
    else
        failed = 1;
    return failed;
}
