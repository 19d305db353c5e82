#include "png_deflate.h"

#include <climits>
#include <cstdlib>

#include <miniz.h>

#include "deflate.h"

// The PNG writer adds its chunk framing (57 bytes) to the stream length in a
// signed int; a longer stream would overflow that sum.
static const mz_ulong kMaxStreamLength = INT_MAX - 57;

unsigned char* pngDeflate(unsigned char* data, int dataLength, int* outLength, int level)
{
    if (dataLength < 0)
        return nullptr;
    mz_ulong capacity = mz_compressBound(static_cast<mz_ulong>(dataLength));
    unsigned char* stream = static_cast<unsigned char*>(malloc(capacity));
    if (!stream)
        return nullptr;
    mz_ulong length = capacity;
    if (level == 0 || level == 1) {
        if (mz_compress2(stream, &length, data, static_cast<mz_ulong>(dataLength), level) != MZ_OK)
            length = 0;
    } else {
        length = static_cast<mz_ulong>(zlibCompress(data, static_cast<size_t>(dataLength), stream, capacity, level));
    }
    if (length == 0 || length > kMaxStreamLength) {
        free(stream);
        return nullptr;
    }
    *outLength = static_cast<int>(length);
    return stream;
}
