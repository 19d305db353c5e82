// The one translation unit that holds stb_image's decoders, at their defaults
// apart from the allocator (see stb_allocation.h), and stbInflateBounded
// (stb_inflate.h) and stbLoadFromBuffer (stb_buffer_load.h), which need the
// zlib decoder's and the reading context's internals.
//
// Compiled as C++, not C: decodeWithStb abandons a decode that asks for bytes
// past the end by throwing from its read callback through stb's frames
// (stb_decode.cpp), and an exception may only unwind frames compiled with
// C++'s unwinding rules. StbDecodeScope then frees what the decode allocated.
#include "stb_allocation.h"
#include "stb_buffer_load.h"  // stb_image.h's declarations, before its implementation

#define STBI_MALLOC(size) stbAllocationMalloc(size)
#define STBI_REALLOC(block, size) stbAllocationRealloc(block, size)
#define STBI_FREE(block) stbAllocationFree(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <climits>

#include "stb_inflate.h"

bool stbInflateBounded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& produced,
                       size_t& consumed)
{
    if (outSize > INT_MAX)
        return false;
    stbi__zbuf z;
    z.zbuffer = const_cast<stbi_uc*>(in);  // only read
    z.zbuffer_end = z.zbuffer + inSize;
    if (!stbi__do_zlib(&z, reinterpret_cast<char*>(out), int(outSize), 0, 1))
        return false;
    // The decoder reads whole bytes ahead into its bit buffer; those it has not used are not consumed.
    const size_t readAhead = size_t(z.num_bits) / 8;
    const size_t taken = size_t(z.zbuffer - z.zbuffer_end + ptrdiff_t(inSize));
    if (z.num_bits < 0 || readAhead > taken)
        return false;
    produced = size_t(z.zout - z.zout_start);
    consumed = taken - readAhead;
    return true;
}

stbi_uc* stbLoadFromBuffer(const uint8_t* data, size_t size, const stbi_io_callbacks& pastTheEnd, void* user,
                           int* x, int* y, int* channelsInFile, int desiredChannels)
{
    if (size > INT_MAX)
        return nullptr;
    // stbi__start_callbacks, with the buffer as its first refill (stbi__rewind
    // goes back to the start of it, as it does to the start of that refill).
    stbi__context s;
    s.io = pastTheEnd;
    s.io_user_data = user;
    s.buflen = sizeof(s.buffer_start);
    s.read_from_callbacks = 1;
    s.callback_already_read = 0;
    s.img_buffer = s.img_buffer_original = const_cast<stbi_uc*>(data);  // only read
    s.img_buffer_end = s.img_buffer_original_end = s.img_buffer + size;
    return stbi__load_and_postprocess_8bit(&s, x, y, channelsInFile, desiredChannels);
}
