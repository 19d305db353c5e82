// stb_image_write's PNG writer once more, private to png_filter_bench, with a
// zlib step that only keeps a byte of the stream: its time is then the
// filter choice, its allocations and the framing of a one-byte IDAT.
#include <cstdlib>

static unsigned char* keepOneByte(unsigned char* data, int length, int* outLength, int)
{
    unsigned char* kept = static_cast<unsigned char*>(malloc(1));
    if (kept)
        kept[0] = length > 0 ? data[length - 1] : 0;
    *outLength = 1;
    return kept;
}

#define STB_IMAGE_WRITE_STATIC
#define STBIW_ZLIB_COMPRESS keepOneByte
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

unsigned char* stbPngWithoutDeflate(const unsigned char* rgba, int width, int height, int* length)
{
    return stbi_write_png_to_mem(rgba, 0, width, height, 4, length);
}
