// stb's two ways of reading a stream, on arbitrary file contents: a file that
// stb decodes from one piece once its format's checks passed it gives, read
// in place (stb_buffer_load.h), exactly what it gives read through the pieces'
// callbacks (the same bytes split in two): the same pixels, or a refusal by both.
#include <cstdint>
#include <vector>

#include "format_table.h"
#include "fuzz_support.h"
#include "image_format.h"
#include "stb_decode.h"

namespace {

// As load_image_fuzzer: a few bytes can declare gigabytes.
const uint64_t kMaxFuzzPixels = uint64_t(1) << 16;

struct Outcome {
    bool decoded = false;
    RgbaImage image;
};

Outcome decodePieces(const std::vector<ByteRange>& pieces)
{
    Outcome outcome;
    std::vector<uint8_t> file;  // the pieces point into libFuzzer's bytes
    outcome.decoded = decodeWithStb(pieces, file, outcome.image);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImageFormat* format = size == 0 ? nullptr : findImageFormat(data, size, true);
    if (!format || format->decode || (format->check && !format->check(data, size)))
        return 0;
    DeclaredImage declared;
    if (format->declare(data, size, declared) && declared.width * declared.height > kMaxFuzzPixels)
        return 0;
    DecoderInput input;
    if (!stbInputOf(*format, data, size, input) || input.pieces.size() != 1 || input.readOnce.block || input.pieces[0].size < 2)
        return 0;

    const ByteRange whole = input.pieces[0];
    const Outcome inPlace = decodePieces({whole});
    const size_t split = 1 + data[size - 1] % (whole.size - 1);  // 1 to size - 1
    const Outcome called = decodePieces({{whole.data, split}, {whole.data + split, whole.size - split}});
    FUZZ_CHECK(inPlace.decoded == called.decoded);
    FUZZ_CHECK(inPlace.image.width == called.image.width && inPlace.image.height == called.image.height);
    FUZZ_CHECK(inPlace.image.pixels == called.image.pixels);
    return 0;
}
