// A stream of one piece, which stb reads in place (stb_buffer_load.h), gives
// exactly what the same bytes give read through the pieces' callbacks (the
// stream split in two): the same pixels, or the same refusal. Checked on every
// file of the load corpus that stb decodes from one piece, and on fixtures of
// each such format, whole, cut at every length, and with bytes flipped.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format_table.h"
#include "image_format.h"
#include "stb_decode.h"
#include "test_support.h"

namespace {

struct Outcome {
    bool decoded = false;
    RgbaImage image;
};

Outcome decodePieces(const std::vector<ByteRange>& pieces)
{
    Outcome outcome;
    std::vector<uint8_t> file;  // the pieces point into the caller's bytes, not here
    outcome.decoded = decodeWithStb(pieces, file, outcome.image);
    return outcome;
}

// Files declaring more pixels are left out: a few bytes can declare gigabytes.
const uint64_t kMaxPixels = uint64_t(1) << 20;

// The stream stb reads for `file` once the format's checks passed it, when
// that is the file as one piece; false for any other file.
bool onePieceStream(const Bytes& file, DecoderInput& input)
{
    const ImageFormat* format = file.empty() ? nullptr : findImageFormat(file.data(), file.size(), true);
    if (!format || format->decode || (format->check && !format->check(file.data(), file.size())))
        return false;
    DeclaredImage declared;
    if (format->declare(file.data(), file.size(), declared) && declared.width * declared.height > kMaxPixels)
        return false;
    return stbInputOf(*format, file.data(), file.size(), input) && input.pieces.size() == 1 &&
           !input.readOnce.block;
}

// Compares the two readings of `file`; true when it was one piece for stb.
bool expectSameAsThroughCallbacks(const Bytes& file, const std::string& label)
{
    DecoderInput input;
    if (!onePieceStream(file, input))
        return false;
    const ByteRange whole = input.pieces[0];
    const Outcome inPlace = decodePieces({whole});
    for (size_t split : {size_t(1), whole.size / 2, whole.size - 1}) {
        if (split == 0 || split >= whole.size)
            continue;
        const Outcome called = decodePieces({{whole.data, split}, {whole.data + split, whole.size - split}});
        EXPECT_EQ(inPlace.decoded, called.decoded) << label << ", split at " << split;
        EXPECT_EQ(inPlace.image.width, called.image.width) << label;
        EXPECT_EQ(inPlace.image.height, called.image.height) << label;
        EXPECT_TRUE(inPlace.image.pixels == called.image.pixels) << label << ", split at " << split;
    }
    return true;
}

// The file whole, cut at every length, and with each of a spread of bytes flipped.
void expectSameForVariantsOf(const Bytes& file, const std::string& name, size_t& onePiece)
{
    onePiece += expectSameAsThroughCallbacks(file, name);
    for (size_t cut = 1; cut < file.size(); ++cut)
        expectSameAsThroughCallbacks(Bytes(file.begin(), file.begin() + long(cut)), name + " cut to " +
                                     std::to_string(cut));
    for (size_t at = 0; at < file.size(); at += 1 + file.size() / 64) {
        Bytes flipped = file;
        flipped[at] ^= 0x5A;
        expectSameAsThroughCallbacks(flipped, name + " flipped at " + std::to_string(at));
    }
}

}  // namespace

TEST(StbBufferLoad, ReadingInPlaceGivesWhatTheCallbacksGive)
{
    size_t onePiece = 0;
    const std::string corpus = IMAGETOOLS_SOURCE_DIR "/fuzz/corpus/load_image";
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        expectSameForVariantsOf(readBytes(entry.path().string()), entry.path().filename().string(), onePiece);
    // The corpus's JPEG, GIF, HDR and PIC files and most of its BMP ones are one piece (TGA's
    // row has a decoder of its own, which hands stb the file as one piece past its colour maps).
    EXPECT_GE(onePiece, 15u);

    const uint32_t w = 5, h = 3;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 8);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    Bytes rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(29 * i);
    const struct {
        const char* name;
        Bytes file;
    } fixtures[] = {
        {"BMP", encodeBmp(w, h, opaque)},
        {"RLE HDR", encodeRleHdr(9, 2)},
        {"JPEG", encodeJpeg(w, h, rgb)},
    };
    for (const auto& f : fixtures) {
        Bytes trailed = f.file;
        trailed.insert(trailed.end(), {0x11, 0x22, 0x33});
        const size_t before = onePiece;
        expectSameForVariantsOf(f.file, f.name, onePiece);
        expectSameForVariantsOf(trailed, std::string(f.name) + " with a trailer", onePiece);
        EXPECT_EQ(onePiece, before + 2) << f.name << " is no longer read from one piece";
    }
}
