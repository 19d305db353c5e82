#include "png_deflate.h"

#include <climits>
#include <cstdlib>

#include <miniz.h>

#include "deflate.h"

namespace {

// The PNG writer adds its chunk framing (57 bytes) to the stream length in a
// signed int; a longer stream would overflow that sum.
const mz_ulong kMaxStreamLength = INT_MAX - 57;

// The zlib stream of `data` from `compress` (which answers the stream's
// length, 0 on failure) in a malloc'd buffer of mz_compressBound bytes.
template <typename Compress>
unsigned char* deflateInto(unsigned char* data, int dataLength, int* outLength, Compress&& compress)
{
    if (dataLength < 0)
        return nullptr;
    const mz_ulong capacity = mz_compressBound(static_cast<mz_ulong>(dataLength));
    unsigned char* stream = static_cast<unsigned char*>(malloc(capacity));
    if (!stream)
        return nullptr;
    const mz_ulong length = compress(data, static_cast<mz_ulong>(dataLength), stream, capacity);
    if (length == 0 || length > kMaxStreamLength) {
        free(stream);
        return nullptr;
    }
    *outLength = static_cast<int>(length);
    return stream;
}

mz_ulong minizCompress(const unsigned char* data, mz_ulong length, unsigned char* stream, mz_ulong capacity,
                       int level)
{
    mz_ulong written = capacity;
    return mz_compress2(stream, &written, data, length, level) == MZ_OK ? written : 0;
}

}  // namespace

unsigned char* pngDeflate(unsigned char* data, int dataLength, int* outLength, int level)
{
    return deflateInto(data, dataLength, outLength,
                       [level](const unsigned char* in, mz_ulong length, unsigned char* stream, mz_ulong capacity) {
                           if (level == 0 || level == 1)
                               return minizCompress(in, length, stream, capacity, level);
                           return static_cast<mz_ulong>(zlibCompress(in, length, stream, capacity, level));
                       });
}

unsigned char* minizPngDeflate(unsigned char* data, int dataLength, int* outLength, int level)
{
    return deflateInto(data, dataLength, outLength,
                       [level](const unsigned char* in, mz_ulong length, unsigned char* stream, mz_ulong capacity) {
                           return minizCompress(in, length, stream, capacity, level);
                       });
}
