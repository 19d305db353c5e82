// test_support.h - fixtures and process helpers for the test programs.
//
// Everything here uses stb and miniz directly, never the image core, so a
// fault in the core cannot hide itself in its own fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when the
// object goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

Bytes readBytes(const std::string& path);             // empty when unreadable
void writeBytes(const std::string& path, const Bytes& bytes);  // fails the test on error
bool fileExists(const std::string& path);
// Names in a directory, sorted, without . and ..: a temporary file left behind shows here.
std::vector<std::string> entriesOf(const std::string& directory);

// Packs red, green, blue, alpha into the core's pixel layout.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// Channel c (0 red to 3 alpha) of a packed pixel.
constexpr uint8_t channelOf(uint32_t pixel, int c)
{
    return uint8_t(pixel >> (8 * c));
}

// `pixels` as bytes, red, green, blue, alpha of each in turn.
Bytes rgbaBytesOf(const std::vector<uint32_t>& pixels);

// `count` pixels of any value, the same for the same seed.
std::vector<uint32_t> randomPixels(size_t count, unsigned seed);

// FNV-1a, 64 bits, of `bytes`: enough to tell files apart, small enough to
// pin in a test; hex() spells it 0x and 16 digits.
uint64_t fnv1a(const Bytes& bytes);
std::string hex(uint64_t value);

// Sprites on transparency (made for 257 x 131): anti-aliased discs of varied
// colour with a little texture, a gradient band and a noisy block, so that the
// deflate output has literals, short and long matches, and rows of every
// filter type; the same pixels every time.
std::vector<uint32_t> spriteSheet(uint32_t width, uint32_t height);

// An 8-bit RGBA PNG of `pixels` (packed as rgba() packs them), by stb_image_write.
Bytes encodePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// A PNG of any bit depth and colour type from unfiltered scanlines (each row
// gets filter byte 0), with optional PLTE and tRNS chunks and extra ancillary
// chunks (type, data) placed before IDAT.
struct PngChunk {
    std::string type;
    Bytes data;
};
Bytes encodeRawPng(uint32_t width, uint32_t height, int bitDepth, int colorType, const Bytes& scanlines,
                   const std::vector<PngChunk>& extraChunks = {});

// `raw` as a zlib stream, by miniz at `level`.
Bytes zlibStream(const Bytes& raw, int level = 6);

// `png` with the sides in its IHDR replaced and the chunk's CRC made right
// again; its image data left as it was.
Bytes declaring(Bytes png, uint32_t width, uint32_t height);

// A PNG whose IDAT chunks hold `imageData` as it is (a zlib stream, or not),
// in chunks of at most `chunkBytes`, after the extra chunks.
Bytes encodePngOfImageData(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace,
                           const Bytes& imageData, const std::vector<PngChunk>& extraChunks = {},
                           size_t chunkBytes = SIZE_MAX);

// The PNG signature, then `chunks` in order, each with its length and CRC:
// any order of chunks, IHDR and IEND included only when given.
Bytes pngOfChunks(const std::vector<PngChunk>& chunks);

// A baseline JPEG of RGB bytes, by stb_image_write.
Bytes encodeJpeg(uint32_t width, uint32_t height, const Bytes& rgb, int quality = 95);

// A QOI file of RGBA (channels 4) or RGB (channels 3) bytes, written with QOI_OP_RGBA
// / QOI_OP_RGB chunks only, so headers can be varied freely.
Bytes encodeQoi(uint32_t width, uint32_t height, int channels, int colorspace, const Bytes& pixelBytes);

// A QOI file (4 channels, linear) of width x height pixels of one colour: one
// QOI_OP_RGBA chunk, then runs; small however large the image.
Bytes encodeQoiOfOneColour(uint32_t width, uint32_t height, uint32_t pixel);

// A 32-bit TGA of `pixels`, top row first, raw or as run-length packets of one
// pixel each.
Bytes encodeTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool rle);

// A 24-bit BMP of `pixels` (alpha dropped), bottom row first; widths that are a
// multiple of 4 need no row padding.
Bytes encodeBmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// An RGB PSD of 8-bit channels: red, green, blue, then alpha, the first
// `channels` of them (0 to 4), raw or with each row packed as one literal run.
Bytes encodePsd(uint32_t width, uint32_t height, int channels, const std::vector<uint32_t>& pixels, bool rle);

// A Radiance HDR with run-length scanlines (width 8 to 32767): each component
// of a row a run, then a dump of varied bytes.
Bytes encodeRleHdr(uint32_t width, uint32_t height);

// Decodes a file with stb_image into packed pixels; width 0 when it fails.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
DecodedImage decodeFile(const std::string& path);

// The chunk types of a PNG file in order ("IHDR", "IDAT", ...).
std::vector<std::string> pngChunkTypes(const Bytes& png);

// Runs a tool (MASKFORGE_BIN or EDGEFILL_BIN) with `args` in `dir`, to
// completion, with its standard output and standard error captured separately.
// Limits of -1 are left as inherited; fileSizeLimit sets RLIMIT_FSIZE and
// memoryLimit RLIMIT_AS for the child only. A userId of 0 or more runs the
// child as that user and group (root may switch to any; file permissions then
// bind it as they bind an ordinary user); exit status 126 means the switch was
// refused. When the environment variable IMAGETOOLS_TEST_WRAPPER is set, its
// words run the tool (a wrapper such as valgrind with its options, which must
// be a full path). The environment variables IMAGETOOLS_TEST_MASKFORGE and
// IMAGETOOLS_TEST_EDGEFILL put another build of a tool (the Windows .exe, an
// ARM64 program) in place of MASKFORGE_BIN and EDGEFILL_BIN, run through the
// wrapper (wine, qemu-aarch64).
struct RunResult {
    int exitStatus = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};
RunResult runTool(const char* tool, const TempDir& dir, const std::vector<std::string>& args,
                  long long fileSizeLimit = -1, long long memoryLimit = -1, long long userId = -1);

// True when runTool runs another build of the tools in place of this one's.
bool runsOtherBuild();

// The words runTool executes for `tool`: the wrapper's, then the build of the
// tool it runs.
std::vector<std::string> toolCommand(const char* tool);

// Runs this build's own tool as runTool does, whatever the environment says:
// the reference an other build's results are compared with.
RunResult runOwnTool(const char* tool, const TempDir& dir, const std::vector<std::string>& args);
