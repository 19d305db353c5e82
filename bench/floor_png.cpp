// A copy of stb_image_write of its own (static, so apart from the core's),
// with the zlib step the saves had before the core's deflate (miniz's).
#include "floor_png.h"

#include "png_deflate.h"

#define STBIW_ZLIB_COMPRESS minizPngDeflate
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

int floorWritePng(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                  const void* rgba)
{
    return stbi_write_png_to_func(write, context, width, height, 4, rgba, 0);
}
