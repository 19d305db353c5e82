// The one translation unit that holds stb_image_write; its deflate step is
// replaced by png_deflate.cpp (miniz's bytes), which compresses better and faster.
#include "png_deflate.h"
#define STBIW_ZLIB_COMPRESS pngDeflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
