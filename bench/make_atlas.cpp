// make_atlas - writes the benchmark images as PNG.
//
//   make_atlas sheet|atlas OUT.png [SIDE]   one image of SIDE x SIDE (default
//                                           4096, a power of two); prints, one
//                                           "name value" pair a line, the
//                                           counts the edgefill memory budget needs
//   make_atlas sprites DIR COUNT            COUNT small atlas sprites of
//                                           kSpriteSide x kSpriteSide, DIR/sprite-N.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "atlas.h"

namespace {

struct WaveLists {
    uint64_t maxWave = 0;        // most entries one wave list holds
    uint64_t maxCandidates = 0;  // most candidates met while one wave is filled
};

// Chessboard distance to the nearest pixel with non-zero alpha, by the
// two-pass chamfer with unit weights (exact for 8-connected steps).
std::vector<uint32_t> chessboardDistances(const RgbaImage& image)
{
    const uint64_t w = image.width, h = image.height;
    const uint32_t far = UINT32_MAX - 1;
    std::vector<uint32_t> d(w * h);
    for (uint64_t i = 0; i < w * h; ++i)
        d[i] = (image.pixels[i] >> 24) ? 0 : far;
    auto relax = [&](uint64_t i, int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && uint64_t(x) < w && uint64_t(y) < h)
            d[i] = std::min(d[i], d[uint64_t(y) * w + uint64_t(x)] + 1);
    };
    for (int64_t y = 0; y < int64_t(h); ++y)
        for (int64_t x = 0; x < int64_t(w); ++x) {
            uint64_t i = uint64_t(y) * w + uint64_t(x);
            relax(i, x - 1, y), relax(i, x - 1, y - 1), relax(i, x, y - 1), relax(i, x + 1, y - 1);
        }
    for (int64_t y = int64_t(h) - 1; y >= 0; --y)
        for (int64_t x = int64_t(w) - 1; x >= 0; --x) {
            uint64_t i = uint64_t(y) * w + uint64_t(x);
            relax(i, x + 1, y), relax(i, x + 1, y + 1), relax(i, x, y + 1), relax(i, x - 1, y + 1);
        }
    return d;
}

// The wavefront fill's wave k fills exactly the pixels at chessboard distance
// k. Its list holds one entry per (pixel at k, neighbour at k - 1) pair, and
// while it is filled the candidates get one entry per neighbour at k + 1 plus
// one per adjacent pair both at k (whichever is filled first lists the other),
// whatever the tie order.
WaveLists wavefrontListSizes(const RgbaImage& image)
{
    const int64_t w = int64_t(image.width), h = int64_t(image.height);
    std::vector<uint32_t> d = chessboardDistances(image);
    std::vector<uint64_t> wave(1), sameWavePairs(1);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t k = d[uint64_t(y * w + x)];
            if (k == 0 || k >= UINT32_MAX - 1)
                continue;
            if (wave.size() <= k + 1) {
                wave.resize(k + 2);
                sameWavePairs.resize(k + 2);
            }
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    int64_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    uint32_t n = d[uint64_t(ny * w + nx)];
                    if (n + 1 == k && k > 1)
                        ++wave[k];
                    else if (n == k && (dy > 0 || (dy == 0 && dx > 0)))
                        ++sameWavePairs[k];
                }
            if (k == 1)
                ++wave[1];  // the scan lists each pixel next to the coloured region once
        }
    WaveLists lists;
    for (size_t k = 1; k < wave.size(); ++k) {
        uint64_t nextWave = k + 1 < wave.size() ? wave[k + 1] : 0;
        lists.maxWave = std::max(lists.maxWave, wave[k]);
        lists.maxCandidates = std::max(lists.maxCandidates, nextWave + sameWavePairs[k]);
    }
    return lists;
}

}  // namespace

// Per-file cost is measured on sprites of this side, as a pipeline over many
// small files meets them.
const uint64_t kSpriteSide = 32;

int writeSprites(const char* directory, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i) {
        RgbaImage sprite = makeSpriteImage(SpriteStyle::atlas, kSpriteSide, kBenchSeed + i);
        char path[4096];
        snprintf(path, sizeof path, "%s/sprite-%04lu.png", directory, i);
        if (!savePng(sprite, path)) {
            printf("Failed to write %s\n", path);
            return 1;
        }
    }
    return 0;
}

bool isPowerOfTwo(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "sprites") == 0)
        return writeSprites(argv[2], strtoul(argv[3], nullptr, 10));
    const uint64_t side = argc == 4 ? strtoull(argv[3], nullptr, 10) : kBenchSide;
    if ((argc != 3 && argc != 4) || (strcmp(argv[1], "sheet") != 0 && strcmp(argv[1], "atlas") != 0) ||
        !isPowerOfTwo(side) || side < 64) {
        printf("Usage: %s sheet|atlas OUT.png [SIDE, a power of two >= 64] | sprites DIR COUNT\n", argv[0]);
        return 2;
    }
    SpriteStyle style = strcmp(argv[1], "sheet") == 0 ? SpriteStyle::sheet : SpriteStyle::atlas;
    RgbaImage image = makeSpriteImage(style, side, kBenchSeed);
    if (!savePng(image, argv[2])) {
        printf("Failed to write %s\n", argv[2]);
        return 1;
    }
    uint64_t transparent = transparentCount(image);
    printf("width %llu\nheight %llu\n", (unsigned long long)image.width, (unsigned long long)image.height);
    printf("transparent_pixels %llu\n", (unsigned long long)transparent);
    printf("transparent_fraction %.4f\n", double(transparent) / double(image.pixels.size()));
    WaveLists lists = wavefrontListSizes(image);
    printf("max_wave_entries %llu\nmax_candidates %llu\n", (unsigned long long)lists.maxWave,
           (unsigned long long)lists.maxCandidates);
    return 0;
}
