// The one translation unit that holds stb_image's decoders, at their defaults
// apart from the allocator (see stb_allocation.h).
#include "stb_allocation.h"

#define STBI_MALLOC(size) stbAllocationMalloc(size)
#define STBI_REALLOC(block, size) stbAllocationRealloc(block, size)
#define STBI_FREE(block) stbAllocationFree(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
