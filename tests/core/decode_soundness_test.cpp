// loadImage gives the pixels a file holds, or refuses it: a file cut short
// anywhere is refused (never completed with zeros or stale memory), bytes
// after a complete image are ignored, palette indices past the palette have
// one fixed colour, and PSD files decode as stb decodes them wherever stb's
// arithmetic stays in range.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "load_bytes.h"
#include "load_image.h"
#include "stb_decode.h"
#include "test_support.h"

TEST(LoadImage, RefusesAFileCutAnywhereAndIgnoresBytesAfterACompleteOne)
{
    const uint32_t w = 4, h = 3;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 3);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    const Bytes rgbaBytes = rgbaBytesOf(pixels);
    Bytes rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(17 * i);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"raw TGA", encodeTga(w, h, pixels, false)},
        {"RLE TGA", encodeTga(w, h, pixels, true)},
        {"BMP", encodeBmp(w, h, opaque)},
        {"raw PSD", encodePsd(w, h, 3, opaque, false)},
        {"RLE PSD", encodePsd(w, h, 4, opaque, true)},
        {"RLE HDR", encodeRleHdr(8, 2)},
        {"PNG", encodePng(w, h, pixels)},
        {"JPEG", encodeJpeg(w, h, rgb)},
        {"QOI", encodeQoi(w, h, 4, 0, rgbaBytes)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded whole = loadBytes(dir, c.file);
        ASSERT_TRUE(whole.ok()) << c.name;
        Bytes longer = c.file;
        for (int i = 0; i < 40; ++i)
            longer.push_back(uint8_t(0xC3 + 29 * i));
        const Loaded trailed = loadBytes(dir, longer);
        EXPECT_TRUE(trailed.ok()) << c.name;
        EXPECT_EQ(trailed.image.pixels, whole.image.pixels) << c.name;
        for (size_t cut = 1; cut < c.file.size(); ++cut) {
            const Loaded part = loadBytes(dir, Bytes(c.file.begin(), c.file.begin() + long(cut)));
            // Cut inside its signature, a file is no longer recognised at all.
            EXPECT_TRUE(part.result == LoadResult::damaged || part.result == LoadResult::notAnImage)
                << c.name << " cut to " << cut << " of " << c.file.size() << " bytes";
        }
    }
}

TEST(LoadImage, DecodesTheFilesPixelsExactly)
{
    const uint32_t w = 4, h = 3;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 5);
    TempDir dir;
    const Loaded tga = loadBytes(dir, encodeTga(w, h, pixels, true));
    ASSERT_TRUE(tga.ok());
    EXPECT_EQ(tga.image.pixels, pixels);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    const Loaded bmp = loadBytes(dir, encodeBmp(w, h, opaque));
    ASSERT_TRUE(bmp.ok());
    EXPECT_EQ(bmp.image.pixels, opaque);
}

// Indices 0 to 3 of a 2-bit image whose palette has one entry.
TEST(LoadImage, PaletteIndicesPastThePaletteAreOpaqueBlack)
{
    const Bytes scanline = {0x1B};  // indices 0, 1, 2, 3
    const uint32_t black = rgba(0, 0, 0, 255);
    const struct {
        const char* name;
        std::vector<PngChunk> chunks;
        bool loads;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"one entry", {{"PLTE", {9, 80, 200}}}, true, {rgba(9, 80, 200, 255), black, black, black}},
        {"one entry with alpha", {{"PLTE", {9, 80, 200}}, {"tRNS", {40}}},
         true, {rgba(9, 80, 200, 40), black, black, black}},
        {"two entries", {{"PLTE", {9, 80, 200, 1, 2, 3}}}, true,
         {rgba(9, 80, 200, 255), rgba(1, 2, 3, 255), black, black}},
        {"more alpha values than entries", {{"PLTE", {9, 80, 200}}, {"tRNS", {40, 50}}}, false, {}},
        {"no entries", {{"PLTE", {}}}, false, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded first = loadBytes(dir, encodeRawPng(4, 1, 2, 3, scanline, c.chunks));
        EXPECT_EQ(first.result, c.loads ? LoadResult::loaded : LoadResult::damaged) << c.name;
        if (c.loads) {
            EXPECT_EQ(first.image.pixels, c.pixels) << c.name;
        }
    }
}

// A palette BMP of one row of 8 pixels, its palette and row bytes, and the
// pixels it must load to.
struct PaletteBmpCase {
    int bitsPerPixel;
    std::vector<uint32_t> entries;
    Bytes row;
    std::vector<uint32_t> pixels;
};

// Each case, made into a file by `bmpOf`, loads to exactly its pixels.
void expectPaletteBmpsLoad(const TempDir& dir, Bytes (*bmpOf)(int, const std::vector<uint32_t>&, const Bytes&),
                           const std::vector<PaletteBmpCase>& cases)
{
    for (const PaletteBmpCase& c : cases) {
        const Loaded result = loadBytes(dir, bmpOf(c.bitsPerPixel, c.entries, c.row));
        ASSERT_EQ(result.result, LoadResult::loaded) << c.bitsPerPixel << " bits, " << c.entries.size() << " entries";
        EXPECT_EQ(result.image.pixels, c.pixels) << c.bitsPerPixel << " bits, " << c.entries.size() << " entries";
    }
}

// An uncompressed palette BMP of one row of 8 pixels: `entries` palette
// colours (blue, green, red, 0 each) and the row's bytes, 4-byte aligned.
Bytes paletteBmp(int bitsPerPixel, const std::vector<uint32_t>& entries, const Bytes& row)
{
    Bytes b = {'B', 'M'};
    const uint32_t offset = 54 + 4 * uint32_t(entries.size());
    for (uint32_t v : {offset + uint32_t(row.size()), 0u, offset, 40u, 8u, 1u})
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), {1, 0, uint8_t(bitsPerPixel), 0});
    b.insert(b.end(), 24, 0);  // no compression, sizes and counts left 0
    for (uint32_t e : entries)
        b.insert(b.end(), {channelOf(e, 2), channelOf(e, 1), channelOf(e, 0), 0});
    b.insert(b.end(), row.begin(), row.end());
    return b;
}

TEST(LoadImage, BmpPaletteIndicesPastThePaletteAreOpaqueBlack)
{
    const uint32_t black = rgba(0, 0, 0, 255), red = rgba(200, 0, 0, 255), blue = rgba(0, 0, 200, 255);
    const std::vector<PaletteBmpCase> cases = {
        {8, {red, blue}, {0, 1, 2, 255, 1, 0, 7, 1}, {red, blue, black, black, blue, red, black, blue}},
        {4, {red, blue, red}, {0x01, 0x23, 0xF0, 0x21}, {red, blue, red, black, black, red, red, blue}},
        {1, {blue}, {0xA5, 0, 0, 0}, {black, blue, black, blue, blue, black, blue, black}},
        {8, std::vector<uint32_t>(256, red), {0, 1, 2, 255, 1, 0, 7, 1}, std::vector<uint32_t>(8, red)},
    };
    TempDir dir;
    expectPaletteBmpsLoad(dir, paletteBmp, cases);
}

// An OS/2 BMP (12-byte header, 3-byte palette entries) of one row of 8
// pixels: `entries` palette colours (blue, green, red each) and the row's
// bytes, 4-byte aligned.
Bytes os2PaletteBmp(int bitsPerPixel, const std::vector<uint32_t>& entries, const Bytes& row)
{
    Bytes b = {'B', 'M'};
    const uint32_t offset = 26 + 3 * uint32_t(entries.size());
    for (uint32_t v : {offset + uint32_t(row.size()), 0u, offset, 12u})
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), {8, 0, 1, 0, 1, 0, uint8_t(bitsPerPixel), 0});  // width, height, planes, bits
    for (uint32_t e : entries)
        b.insert(b.end(), {channelOf(e, 2), channelOf(e, 1), channelOf(e, 0)});
    b.insert(b.end(), row.begin(), row.end());
    return b;
}

// stb alone took the palette as (offset - 38) / 3 entries: the last four came
// out black, and a 2-colour file was refused.
TEST(LoadImage, Os2BmpUsesEveryPaletteEntryTheFileHolds)
{
    std::vector<uint32_t> sixteen, all;
    for (uint32_t i = 0; i < 16; ++i)
        sixteen.push_back(rgba(16 * i, 255 - 16 * i, 7 * i, 255));
    for (uint32_t i = 0; i < 256; ++i)
        all.push_back(rgba(i, 255 - i, (7 * i) & 255, 255));
    const uint32_t black = rgba(0, 0, 0, 255), red = rgba(200, 0, 0, 255), blue = rgba(0, 0, 200, 255);
    const std::vector<PaletteBmpCase> cases = {
        {4, sixteen, {0x0F, 0xED, 0xCB, 0x12},
         {sixteen[0], sixteen[15], sixteen[14], sixteen[13], sixteen[12], sixteen[11], sixteen[1], sixteen[2]}},
        {1, {red, blue}, {0xA5, 0, 0, 0}, {blue, red, blue, red, red, blue, red, blue}},
        {8, all, {0, 255, 254, 253, 252, 1, 2, 3}, {all[0], all[255], all[254], all[253], all[252], all[1], all[2], all[3]}},
        {4, {red, blue, red}, {0x01, 0x23, 0xF0, 0x21}, {red, blue, red, black, black, red, red, blue}},
    };
    TempDir dir;
    // A case that does not load stops the test, as it would in the test's own loop.
    ASSERT_NO_FATAL_FAILURE(expectPaletteBmpsLoad(dir, os2PaletteBmp, cases));
    const Bytes noPalette = os2PaletteBmp(8, {}, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(loadBytes(dir, noPalette).result, LoadResult::damaged);
    const Bytes file = os2PaletteBmp(4, sixteen, {0x0F, 0xED, 0xCB, 0x12});
    for (size_t cut = 1; cut < file.size(); ++cut) {
        // Cut before its header size, a file is no longer a BMP at all.
        const LoadResult expected = cut <= 14 ? LoadResult::notAnImage : LoadResult::damaged;
        EXPECT_EQ(loadBytes(dir, Bytes(file.begin(), file.begin() + long(cut))).result, expected) << "cut to " << cut;
    }
}

// A GIF of a 4-colour palette whose one image is w x h pixels, its LZW
// data coding `indices` (which may stop short of w * h): after each clear
// code, a pixel's root code, then code 6 ("the last pixel twice") when the
// next two pixels repeat it, or the next pixel's root code; so the codes stay
// 3 bits. Then the end code unless `endCode` is false, and the block
// terminator.
Bytes paletteGif(uint32_t w, uint32_t h, const std::vector<uint32_t>& palette, const Bytes& indices, bool endCode,
                 bool interlaced = false)
{
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < indices.size();) {
        codes.push_back(4);
        codes.push_back(indices[i]);
        if (i + 2 < indices.size() && indices[i + 1] == indices[i] && indices[i + 2] == indices[i]) {
            codes.push_back(6);
            i += 3;
        } else if (i + 1 < indices.size()) {
            codes.push_back(indices[i + 1]);
            i += 2;
        } else {
            i += 1;
        }
    }
    if (endCode)
        codes.push_back(5);
    Bytes lzw;
    uint32_t bits = 0, count = 0;
    for (uint32_t code : codes) {
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            lzw.push_back(uint8_t(bits));
    }
    if (count > 0)
        lzw.push_back(uint8_t(bits));
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0x81, 0, 0};
    for (uint32_t colour : palette)
        b.insert(b.end(), {channelOf(colour, 0), channelOf(colour, 1), channelOf(colour, 2)});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                       uint8_t(interlaced ? 0x40 : 0), 2});
    for (size_t at = 0; at < lzw.size(); at += 255) {
        const size_t n = std::min(lzw.size() - at, size_t(255));
        b.push_back(uint8_t(n));
        b.insert(b.end(), lzw.begin() + long(at), lzw.begin() + long(at + n));
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// stb kept the pixels an LZW stream never gave (transparent black on the first
// frame): a stream that ends early, with its end code or without, loaded.
TEST(LoadImage, GifImageDataMustGiveEveryPixel)
{
    const std::vector<uint32_t> palette = {rgba(200, 0, 0, 255), rgba(0, 200, 0, 255), rgba(0, 0, 200, 255),
                                           rgba(9, 9, 9, 255)};
    const uint32_t w = 8, h = 3;
    const Bytes indices = {0, 0, 0, 1, 2, 3, 3, 3, 3, 1, 1, 1, 2, 0, 2, 2, 2, 2, 0, 1, 1, 1, 3, 3};
    std::vector<uint32_t> pixels;
    for (uint8_t i : indices)
        pixels.push_back(palette[i]);
    const auto firstOf = [&](size_t n) { return Bytes(indices.begin(), indices.begin() + long(n)); };
    Bytes longer = indices;
    longer.insert(longer.end(), {1, 2, 3});
    const struct {
        const char* name;
        Bytes coded;
        bool endCode;
        bool loads;
    } cases[] = {
        {"every pixel, end code", indices, true, true},
        {"every pixel, no end code", indices, false, true},
        {"codes past the last pixel", longer, true, true},
        {"all but the last pixel, end code", firstOf(23), true, false},
        {"all but the last pixel, no end code", firstOf(23), false, false},
        {"the first row", firstOf(8), true, false},
        {"no pixel", {}, true, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        for (bool interlaced : {false, true}) {
            const Loaded result = loadBytes(dir, paletteGif(w, h, palette, c.coded, c.endCode, interlaced));
            EXPECT_EQ(result.result, c.loads ? LoadResult::loaded : LoadResult::damaged)
                << c.name << (interlaced ? ", interlaced" : "");
            if (c.loads && !interlaced) {
                EXPECT_EQ(result.image.pixels, pixels) << c.name;
            }
        }
    }
}

TEST(LoadImage, EmptyIdatChunksBeforeTheDataChangeNothing)
{
    const std::vector<uint32_t> pixels = randomPixels(6, 7);
    const Bytes scanlines = rgbaBytesOf(pixels);  // one row of 3 pixels, then the other
    TempDir dir;
    for (size_t empties = 0; empties <= 2; ++empties) {
        const Loaded result = loadBytes(dir, encodeRawPng(3, 2, 8, 6, scanlines,
                                                          std::vector<PngChunk>(empties, {"IDAT", {}})));
        ASSERT_TRUE(result.ok()) << empties;
        EXPECT_EQ(result.image.pixels, pixels) << empties;
    }
}

// stb_image's own PSD reader is the reference wherever its matte removal stays
// in range: a colour channel of at least 255 - alpha (or alpha 0 or 255).
TEST(LoadImage, PsdGivesStbsPixelsWhereStbStaysInRange)
{
    std::mt19937 random(11);
    TempDir dir;
    for (int channels : {2, 3, 4, 5})
        for (bool rle : {false, true}) {
            const uint32_t w = 7, h = 5;
            std::vector<uint32_t> pixels(w * h);
            for (uint32_t& p : pixels) {
                uint32_t alpha = random() % 4 == 0 ? (random() % 2) * 255 : 1 + random() % 254;
                p = alpha << 24;
                for (int c = 0; c < 3; ++c)
                    p |= uint32_t(alpha == 0 || alpha == 255 ? random() % 256 : 255 - random() % alpha) << (8 * c);
            }
            // A fifth channel is data stb never reads.
            Bytes file = encodePsd(w, h, channels > 4 ? 4 : channels, pixels, rle);
            if (channels == 5) {
                file[13] = 5;
                if (rle)
                    continue;  // its row counts would have to be there too
                file.insert(file.end(), w * h, 0x77);
            }
            writeBytes(dir.file("input.psd"), file);
            const DecodedImage reference = decodeFile(dir.file("input.psd"));
            ASSERT_EQ(reference.width, int(w)) << channels << (rle ? " rle" : " raw");
            const Loaded ours = loadBytes(dir, file);
            ASSERT_TRUE(ours.ok());
            EXPECT_EQ(ours.image.pixels, reference.pixels) << channels << (rle ? " rle" : " raw");
        }
}

// An RGB file of no channel, or of red alone, holds no colour image: stb gave
// opaque black from no data and red only; Pillow and ImageMagick refuse both.
TEST(LoadImage, RgbPsdOfFewerThanTwoChannelsIsDamaged)
{
    TempDir dir;
    const std::vector<uint32_t> pixels = {rgba(10, 20, 30, 255), rgba(40, 50, 60, 255)};
    for (int channels : {0, 1})
        for (bool rle : {false, true}) {
            const Loaded result = loadBytes(dir, encodePsd(2, 1, channels, pixels, rle));
            EXPECT_EQ(result.result, LoadResult::damaged) << channels << (rle ? " rle" : " raw");
            EXPECT_TRUE(result.image.pixels.empty());
        }
    EXPECT_TRUE(loadBytes(dir, encodePsd(2, 1, 2, pixels, false)).ok());
}

// Below stb's range the channel is 0; the others keep stb's formula.
TEST(LoadImage, PsdDarkSemiTransparentChannelsAreZero)
{
    TempDir dir;
    const Loaded result = loadBytes(dir, encodePsd(2, 1, 4, {rgba(0, 0, 0, 128), rgba(10, 200, 255, 64)}, false));
    ASSERT_TRUE(result.ok());
    // 200 * (255 / 64) + 255 * (1 - 255 / 64) = 35.86
    EXPECT_EQ(result.image.pixels, (std::vector<uint32_t>{rgba(0, 0, 0, 128), rgba(0, 35, 255, 64)}));
}

// A 16-bit RGB PSD from three planes of samples, each row packed with
// PackBits: a repeat run where the row's bytes are all one value, else one
// literal run.
Bytes psd16(uint32_t w, uint32_t h, const std::vector<std::vector<uint16_t>>& planes)
{
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    for (uint32_t v : {h, w})
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), {0, 16, 0, 3});
    b.insert(b.end(), 12, 0);  // empty mode data, resources, layers
    b.insert(b.end(), {0, 1});
    std::vector<Bytes> rows;
    for (const std::vector<uint16_t>& plane : planes)
        for (uint32_t y = 0; y < h; ++y) {
            Bytes raw;
            for (uint32_t x = 0; x < w; ++x) {
                raw.push_back(uint8_t(plane[y * w + x] >> 8));
                raw.push_back(uint8_t(plane[y * w + x]));
            }
            const bool flat = std::all_of(raw.begin(), raw.end(), [&](uint8_t v) { return v == raw[0]; });
            Bytes packed(1, uint8_t(flat ? 257 - raw.size() : raw.size() - 1));
            packed.insert(packed.end(), raw.begin(), flat ? raw.begin() + 1 : raw.end());
            rows.push_back(packed);
        }
    for (const Bytes& row : rows)
        b.insert(b.end(), {0, uint8_t(row.size())});
    for (const Bytes& row : rows)
        b.insert(b.end(), row.begin(), row.end());
    return b;
}

// stb unpacks 16-bit PackBits data as 8-bit samples and never reads its second
// half: row 0 came out (16, 16, 64), (0, 1, 0), ... and a cut file loaded.
TEST(LoadImage, Psd16BitRleGivesTheHighByteOfEverySample)
{
    const uint32_t w = 4, h = 2;
    std::vector<std::vector<uint16_t>> planes(3, std::vector<uint16_t>(w * h));
    std::vector<uint32_t> expected(w * h);
    for (uint32_t i = 0; i < w * h; ++i) {
        planes[0][i] = uint16_t(0x1000 * (i + 1) + i);
        planes[1][i] = uint16_t(0x4040 + 0x0101 * i);
        planes[2][i] = 0xF0F0;
        expected[i] = rgba(planes[0][i] >> 8, planes[1][i] >> 8, 0xF0, 255);
    }
    const Bytes file = psd16(w, h, planes);
    TempDir dir;
    const Loaded result = loadBytes(dir, file);
    ASSERT_EQ(result.result, LoadResult::loaded);
    EXPECT_EQ(result.image.pixels, expected);
    for (size_t cut = 1; cut < file.size(); ++cut) {
        // Cut inside its signature, a file is no longer recognised at all.
        const LoadResult refused = cut < 4 ? LoadResult::notAnImage : LoadResult::damaged;
        EXPECT_EQ(loadBytes(dir, Bytes(file.begin(), file.begin() + long(cut))).result, refused) << "cut to " << cut;
    }
}

// The pieces are one stream wherever they are cut, including inside stb's
// 128-byte read-ahead and inside a read of its own.
TEST(DecodeWithStb, PiecesReadAsOneStreamWhereverTheyAreCut)
{
    const std::vector<uint32_t> pixels = randomPixels(40 * 9, 13);
    for (const Bytes& file : {encodePng(40, 9, pixels), encodeTga(40, 9, pixels, false)}) {
        for (size_t pieceSize : {size_t(1), size_t(7), size_t(128), size_t(129), file.size()}) {
            std::vector<ByteRange> pieces;
            for (size_t at = 0; at < file.size(); at += pieceSize)
                pieces.push_back({file.data() + at, std::min(pieceSize, file.size() - at)});
            std::vector<uint8_t> released = file;
            RgbaImage decoded;
            ASSERT_TRUE(decodeWithStb(pieces, released, decoded)) << pieceSize;
            EXPECT_EQ(decoded.width, 40u);
            EXPECT_EQ(decoded.height, 9u);
            EXPECT_EQ(decoded.pixels, pixels) << pieceSize;
            EXPECT_TRUE(released.empty()) << pieceSize;
        }
    }
}

// Bytes to be read once that the decode never reached leave it unchecked: the
// decode is refused, its result freed once and the image left as it was.
TEST(DecodeWithStb, ReadOnceBytesTheDecodeNeverReachedAreRefused)
{
    const std::vector<uint32_t> pixels = randomPixels(4 * 4, 17);
    const Bytes file = encodePng(4, 4, pixels);
    std::vector<uint8_t> held = file;
    ReadOnceBytes readOnce;
    readOnce.block.reset(static_cast<uint8_t*>(stbAllocationMalloc(16)));
    ASSERT_TRUE(readOnce.block);
    readOnce.size = 16;
    RgbaImage image;
    setSize(image, 1, 1);
    image.pixels[0] = 0x12345678u;
    EXPECT_FALSE(decodeWithStb({{held.data(), held.size()}}, held, image, &readOnce));
    EXPECT_EQ(image.width, 1u);
    EXPECT_EQ(image.pixels, std::vector<uint32_t>{0x12345678u});
}
