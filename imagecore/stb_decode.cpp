#include "stb_decode.h"

#include <cstdlib>
#include <cstring>

#include <stb_image.h>

#include "stb_allocation.h"

namespace {

// Every block stb allocates starts with this header, which links it into the
// list of the decode it belongs to; a block of no decode links to itself. 16
// bytes keep the block as aligned as malloc's.
struct alignas(16) BlockHeader {
    BlockHeader* previous;
    BlockHeader* next;
};

void linkAlone(BlockHeader* block)
{
    block->previous = block->next = block;
}

void unlink(BlockHeader* block)
{
    block->previous->next = block->next;
    block->next->previous = block->previous;
    linkAlone(block);
}

// The blocks of the decode running on this thread; the list head is a sentinel.
struct DecodeBlocks {
    BlockHeader head;
    DecodeBlocks() { linkAlone(&head); }
    ~DecodeBlocks()
    {
        while (head.next != &head) {
            BlockHeader* block = head.next;
            unlink(block);
            free(block);
        }
    }
    DecodeBlocks(const DecodeBlocks&) = delete;
    DecodeBlocks& operator=(const DecodeBlocks&) = delete;
};

thread_local DecodeBlocks* currentDecode = nullptr;

void linkIntoCurrentDecode(BlockHeader* block)
{
    if (!currentDecode) {
        linkAlone(block);
        return;
    }
    BlockHeader* head = &currentDecode->head;
    block->previous = head;
    block->next = head->next;
    head->next->previous = block;
    head->next = block;
}

BlockHeader* headerOf(void* block)
{
    return static_cast<BlockHeader*>(block) - 1;
}

// Thrown from the read callback, through stb's frames, to abandon a decode.
struct ReadPastEnd {};

// The pieces as one stream, read front to back.
struct PieceStream {
    const std::vector<ByteRange>* pieces;
    size_t piece = 0;
    size_t offset = 0;  // within pieces[piece]
    // stb refills its own small buffer with reads of that buffer's size; those
    // may come back short near the end. Its first read is always such a refill.
    const char* refillBuffer = nullptr;

    bool atEnd()
    {
        while (piece < pieces->size() && offset == (*pieces)[piece].size) {
            ++piece;
            offset = 0;
        }
        return piece == pieces->size();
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
        memcpy(data + copied, range.data + stream.offset, n);
        copied += n;
        stream.offset += n;
    }
    // Nothing left at all, or a read of the decoder's own (stbi__getn) cut short.
    if (wanted > 0 && (copied == 0 || (copied < wanted && data != stream.refillBuffer)))
        throw ReadPastEnd();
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

}  // namespace

void* stbAllocationMalloc(size_t size)
{
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    BlockHeader* block = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
    if (!block)
        return nullptr;
    linkIntoCurrentDecode(block);
    return block + 1;
}

void* stbAllocationRealloc(void* block, size_t size)
{
    if (!block)
        return stbAllocationMalloc(size);
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    BlockHeader* old = headerOf(block);
    bool linked = old->next != old;
    BlockHeader* moved = static_cast<BlockHeader*>(realloc(old, sizeof(BlockHeader) + size));
    if (!moved)
        return nullptr;  // the old block stays where it was, still linked
    if (linked) {
        moved->previous->next = moved;
        moved->next->previous = moved;
    } else {
        linkAlone(moved);
    }
    return moved + 1;
}

void stbAllocationFree(void* block)
{
    if (!block)
        return;
    BlockHeader* header = headerOf(block);
    unlink(header);
    free(header);
}

uint8_t* decodeWithStb(const std::vector<ByteRange>& pieces, int& width, int& height)
{
    PieceStream stream;
    stream.pieces = &pieces;
    const stbi_io_callbacks callbacks = {readPieces, skipPieces, piecesAtEnd};
    DecodeBlocks blocks;  // frees whatever the decode leaves behind, on every path
    currentDecode = &blocks;
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, channelsInFile = 0;
    try {
        pixels = stbi_load_from_callbacks(&callbacks, &stream, &w, &h, &channelsInFile, 4);
    } catch (const ReadPastEnd&) {
        pixels = nullptr;
    }
    currentDecode = nullptr;
    if (!pixels)
        return nullptr;
    unlink(headerOf(pixels));  // the result outlives the decode
    width = w;
    height = h;
    return pixels;
}

void releaseStbPixels(uint8_t* pixels)
{
    stbi_image_free(pixels);
}
