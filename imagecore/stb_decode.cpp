#include "stb_decode.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "adler32.h"
#include "stb_allocation.h"
#include "stb_buffer_load.h"

namespace {

// Thrown from the read callback, through stb's frames, to abandon a decode: a
// read past the end, or read-once bytes whose Adler-32 does not match.
struct AbandonDecode {};

// Bytes copied from the read-once block are summed in slices that stay in the
// cache between the copy and the sum, so the block is read from memory once.
const size_t kSumSliceBytes = size_t(4) << 10;

// The pieces as one stream, read front to back.
struct PieceStream {
    const std::vector<ByteRange>* pieces;
    size_t piece = 0;
    size_t offset = 0;  // within pieces[piece]
    // stb refills its own small buffer with reads of that buffer's size; those
    // may come back short near the end. Its first read is always such a refill.
    const char* refillBuffer = nullptr;
    ReadOnceBytes* readOnce = nullptr;
    Adler32 readOnceSum;  // of the read-once bytes copied so far

    bool inReadOnce(const ByteRange& range) const
    {
        const uint8_t* block = readOnce ? readOnce->block.get() : nullptr;
        return block && range.data >= block && range.data < block + readOnce->size;
    }

    bool atEnd()
    {
        while (piece < pieces->size() && offset == (*pieces)[piece].size) {
            const ByteRange& done = (*pieces)[piece];
            if (inReadOnce(done) && done.data + done.size == readOnce->block.get() + readOnce->size) {
                if (readOnce->checkAdler32) {
                    readOnceSum.add(done.data + done.size, readOnce->surplus);
                    if (readOnceSum.value() != readOnce->adler32)
                        throw AbandonDecode();
                }
                readOnce->block.reset();
            }
            ++piece;
            offset = 0;
        }
        return piece == pieces->size();
    }

    void copy(char* to, const ByteRange& range, size_t n)
    {
        const uint8_t* from = range.data + offset;
        if (!readOnce || !readOnce->checkAdler32 || !inReadOnce(range)) {
            memcpy(to, from, n);
            return;
        }
        for (size_t done = 0, slice; done < n; done += slice) {
            slice = n - done < kSumSliceBytes ? n - done : kSumSliceBytes;
            memcpy(to + done, from + done, slice);
            readOnceSum.add(from + done, slice);
        }
    }
};

int readPieces(void* user, char* data, int size)
{
    PieceStream& stream = *static_cast<PieceStream*>(user);
    if (!stream.refillBuffer)
        stream.refillBuffer = data;
    size_t wanted = size_t(size), copied = 0;
    while (copied < wanted && !stream.atEnd()) {
        const ByteRange& range = (*stream.pieces)[stream.piece];
        size_t n = range.size - stream.offset;
        if (n > wanted - copied)
            n = wanted - copied;
        stream.copy(data + copied, range, n);
        copied += n;
        stream.offset += n;
    }
    // Nothing left at all, or a read of the decoder's own (stbi__getn) cut short.
    if (wanted > 0 && (copied == 0 || (copied < wanted && data != stream.refillBuffer)))
        throw AbandonDecode();
    return int(copied);
}

// A skip past the end stops at the end; the next read then fails the decode.
void skipPieces(void* user, int count)
{
    PieceStream& stream = *static_cast<PieceStream*>(user);
    size_t left = count > 0 ? size_t(count) : 0;
    while (left > 0 && !stream.atEnd()) {
        size_t n = (*stream.pieces)[stream.piece].size - stream.offset;
        if (n > left)
            n = left;
        stream.offset += n;
        left -= n;
    }
}

int piecesAtEnd(void* user)
{
    return static_cast<PieceStream*>(user)->atEnd();
}

// The callbacks of a stream stb reads in place (stbLoadFromBuffer): every
// byte is delivered already, so any request for more is past the end, as
// readPieces and skipPieces answer it at the end of the pieces.
int readPastTheEnd(void*, char*, int size)
{
    if (size > 0)
        throw AbandonDecode();
    return 0;
}

void skipPastTheEnd(void*, int) {}

int atTheEnd(void*)
{
    return 1;
}

// stb's answer for the stream, read through the pieces' callbacks or, when
// it is one piece, in place.
uint8_t* stbLoad(PieceStream& stream, int& w, int& h, int& channelsInFile)
{
    const std::vector<ByteRange>& pieces = *stream.pieces;
    if (pieces.size() == 1 && !(stream.readOnce && stream.readOnce->block)) {
        const stbi_io_callbacks pastTheEnd = {readPastTheEnd, skipPastTheEnd, atTheEnd};
        return stbLoadFromBuffer(pieces[0].data, pieces[0].size, pastTheEnd, nullptr, &w, &h, &channelsInFile, 4);
    }
    const stbi_io_callbacks callbacks = {readPieces, skipPieces, piecesAtEnd};
    return stbi_load_from_callbacks(&callbacks, &stream, &w, &h, &channelsInFile, 4);
}

struct StbPixelsDeleter {
    void operator()(uint8_t* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool decodeWithStb(const std::vector<ByteRange>& pieces, std::vector<uint8_t>& file, RgbaImage& image,
                   ReadOnceBytes* readOnce)
{
    PieceStream stream;
    stream.pieces = &pieces;
    stream.readOnce = readOnce;
    std::unique_ptr<uint8_t, StbPixelsDeleter> rgba;
    int w = 0, h = 0, channelsInFile = 0;
    {
        StbDecodeScope scope;  // frees whatever the decode leaves behind, on every path
        try {
            rgba.reset(stbLoad(stream, w, h, channelsInFile));
        } catch (const AbandonDecode&) {
            return false;
        }
        if (!rgba)
            return false;
        // The result outlives the decode, and `rgba` is its one owner from here
        // on, on the refusal below too (the scope would free it a second time).
        scope.keep(rgba.get());
        // A decode that never read the read-once bytes through never checked them.
        if (readOnce && readOnce->block)
            return false;
    }
    // A decoder's answer with a zero side holds no image, and no writer could store one.
    if (w <= 0 || h <= 0)
        return false;
    std::vector<uint8_t>().swap(file);
    setFromRgbaBytes(image, rgba.get(), uint64_t(w), uint64_t(h));
    return true;
}
