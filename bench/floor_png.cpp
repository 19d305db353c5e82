// A copy of stb_image_write of its own (static, so apart from the core's),
// with the zlib step the saves had before the core's deflate.
#include "floor_png.h"

#include <climits>
#include <cstdlib>

#include <miniz.h>

namespace {

unsigned char* floorDeflate(unsigned char* data, int dataLength, int* outLength, int level)
{
    if (dataLength < 0)
        return nullptr;
    mz_ulong capacity = mz_compressBound(static_cast<mz_ulong>(dataLength));
    unsigned char* stream = static_cast<unsigned char*>(malloc(capacity));
    if (!stream)
        return nullptr;
    mz_ulong length = capacity;
    if (mz_compress2(stream, &length, data, static_cast<mz_ulong>(dataLength), level) != MZ_OK ||
        length > INT_MAX - 57) {
        free(stream);
        return nullptr;
    }
    *outLength = static_cast<int>(length);
    return stream;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS floorDeflate
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

int floorWritePng(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                  const void* rgba)
{
    return stbi_write_png_to_func(write, context, width, height, 4, rgba, 0);
}
