/*
 * Gives the tests temporary directories, image files built in memory in several formats, and a way
 * to run a tool and collect its output and how it ended. The encoders return Bytes, which
 * writeBytes can put into a TempDir; the TempDir removes its tree when destroyed. The hand-built
 * PNGs share appendChunk, which supplies each chunk's length and checksum. A tool run goes from
 * toolCommand, where the environment can name another build or a wrapper, to runCommand, which
 * forks, applies the limits and drains both output pipes before it waits. Generated pixels come
 * from seeded generators, so they repeat from run to run.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <miniz.h>
#include <stb_image.h>
#include <stb_image_write.h>

namespace {

// Called by nftw for each entry. remove takes files and empty directories alike; a non-zero return
// ends the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void appendBigEndian32(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts the data alone, while the CRC covers the type and the data, hence the joined
// buffer. The type must be four characters, which is not checked. Empty data gives a chunk of 12
// bytes.
void appendChunk(Bytes& png, const std::string& type, const Bytes& data)
{
    appendBigEndian32(png, uint32_t(data.size()));
    Bytes typeAndData(type.begin(), type.end());
    typeAndData.insert(typeAndData.end(), data.begin(), data.end());
    png.insert(png.end(), typeAndData.begin(), typeAndData.end());
    appendBigEndian32(png, uint32_t(mz_crc32(MZ_CRC32_INIT, typeAndData.data(), typeAndData.size())));
}

void appendLittleEndian16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Low half first: 0x11223344 becomes 44 33 22 11.
void appendLittleEndian32(Bytes& b, uint32_t v)
{
    appendLittleEndian16(b, v & 0xFFFF);
    appendLittleEndian16(b, v >> 16);
}

void appendBigEndian16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// The write callback for stb_image_write. It appends because the library may hand over one file in
// several pieces; context is the Bytes being filled.
void appendToBytes(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so it needs the string's
    // own writable buffer.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/imagetools-test-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
}

TempDir::~TempDir()
{
    // Tests may leave read-only files or folders behind; make them removable.
    chmod(path.c_str(), 0700);
    // FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed.
    // FTW_PHYS keeps the walk from following symbolic links, so a link goes and what it points to
    // outside the directory stays.
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A file that cannot be opened gives empty Bytes, the same as an empty file; use fileExists to
// tell them apart.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated and rewritten in place, not replaced by a new one; the save tests
// use this as one of their changes. The ASSERT returns from this function only, so the calling
// test runs on after a failure.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

// Hidden names are included, which is how the save tests see temporaries that start with a dot. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> entriesOf(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir promises no order; sorting lets callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Four bytes a pixel in channel order 0 to 3, whatever the byte order of the machine.
Bytes rgbaBytesOf(const std::vector<uint32_t>& pixels)
{
    Bytes bytes;
    bytes.reserve(pixels.size() * 4);
    for (uint32_t p : pixels)
        for (int c = 0; c < 4; ++c)
            bytes.push_back(channelOf(p, c));
    return bytes;
}

std::vector<uint32_t> randomPixels(size_t count, unsigned seed)
{
    // The C++ standard fixes mt19937's sequence, so a seed gives the same pixels on every
    // platform. All 32 bits are random, alpha included.
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels)
        p = uint32_t(random());
    return pixels;
}

Bytes encodePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    const Bytes raw = rgbaBytesOf(pixels);
    Bytes png;
    // The final 0 is the stride and tells stb that the rows are packed without gaps.
    stbi_write_png_to_func(appendToBytes, &png, int(width), int(height), 4, raw.data(), 0);
    return png;
}

Bytes encodeRawPng(uint32_t width, uint32_t height, int bitDepth, int colorType, const Bytes& scanlines,
                   const std::vector<PngChunk>& extraChunks)
{
    // The row size is derived from the data, not from the bit depth and colour type, so scanlines
    // must hold height rows of equal size. Zero height is kept out of the division.
    size_t rowBytes = height ? scanlines.size() / height : 0;
    Bytes filtered;
    for (uint32_t y = 0; y < height; ++y) {
        // Each PNG row starts with its filter type; 0 means the bytes are stored unfiltered.
        filtered.push_back(0);
        filtered.insert(filtered.end(), scanlines.begin() + long(y * rowBytes),
                        scanlines.begin() + long((y + 1) * rowBytes));
    }
    // A zlib stream is never empty, so this is always one IDAT chunk.
    return encodePngOfImageData(width, height, bitDepth, colorType, 0, zlibStream(filtered), extraChunks);
}

Bytes zlibStream(const Bytes& raw, int level)
{
    // compressBound is the worst case for this size; mz_compress2 then sets length to the bytes
    // really used, and the buffer is cut to that.
    mz_ulong length = mz_compressBound(mz_ulong(raw.size()));
    Bytes zlib(length);
    mz_compress2(zlib.data(), &length, raw.data(), mz_ulong(raw.size()), level);
    zlib.resize(length);
    return zlib;
}

// Rewrites the size in a PNG's header and leaves the image data alone, so the two can disagree.
// The PNG must begin with the signature and a complete IHDR chunk.
Bytes declaring(Bytes png, uint32_t width, uint32_t height)
{
    const size_t ihdrType = 12, ihdrCrc = ihdrType + 4 + 13;  // after the signature and the chunk's length
    for (size_t i = 0; i < 4; ++i) {
        png[ihdrType + 4 + i] = uint8_t(width >> (24 - 8 * i));
        png[ihdrType + 8 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The type and the 13 header bytes are summed again; with the old CRC, a decoder that checks
    // it would refuse the file for that and not for its size.
    const uint32_t crc = uint32_t(mz_crc32(MZ_CRC32_INIT, &png[ihdrType], 4 + 13));
    for (size_t i = 0; i < 4; ++i)
        png[ihdrCrc + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// Neither the header values nor imageData are checked against each other, so a test can build
// files that contradict themselves. Extra chunks go between IHDR and the first IDAT, in the order
// given.
Bytes encodePngOfImageData(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace,
                           const Bytes& imageData, const std::vector<PngChunk>& extraChunks, size_t chunkBytes)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header.insert(header.end(), {uint8_t(bitDepth), uint8_t(colorType), 0, 0, uint8_t(interlace)});
    appendChunk(png, "IHDR", header);
    for (const PngChunk& chunk : extraChunks)
        appendChunk(png, chunk.type, chunk.data);
    // Ten bytes with chunkBytes 4 give chunks of 4, 4 and 2. chunkBytes must be above zero or the
    // loop would not advance; empty data gives no IDAT.
    for (size_t at = 0; at < imageData.size(); at += chunkBytes)
        appendChunk(png, "IDAT", Bytes(imageData.begin() + long(at),
                                       imageData.begin() + long(std::min(imageData.size(), at + chunkBytes))));
    appendChunk(png, "IEND", {});
    return png;
}

Bytes pngOfChunks(const std::vector<PngChunk>& chunks)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PngChunk& chunk : chunks)
        appendChunk(png, chunk.type, chunk.data);
    return png;
}

Bytes encodeJpeg(uint32_t width, uint32_t height, const Bytes& rgb, int quality)
{
    Bytes jpeg;
    stbi_write_jpg_to_func(appendToBytes, &jpeg, int(width), int(height), 3, rgb.data(), quality);
    return jpeg;
}

// Writes each pixel in full, with no use of QOI's shorter codes. The pixel count is not held
// against width and height, which encodeQoiOfOneColour relies on; bytes left over after the last
// whole pixel are dropped.
Bytes encodeQoi(uint32_t width, uint32_t height, int channels, int colorspace, const Bytes& pixelBytes)
{
    Bytes qoi = {'q', 'o', 'i', 'f'};
    appendBigEndian32(qoi, width);
    appendBigEndian32(qoi, height);
    qoi.push_back(uint8_t(channels));
    qoi.push_back(uint8_t(colorspace));
    size_t step = channels == 3 ? 3 : 4;
    for (size_t i = 0; i + step <= pixelBytes.size(); i += step) {
        qoi.push_back(step == 3 ? 0xFE : 0xFF);  // QOI_OP_RGB / QOI_OP_RGBA
        qoi.insert(qoi.end(), pixelBytes.begin() + long(i), pixelBytes.begin() + long(i + step));
    }
    qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return qoi;
}

// One full pixel, then runs repeating it, so a huge image takes few bytes. Width and height must
// not be zero, as the count of remaining pixels is unsigned.
Bytes encodeQoiOfOneColour(uint32_t width, uint32_t height, uint32_t pixel)
{
    Bytes qoi = encodeQoi(width, height, 4, 0, {channelOf(pixel, 0), channelOf(pixel, 1), channelOf(pixel, 2),
                                                channelOf(pixel, 3)});
    qoi.resize(qoi.size() - 8);  // the end marker, put back after the runs
    // A run is stored as its length less one in six bits; lengths 63 and 64 would give 0xFE and
    // 0xFF, the RGB and RGBA codes. For 100 pixels, 99 remain after the first: runs of 62 (0xFD)
    // and 37 (0xE4).
    const uint64_t maxRun = 62;
    for (uint64_t left = uint64_t(width) * height - 1; left > 0;) {
        uint64_t run = left < maxRun ? left : maxRun;
        qoi.push_back(uint8_t(0xC0 | (run - 1)));  // QOI_OP_RUN
        left -= run;
    }
    qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return qoi;
}

Bytes encodeTga(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels, bool rle)
{
    Bytes b = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLittleEndian16(b, w);
    appendLittleEndian16(b, h);
    b.push_back(32);
    b.push_back(0x28);
    for (uint32_t p : pixels) {
        if (rle)
            b.push_back(0x80);  // a run of one
        // TGA stores blue first, then green, red and alpha.
        b.insert(b.end(), {channelOf(p, 2), channelOf(p, 1), channelOf(p, 0), channelOf(p, 3)});
    }
    return b;
}

// Rows are written without padding, but BMP rows end on a multiple of four bytes, so w must be a
// multiple of 4: a width of 4 gives rows of 12 bytes.
Bytes encodeBmp(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
{
    Bytes b = {'B', 'M'};
    appendLittleEndian32(b, 54 + 3 * w * h);
    appendLittleEndian32(b, 0);
    appendLittleEndian32(b, 54);
    for (uint32_t v : {40u, w, h})
        appendLittleEndian32(b, v);
    appendLittleEndian16(b, 1);
    appendLittleEndian16(b, 24);
    for (uint32_t v : {0u, 3 * w * h, 2835u, 2835u, 0u, 0u})
        appendLittleEndian32(b, v);
    // With a positive height, BMP stores the bottom row first.
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            b.insert(b.end(), {channelOf(p, 2), channelOf(p, 1), channelOf(p, 0)});
        }
    return b;
}

// PSD keeps the channels apart: all rows of channel 0, then all of channel 1, and so on. With rle,
// w must be from 1 to 128, the most one literal packet holds.
Bytes encodePsd(uint32_t w, uint32_t h, int channels, const std::vector<uint32_t>& pixels, bool rle)
{
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    appendBigEndian16(b, uint32_t(channels));
    appendBigEndian32(b, h);
    appendBigEndian32(b, w);
    appendBigEndian16(b, 8);
    appendBigEndian16(b, 3);
    b.insert(b.end(), 12, 0);  // empty mode data, resources, layers
    appendBigEndian16(b, rle ? 1 : 0);
    // The table of packed row sizes comes before all row data, one entry per row and channel: one
    // packet byte plus w literal bytes.
    if (rle)
        for (int i = 0; i < channels * int(h); ++i)
            appendBigEndian16(b, w + 1);
    for (int c = 0; c < channels; ++c)
        for (uint32_t y = 0; y < h; ++y) {
            if (rle)
                b.push_back(uint8_t(w - 1));
            for (uint32_t x = 0; x < w; ++x)
                b.push_back(channelOf(pixels[y * w + x], c));
        }
    return b;
}

// Each row holds four separately packed components, each a run over the first half and literal
// bytes for the rest. For w = 8 that is 132, the value, 4, then four bytes. The run's count byte
// overflows from w = 256 on.
Bytes encodeRleHdr(uint32_t w, uint32_t h)
{
    std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " +
                       std::to_string(w) + "\n";
    Bytes b(head.begin(), head.end());
    for (uint32_t y = 0; y < h; ++y) {
        b.insert(b.end(), {2, 2, uint8_t(w >> 8), uint8_t(w)});
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t run = w / 2;
            b.insert(b.end(), {uint8_t(128 + run), uint8_t(120 + 10 * c + y), uint8_t(w - run)});
            for (uint32_t x = run; x < w; ++x)
                b.push_back(uint8_t(100 + 7 * x + c));
        }
    }
    return b;
}

// Asks stb for four channels whatever the file has. A file it cannot decode gives 0 x 0 and no
// pixels.
DecodedImage decodeFile(const std::string& path)
{
    DecodedImage image;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (!data) {
        image.width = image.height = 0;
        return image;
    }
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = rgba(data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]);
    stbi_image_free(data);
    return image;
}

std::vector<std::string> pngChunkTypes(const Bytes& png)
{
    std::vector<std::string> types;
    size_t pos = 8;
    // Twelve bytes are a chunk's length, type and CRC. A last chunk whose data is cut short is
    // still listed if twelve bytes of it remain.
    while (pos + 12 <= png.size()) {
        uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 |
                          uint32_t(png[pos + 3]);
        types.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + size_t(length);
    }
    return types;
}

namespace {

// The build of `tool` that runTool runs: another one named in the
// environment, or this build's.
const char* toolToRun(const char* tool)
{
    const char* other = nullptr;
    // Tools are told apart by their full path; one that is neither of the two runs as given, and
    // so does one whose variable is empty.
    if (strcmp(tool, MASKFORGE_BIN) == 0)
        other = getenv("IMAGETOOLS_TEST_MASKFORGE");
    else if (strcmp(tool, EDGEFILL_BIN) == 0)
        other = getenv("IMAGETOOLS_TEST_EDGEFILL");
    return other && *other ? other : tool;
}

RunResult runCommand(std::vector<std::string> command, const TempDir& dir, long long fileSizeLimit,
                     long long memoryLimit, long long userId);

}  // namespace

bool runsOtherBuild()
{
    return strcmp(toolToRun(MASKFORGE_BIN), MASKFORGE_BIN) != 0 || strcmp(toolToRun(EDGEFILL_BIN), EDGEFILL_BIN) != 0;
}

// The wrapper is split at white space with no quoting, so its words cannot contain spaces. Its
// first word must be a path, since execv does not search PATH.
std::vector<std::string> toolCommand(const char* tool)
{
    std::vector<std::string> command;
    if (const char* wrapper = getenv("IMAGETOOLS_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;)
            command.push_back(word);
    }
    command.push_back(toolToRun(tool));
    return command;
}

// A negative limit or user id means none is set. A wrapper runs under the same limits and user as
// the tool.
RunResult runTool(const char* tool, const TempDir& dir, const std::vector<std::string>& args,
                  long long fileSizeLimit, long long memoryLimit, long long userId)
{
    std::vector<std::string> command = toolCommand(tool);
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(command, dir, fileSizeLimit, memoryLimit, userId);
}

// Ignores the environment's other builds and wrapper: this build's binary runs directly, without
// limits.
RunResult runOwnTool(const char* tool, const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {tool};
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(command, dir, -1, -1, -1);
}

namespace {

RunResult runCommand(std::vector<std::string> command, const TempDir& dir, long long fileSizeLimit,
                     long long memoryLimit, long long userId)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        // Limits set here bind only the child and survive execv.
        if (fileSizeLimit >= 0) {
            struct rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (memoryLimit >= 0) {
            struct rlimit limit = {rlim_t(memoryLimit), rlim_t(memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Entered before the user changes, because mkdtemp makes the directory accessible to its
        // owner alone. The child leaves with _exit so that it does not run the test program's exit
        // handlers or flush its copied output buffers.
        if (chdir(dir.path.c_str()) != 0)
            _exit(127);
        if (userId >= 0) {
            // Root's supplementary groups would otherwise still grant access.
            if (geteuid() == 0 && setgroups(0, nullptr) != 0)
                _exit(126);
            // The group goes first: once setuid has given up root, setgid would be refused.
            if (setgid(gid_t(userId)) != 0 || setuid(uid_t(userId)) != 0)
                _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or the reads below would never see the
    // end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    // Both pipes are watched together. Reading one to its end first could hang, with the child
    // blocked on the other once it is full.
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array without
                // waking the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

// A fixed test picture: discs with soft edges on transparency, a gradient strip and a patch of
// noise, painted in that order. Discs are clipped to the image, but the patch is not, so width
// must be at least 160 and height at least 90.
std::vector<uint32_t> spriteSheet(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    struct Disc {
        int cx, cy, r;
        uint32_t colour;
    } const discs[] = {{30, 30, 22, rgba(250, 240, 230, 255)}, {90, 70, 35, rgba(40, 180, 90, 255)},
                       {170, 40, 28, rgba(200, 60, 60, 255)},  {215, 100, 25, rgba(255, 255, 255, 255)},
                       {40, 105, 18, rgba(120, 120, 250, 255)}};
    for (const Disc& d : discs)
        for (int y = d.cy - d.r - 1; y <= d.cy + d.r + 1; ++y)
            for (int x = d.cx - d.r - 1; x <= d.cx + d.r + 1; ++x) {
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
                    continue;
                int dd = (x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy), rr = d.r * d.r;
                if (dd > rr + 2 * d.r)
                    continue;
                // Alpha falls over a band about two pixels wide around the radius. For r = 22, rr
                // is 484: opaque up to dd = 440, nothing beyond 528, and 255 * 44 / 88 = 127 at
                // 484.
                uint32_t alpha = dd <= rr - 2 * d.r ? 255 : 255 * uint32_t(rr + 2 * d.r - dd) / uint32_t(4 * d.r);
                // The top three bits give 0 to 7; the low bits of such a generator repeat quickly.
                // Red is lowered only where it exceeds 8, so it cannot wrap below zero.
                uint32_t grain = next() >> 29;
                uint32_t r = (d.colour & 0xFF) - ((d.colour & 0xFF) > 8 ? grain : 0);
                pixels[size_t(y) * width + size_t(x)] = (d.colour & 0x00FFFF00) | r | alpha << 24;
            }
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(height - 8 + y) * width + x] = rgba(x % 256, 255 - x % 256, y * 40, 255);
    // The set top bit keeps alpha at 128 or more, so the noise is never fully transparent.
    for (uint32_t y = 60; y < 90; ++y)
        for (uint32_t x = 130; x < 160; ++x)
            pixels[size_t(y) * width + x] = next() | 0x80000000u;
    return pixels;
}

// 64-bit FNV-1a: xor first, then multiply, wrapping modulo 2^64. Empty input gives the starting
// value.
uint64_t fnv1a(const Bytes& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

std::string hex(uint64_t value)
{
    // "0x", sixteen digits and the terminating zero.
    char text[19];
    snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}
