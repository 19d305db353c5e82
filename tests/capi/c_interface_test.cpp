// The C interface (maskforge_tools.h) against the tools themselves: the same
// bytes for every input format, both outputs and both fills, the reason for
// every refusal, and a status, never a crash, for every impossible argument.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "maskforge_tools.h"
#include "test_support.h"

namespace {

// The width must stay at least 256, because the BMP input is cut from the first 256 columns of the
// same sheet. One row is 257 * 4 = 1028 bytes of RGBA.
const uint32_t kWidth = 257, kHeight = 131;

// A library image, released when it goes.
struct OwnedImage {
    // Starts with null pixels, so a test can tell after a refused call that nothing was handed
    // out. The destructor releases whatever the struct holds at the end of its scope; a copy of
    // the struct would release the same pixels a second time, so pass the inner image by reference
    // instead.
    mft_image image = {};
    ~OwnedImage() { mft_free(image.pixels); }
};

struct OwnedBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    ~OwnedBytes() { mft_free(data); }
    // Copies the buffer, so the result outlives the library's memory, which the destructor gives
    // back.
    Bytes bytes() const { return Bytes(data, data + size); }
};

Bytes encoded(const mft_image& image, mft_format format)
{
    OwnedBytes out;
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning Bytes cannot do. After a failed encode the test is marked failed and goes on with
    // whatever out holds.
    EXPECT_EQ(mft_encode(&image, format, &out.data, &out.size), MFT_OK);
    return out.bytes();
}

// Netpbm P6 of the colour of `pixels`.
Bytes encodePpm(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    // For the 257 x 131 sheet the header is 15 bytes and the body 257 * 131 * 3 = 101001, since
    // alpha is dropped.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    for (uint32_t p : pixels)
        for (int c = 0; c < 3; ++c)
            out.push_back(channelOf(p, c));
    return out;
}

// GIF pieces: a 1 x 1 screen with a two-colour table, a graphic control
// extension, and one 1 x 1 image of colour `index` (LZW clear, index, end at 3 bits).
const Bytes kGifStart = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0};
const Bytes kGifControl = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
Bytes gifFrames(int frames)
{
    Bytes out = kGifStart;
    for (int i = 0; i < frames; ++i) {
        // Three 3-bit codes packed from the lowest bit up: 4, the colour index, 5. Nine bits need
        // two bytes, low byte first. Frame 0 gives 4 + 0 + 320 = 0x144, stored as 0x44 0x01; frame
        // 1 gives 0x14C, stored as 0x4C 0x01. The index alternates, so neighbouring frames differ.
        const uint32_t codes = 4u | uint32_t(i & 1) << 3 | 5u << 6;
        const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, uint8_t(codes), uint8_t(codes >> 8), 0};
        out.insert(out.end(), kGifControl.begin(), kGifControl.end());
        out.insert(out.end(), image.begin(), image.end());
    }
    out.push_back(0x3B);
    return out;
}

// An enum value the C interface's enums do not list, as a C caller may pass one
// (C++ would not convert it).
template <typename Enum>
Enum unlisted(int value)
{
    // The memcpy below fills the whole enum from an int, so the two sizes have to match.
    static_assert(sizeof(Enum) == sizeof(int), "C enums are ints");
    Enum e;
    // Copied as bytes because a static_cast of a number outside the enum's range is undefined when
    // the enum has no fixed underlying type.
    memcpy(&e, &value, sizeof e);
    return e;
}

// The name is both the file's name in the test's folder and the key the tests branch on ("in.png"
// runs more mask cases, "in.qoi" is expected to be refused by edgefill), so renaming an input
// changes what is tested.
struct Input {
    const char* name;
    Bytes file;
};

// The sprite sheet in every format the tools read (alpha where the format has it).
std::vector<Input> inputsOfEveryFormat()
{
    const std::vector<uint32_t> sheet = spriteSheet(kWidth, kHeight);
    Bytes rgb;
    for (uint32_t p : sheet)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(channelOf(p, c));
    // 256 wide for the BMP, whose rows then need no padding.
    std::vector<uint32_t> bmpSheet;
    // Takes columns 0 to 255 of each row and drops the last one: row 1 is sheet elements 257 to
    // 512, and element 513 is left out.
    for (uint32_t y = 0; y < kHeight; ++y)
        bmpSheet.insert(bmpSheet.end(), sheet.begin() + y * kWidth, sheet.begin() + y * kWidth + 256);
    return {
        {"in.png", encodePng(kWidth, kHeight, sheet)},
        {"in.jpg", encodeJpeg(kWidth, kHeight, rgb)},
        {"in.bmp", encodeBmp(256, kHeight, bmpSheet)},
        {"in.tga", encodeTga(kWidth, kHeight, sheet, true)},
        {"in.psd", encodePsd(kWidth, kHeight, 4, sheet, false)},
        {"in.hdr", encodeRleHdr(96, 24)},  // its own fixture: no alpha, no sprites
        {"in.ppm", encodePpm(kWidth, kHeight, sheet)},
        {"in.gif", gifFrames(1)},
        {"in.qoi", encodeQoi(kWidth, kHeight, 4, 1, rgbaBytesOf(sheet))},
    };
}

// Joins the arguments with single spaces for failure messages: {"in.png", "mask.png", "1", "3"}
// becomes "in.png mask.png 1 3".
std::string labelOf(const std::vector<std::string>& args)
{
    std::string label;
    for (const std::string& arg : args)
        label += (label.empty() ? "" : " ") + arg;
    return label;
}

// One mask request written twice: as the text the tool parses and as the numbers passed to
// mft_mask. The two must agree, and an empty args list pairs with the values that stand for the
// tool's defaults. The fractions used, such as 47.375 and 9.875, are exact in binary, so reading
// the text adds no rounding difference.
struct MaskCase {
    std::vector<std::string> args;  // after "maskforge in out"
    float scale;
    int32_t radius;
    float sigma;
};

// The pinned-output cases' arguments, and the defaults.
const MaskCase kMaskCases[] = {
    {{}, 0.5f, 0, 0.0f},
    {{"1", "3"}, 1.0f, 3, 0.0f},
    {{"0.75", "5", "2.5"}, 0.75f, 5, 2.5f},
    {{"1.5", "2"}, 1.5f, 2, 0.0f},
    {{"0.75", "9", "47.375"}, 0.75f, 9, 47.375f},
    {{"1.5", "20", "9.875"}, 1.5f, 20, 9.875f},
};

}  // namespace

// Takes two routes from the same input bytes: the maskforge program, run in a temporary folder,
// and the library's load, mask and encode calls. It compares the finished files rather than
// pixels, so a difference in the encoder shows up as well as one in the mask.
TEST(CInterface, MasksAreTheBytesMaskforgeWritesForEveryInputFormat)
{
    for (const Input& input : inputsOfEveryFormat()) {
        TempDir dir;
        writeBytes(dir.file(input.name), input.file);
        OwnedImage fromFile, fromMemory;
        ASSERT_EQ(mft_load_file(dir.file(input.name).c_str(), MFT_LOAD_READ_QOI, &fromFile.image), MFT_OK) << input.name;
        ASSERT_EQ(mft_load_memory(input.file.data(), input.file.size(), MFT_LOAD_READ_QOI, &fromMemory.image), MFT_OK);
        // Once the two loads are known to agree, the image from memory stands for both in the mask
        // calls below.
        ASSERT_EQ(encoded(fromFile.image, MFT_FORMAT_PNG), encoded(fromMemory.image, MFT_FORMAT_PNG)) << input.name;
        // The PNG runs all six cases. Another format runs three: the empty argument list and the
        // two that begin with "1.5". With two outputs per case that makes 12 program runs for the
        // PNG and 6 for each other format.
        for (const MaskCase& c : kMaskCases) {
            // Every case on the PNG, the defaults and a QOI output on the other formats.
            if (std::string(input.name) != "in.png" && !c.args.empty() && c.args[0] != "1.5")
                continue;
            for (const char* output : {"mask.png", "mask.qoi"}) {
                std::vector<std::string> args = {input.name, output};
                args.insert(args.end(), c.args.begin(), c.args.end());
                const RunResult run = runTool(MASKFORGE_BIN, dir, args);
                // Declared inside the loop, so each mask is released before the next one is made;
                // a second mft_mask into the same struct would lose the first pointer.
                OwnedImage mask;
                const mft_status masking = mft_mask(&fromMemory.image, c.scale, c.radius, c.sigma, &mask.image);
                if (run.out.find("(0x0)... Failed to write!\n") != std::string::npos) {
                    // The scale left no pixel (the 1 x 1 GIF at 0.5).
                    EXPECT_EQ(masking, MFT_INVALID_ARGUMENT) << labelOf(args);
                    // There is no mask to compare here, and the tool's output reports a failure,
                    // so the checks for "OK" and for equal bytes must not be reached.
                    continue;
                }
                ASSERT_EQ(run.out.substr(run.out.size() - 3), "OK\n") << labelOf(args) << ": " << run.out;
                ASSERT_EQ(masking, MFT_OK);
                // The library is told the format outright while the tool gets a file name alone,
                // so the format is taken from that same name; otherwise the bytes could not match.
                const mft_format format = strstr(output, ".qoi") ? MFT_FORMAT_QOI : MFT_FORMAT_PNG;
                EXPECT_EQ(encoded(mask.image, format), readBytes(dir.file(output))) << "maskforge " << labelOf(args);
            }
        }
    }
}

// edgefill puts its result in the place of its input file, and mft_fill works on the pixels it is
// given. Each mode therefore needs a new folder, a new copy of the input and a new load; a second
// fill on the first one's result would test something else.
TEST(CInterface, FillsAreTheBytesEdgefillWritesForEveryInputFormat)
{
    for (const Input& input : inputsOfEveryFormat()) {
        for (const bool fast : {false, true}) {
            TempDir dir;
            writeBytes(dir.file(input.name), input.file);
            std::vector<std::string> args = {input.name};
            if (fast)
                args.insert(args.begin(), "--fast");
            const RunResult run = runTool(EDGEFILL_BIN, dir, args);
            OwnedImage image;
            const mft_status loading =
                mft_load_memory(input.file.data(), input.file.size(), MFT_LOAD_REFUSE_ANIMATION, &image.image);
            if (std::string(input.name) == "in.qoi") {
                // edgefill reads no QOI, and neither does a load that does not ask for it.
                EXPECT_EQ(run.out, "File not processed: in.qoi\n");
                EXPECT_EQ(loading, MFT_NOT_AN_IMAGE);
                continue;
            }
            ASSERT_EQ(run.out.substr(run.out.size() - 3), "OK\n") << labelOf(args) << ": " << run.out;
            ASSERT_EQ(loading, MFT_OK) << input.name;
            ASSERT_EQ(mft_fill(&image.image, fast ? MFT_FILL_DISTANCE : MFT_FILL_WAVEFRONT), MFT_OK);
            // The result is PNG whatever the input was: after the run, in.jpg keeps its name but
            // is expected to hold PNG bytes.
            EXPECT_EQ(encoded(image.image, MFT_FORMAT_PNG), readBytes(dir.file(input.name))) << "edgefill " << labelOf(args);
        }
    }
}

TEST(CInterface, FillOnAStridedBufferLeavesTheBytesBetweenRowsAlone)
{
    const std::vector<uint32_t> sheet = spriteSheet(kWidth, kHeight);
    const Bytes tight = rgbaBytesOf(sheet);
    // The stride is 1028 + 13 = 1041 bytes. Being odd, it moves the row starts through all four
    // offsets modulo 4: row 1 begins at byte 1041, one past a multiple of 4.
    const size_t rowBytes = kWidth * 4, stride = rowBytes + 13;
    Bytes padded(stride * kHeight, 0xA5);
    for (uint32_t y = 0; y < kHeight; ++y)
        memcpy(&padded[y * stride], &tight[y * rowBytes], rowBytes);
    for (const mft_fill_mode mode : {MFT_FILL_WAVEFRONT, MFT_FILL_DISTANCE}) {
        // Fresh copies for each mode, because a fill overwrites its pixels and the second mode
        // must also begin with the unfilled sheet.
        Bytes expected = tight, actual = padded;
        mft_image plain = {expected.data(), kWidth, kHeight, rowBytes};
        mft_image strided = {actual.data(), kWidth, kHeight, stride};
        ASSERT_EQ(mft_fill(&plain, mode), MFT_OK);
        ASSERT_EQ(mft_fill(&strided, mode), MFT_OK);
        // Without this, a fill that did nothing would pass the comparisons below.
        EXPECT_NE(expected, tight) << "the fill changed nothing";
        for (uint32_t y = 0; y < kHeight; ++y) {
            ASSERT_EQ(Bytes(&actual[y * stride], &actual[y * stride + rowBytes]),
                      Bytes(&expected[y * rowBytes], &expected[(y + 1) * rowBytes])) << "row " << y;
            ASSERT_EQ(Bytes(&actual[y * stride + rowBytes], &actual[(y + 1) * stride]), Bytes(13, 0xA5)) << "row " << y;
        }
        // The encoders read the rows the same way.
        EXPECT_EQ(encoded(strided, MFT_FORMAT_PNG), encoded(plain, MFT_FORMAT_PNG));
        EXPECT_EQ(encoded(strided, MFT_FORMAT_QOI), encoded(plain, MFT_FORMAT_QOI));
    }
}

// Pixels rows apart, or at an address no uint32_t may have, take the copying
// path; rows back to back and aligned are worked on where they lie. Both give
// the same bytes.
TEST(CInterface, StridedAndUnalignedPixelsGiveTheSameBytesAsPackedOnes)
{
    const Bytes tight = rgbaBytesOf(spriteSheet(kWidth, kHeight));
    const size_t rowBytes = kWidth * 4;
    // The spare byte lets the image begin one past the start of the allocation, which is itself
    // aligned, so its address is odd.
    Bytes unalignedStore(tight.size() + 1);
    uint8_t* unaligned = unalignedStore.data() + 1;
    // A gap of 8 makes the stride 1036, still a multiple of 4, so this image differs from the
    // packed one in its row spacing and not in the alignment of its rows.
    Bytes strided(kHeight * (rowBytes + 8), 0x5A);
    for (uint32_t y = 0; y < kHeight; ++y)
        memcpy(&strided[y * (rowBytes + 8)], &tight[y * rowBytes], rowBytes);
    memcpy(unaligned, tight.data(), tight.size());
    Bytes packed = tight;
    const mft_image images[] = {{packed.data(), kWidth, kHeight, rowBytes},
                                {unaligned, kWidth, kHeight, rowBytes},
                                {strided.data(), kWidth, kHeight, rowBytes + 8}};
    // The fills array is indexed by the mode's value, so the two modes must be 0 and 1. Element 0
    // of each list belongs to the packed image, the reference for the others.
    std::vector<Bytes> masks, fills[2];
    for (const mft_image& image : images) {
        OwnedImage mask;
        ASSERT_EQ(mft_mask(&image, 0.75f, 3, 1.5f, &mask.image), MFT_OK);
        masks.push_back(encoded(mask.image, MFT_FORMAT_QOI));
    }
    for (const mft_fill_mode mode : {MFT_FILL_WAVEFRONT, MFT_FILL_DISTANCE})
        for (const mft_image& original : images) {
            Bytes store(original.pixels, original.pixels + original.stride * kHeight);
            mft_image image = original;
            image.pixels = store.data();
            ASSERT_EQ(mft_fill(&image, mode), MFT_OK);
            fills[mode].push_back(encoded(image, MFT_FORMAT_PNG));
        }
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(masks[i], masks[0]) << "image " << i;
        EXPECT_EQ(fills[0][i], fills[0][0]) << "image " << i;
        EXPECT_EQ(fills[1][i], fills[1][0]) << "image " << i;
    }
    // Equal results would mean that the mode had no effect, which the comparisons above cannot
    // notice.
    EXPECT_NE(fills[0][0], fills[1][0]) << "the two fills gave the same image";
}

TEST(CInterface, LoadsAnswerTheToolsReasons)
{
    TempDir dir;
    const Bytes png = encodePng(4, 3, randomPixels(12, 1));
    // A PNG ends in a 12-byte IEND chunk, so cutting 20 bytes also removes the checksum of the
    // chunk before it and four bytes more. The signature and header stay whole, hence a damaged
    // image is expected and not an unknown format.
    const Bytes cut(png.begin(), png.end() - 20);
    const Bytes qoi = encodeQoiOfOneColour(2, 2, rgba(1, 2, 3, 4));
    writeBytes(dir.file("cut.png"), cut);
    writeBytes(dir.file("text.txt"), Bytes{'h', 'e', 'l', 'l', 'o'});
    writeBytes(dir.file("two.gif"), gifFrames(2));
    writeBytes(dir.file("one.qoi"), qoi);
    struct Case {
        const char* path;
        unsigned flags;
        mft_status expected;
    } const cases[] = {
        {"missing.png", 0, MFT_CANNOT_OPEN},
        {".", 0, MFT_CANNOT_OPEN},  // a directory
        {"text.txt", 0, MFT_NOT_AN_IMAGE},
        {"cut.png", 0, MFT_DAMAGED},
        {"two.gif", MFT_LOAD_REFUSE_ANIMATION, MFT_ANIMATED},
        {"two.gif", 0, MFT_OK},  // its first frame
        {"one.qoi", 0, MFT_NOT_AN_IMAGE},
        {"one.qoi", MFT_LOAD_READ_QOI | MFT_LOAD_REFUSE_ANIMATION, MFT_OK},
    };
    for (const Case& c : cases) {
        OwnedImage fromFile, fromMemory;
        const std::string path = dir.file(c.path);
        // Comparing names makes a failure print words instead of numbers. EXPECT_EQ compares the
        // two pointers, not the text, so mft_status_name has to return the same pointer for the
        // same status.
        EXPECT_EQ(mft_status_name(mft_load_file(path.c_str(), c.flags, &fromFile.image)), mft_status_name(c.expected))
            << c.path;
        // A missing file and a directory have no contents to pass to the memory loader.
        if (c.expected == MFT_CANNOT_OPEN)
            continue;
        const Bytes file = readBytes(path);
        EXPECT_EQ(mft_status_name(mft_load_memory(file.data(), file.size(), c.flags, &fromMemory.image)),
                  mft_status_name(c.expected)) << c.path << " from memory";
        if (c.expected == MFT_OK) {
            // Loaded images come back packed, with no bytes between rows: the 2 x 2 QOI has a
            // stride of 8.
            EXPECT_EQ(fromFile.image.stride, size_t(fromFile.image.width) * 4);
            EXPECT_EQ(encoded(fromFile.image, MFT_FORMAT_PNG), encoded(fromMemory.image, MFT_FORMAT_PNG));
        }
    }
    OwnedImage image;
    // Null with size 0 counts as an empty input, which is not an image; null with a size above 0
    // is an invalid argument, as the next test checks.
    EXPECT_EQ(mft_load_memory(nullptr, 0, 0, &image.image), MFT_NOT_AN_IMAGE);
    // Refused for its length before a byte is read, as a file is.
    EXPECT_EQ(mft_load_memory(png.data(), size_t(std::numeric_limits<int>::max()) + 1, 0, &image.image),
              MFT_CANNOT_OPEN);
    EXPECT_EQ(image.image.pixels, nullptr) << "a failed load handed out an image";
}

TEST(CInterface, ImpossibleArgumentsAreInvalidArgument)
{
    Bytes pixels(64 * 4, 0);
    uint8_t* p = pixels.data();
    const mft_image good = {p, 8, 8, 32};
    // Each entry breaks one rule and keeps the others, so a refusal can be traced to its cause. In
    // the last, both sides and the stride pass on their own, and only stride times height is too
    // large for size_t; a check that multiplies first and compares afterwards would see a wrapped
    // value.
    const mft_image bad[] = {
        {nullptr, 8, 8, 32},
        {p, 0, 8, 32},
        {p, 8, 0, 32},
        {p, 8, 8, 31},                                    // stride below the row
        {p, MFT_MAX_SIDE + 1, 1, size_t(MFT_MAX_SIDE + 1) * 4},
        {p, 1, MFT_MAX_SIDE + 1, 4},
        {p, 8, MFT_MAX_SIDE, std::numeric_limits<size_t>::max() / 4},  // bytes past the address space
    };
    // Shared by the refused calls below and never reset, so the null checks at the end cover them
    // together: a call that stored a buffer before refusing would be caught there.
    OwnedImage out;
    OwnedBytes bytes;
    TempDir dir;
    const std::string path = dir.file("out.png");
    for (const mft_image& b : bad) {
        mft_image image = b;
        const std::string label = std::to_string(b.width) + "x" + std::to_string(b.height) + " stride " + std::to_string(b.stride);
        EXPECT_EQ(mft_mask(&image, 0.5f, 0, 0.0f, &out.image), MFT_INVALID_ARGUMENT) << label;
        EXPECT_EQ(mft_fill(&image, MFT_FILL_WAVEFRONT), MFT_INVALID_ARGUMENT) << label;
        EXPECT_EQ(mft_encode(&image, MFT_FORMAT_PNG, &bytes.data, &bytes.size), MFT_INVALID_ARGUMENT) << label;
        EXPECT_EQ(mft_save(&image, MFT_FORMAT_QOI, path.c_str()), MFT_INVALID_ARGUMENT) << label;
    }
    // From here the image is valid, so the refusal must come from the other argument.
    mft_image image = good;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(mft_load_file(nullptr, 0, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_load_file(path.c_str(), 0, nullptr), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_load_file(path.c_str(), 4, &out.image), MFT_INVALID_ARGUMENT);  // an unknown flag
    EXPECT_EQ(mft_load_memory(nullptr, 1, 0, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_load_memory(p, 1, 0, nullptr), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_load_memory(p, 1, 8, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_mask(nullptr, 0.5f, 0, 0.0f, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_mask(&image, 0.5f, 0, 0.0f, nullptr), MFT_INVALID_ARGUMENT);
    // NaN compares false with everything, so a range test written as "scale < 0" would let it
    // through; infinity passes such a test too.
    for (const float scale : {-0.5f, nan, inf})
        EXPECT_EQ(mft_mask(&image, scale, 0, 0.0f, &out.image), MFT_INVALID_ARGUMENT) << scale;
    EXPECT_EQ(mft_mask(&image, 0.5f, -1, 0.0f, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_mask(&image, 0.5f, 1, nan, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_mask(&image, 0.5f, 1, -inf, &out.image), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_mask(&image, 0.1f, 0, 0.0f, &out.image), MFT_INVALID_ARGUMENT);  // no pixel left (8 * 0.1 < 1)
    EXPECT_EQ(mft_fill(nullptr, MFT_FILL_DISTANCE), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_fill(&image, unlisted<mft_fill_mode>(2)), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_encode(nullptr, MFT_FORMAT_PNG, &bytes.data, &bytes.size), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_encode(&image, unlisted<mft_format>(2), &bytes.data, &bytes.size), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_encode(&image, MFT_FORMAT_PNG, nullptr, &bytes.size), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_encode(&image, MFT_FORMAT_PNG, &bytes.data, nullptr), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_save(&image, MFT_FORMAT_PNG, nullptr), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(mft_save(&image, unlisted<mft_format>(-1), path.c_str()), MFT_INVALID_ARGUMENT);
    // Sides the encoders cannot count, refused before a pixel is read: the
    // buffer holds 64 pixels, the image claims far more.
    const mft_image wide = {p, MFT_MAX_SIDE, 1, size_t(MFT_MAX_SIDE) * 4};  // PNG: 4 * 2^29 + 1 raw bytes
    // One row of 2^29 pixels is 2^31 bytes plus a filter byte, 2147483649 in all, which is more
    // than a 32-bit signed int holds. The side and the stride are within the limits, so the
    // refusal has to come from the encoder's own size check.
    EXPECT_EQ(mft_encode(&wide, MFT_FORMAT_PNG, &bytes.data, &bytes.size), MFT_INVALID_ARGUMENT);
    const mft_image many = {p, 20000, 20000, 80000};  // QOI: 4e8 pixels
    // The stride is exactly one packed row, 20000 * 4, so the pixel count of 400,000,000 is the
    // sole ground for refusal.
    EXPECT_EQ(mft_encode(&many, MFT_FORMAT_QOI, &bytes.data, &bytes.size), MFT_INVALID_ARGUMENT);
    EXPECT_EQ(out.image.pixels, nullptr);
    EXPECT_EQ(bytes.data, nullptr);
    // Refused saves must not create the file, not even an empty one.
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(pixels, Bytes(64 * 4, 0)) << "a refused call wrote the pixels";
}

// What the memory budget refuses, in a child process under an address-space
// limit: a mask, a fill and a decode that would need more than the limit
// leaves are refused before any of their memory is touched.
TEST(CInterface, WorkPastTheMemoryBudgetIsOverBudget)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory exceeds any address-space limit";
#else
    Bytes small(16, 0);
    // 16384 x 8192 RGBA, 2^29 bytes of pixels (within stb's own limit), from a few hundred bytes.
    const Bytes hugePng = declaring(encodePng(1, 1, {rgba(1, 2, 3, 255)}), 16384, 8192);
    // The limit is set in a child because lowering the hard limit could not be undone by an
    // ordinary process and would starve the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 256 << 20 is 256 MiB, for both the soft and the hard limit. The PNG alone would decode
        // to 512 MiB.
        const rlimit limit = {rlim_t(256) << 20, rlim_t(256) << 20};
        setrlimit(RLIMIT_AS, &limit);
        // The buffer behind this image is 16 bytes long, so a call that started on the pixels
        // before checking the budget would run past its end.
        mft_image image = {small.data(), 16384, 16384, 16384 * 4};  // 1 GiB of pixels it never reads
        mft_image out = {};
        // A gtest failure recorded in the child would not reach the parent, so the result travels
        // in the exit status: fill and mask add 1 each and the load adds 2, and 0 means that all
        // three were refused as expected.
        int failures = 0;
        failures += mft_fill(&image, MFT_FILL_WAVEFRONT) != MFT_OVER_BUDGET;
        failures += mft_mask(&image, 1.0f, 2, 0.0f, &out) != MFT_OVER_BUDGET;
        failures += (mft_load_memory(hugePng.data(), hugePng.size(), 0, &out) != MFT_OVER_BUDGET) << 1;
        // _exit leaves without running destructors or exit handlers and without flushing the stdio
        // buffers copied from the parent, which would otherwise print their contents twice.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, so a crash is told apart from a wrong status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "fill or mask (1 each), load (2) not refused as over budget";
#endif
}

TEST(CInterface, SaveWritesTheEncodedBytesOrLeavesTheFileAsItWas)
{
    TempDir dir;
    // Something for the save to replace: the file must afterwards equal the encoding exactly, with
    // none of the old bytes left.
    const Bytes before = {'k', 'e', 'e', 'p'};
    Bytes pixels = rgbaBytesOf(randomPixels(6 * 5, 3));
    const mft_image image = {pixels.data(), 6, 5, 24};
    for (const mft_format format : {MFT_FORMAT_PNG, MFT_FORMAT_QOI}) {
        const std::string path = dir.file(format == MFT_FORMAT_PNG ? "out.png" : "out.qoi");
        writeBytes(path, before);
        ASSERT_EQ(mft_save(&image, format, path.c_str()), MFT_OK);
        EXPECT_EQ(readBytes(path), encoded(image, format));
    }
    // A directory in the way, and a folder that does not exist.
    ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0755), 0);
    EXPECT_EQ(mft_save(&image, MFT_FORMAT_PNG, dir.file("taken").c_str()), MFT_WRITE_FAILED);
    EXPECT_EQ(mft_save(&image, MFT_FORMAT_PNG, dir.file("no/such.png").c_str()), MFT_WRITE_FAILED);
    // The listing is exact, so it also shows that the failed saves left no temporary file behind
    // and did not create the missing folder.
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"out.png", "out.qoi", "taken"}));
}

TEST(CInterface, EveryStatusHasItsNameAndTheVersionIsTheHeaders)
{
    // Indexed by status value, so the order here is the enum's. A new status needs a name in this
    // list, a higher loop bound and a new first unlisted value below.
    const char* const names[] = {"ok",          "cannot open",   "not an image",     "damaged",     "animated",
                                 "over budget", "out of memory", "invalid argument", "write failed"};
    for (int status = 0; status < 9; ++status)
        EXPECT_STREQ(mft_status_name(mft_status(status)), names[status]);
    EXPECT_STREQ(mft_status_name(unlisted<mft_status>(9)), "unknown status");
    EXPECT_STREQ(mft_status_name(unlisted<mft_status>(-1)), "unknown status");
    // Compares the version built into the library with the header this test was compiled against,
    // and the next line with the project's own number, so the three cannot drift apart.
    EXPECT_STREQ(mft_version(), MFT_VERSION_STRING);
    EXPECT_STREQ(mft_version(), IMAGETOOLS_PROJECT_VERSION);
}
