// stb_allocation.h - the allocator stb_image's decoders use (its STBI_MALLOC,
// STBI_REALLOC and STBI_FREE), so that decodeWithStb can release everything a
// decode it abandoned had allocated. Internal to the image core.
#pragma once

#include <cstddef>

// As malloc, realloc and free. Blocks allocated while a decode runs belong to
// it until freed; blocks allocated outside one (stbi_info, test fixtures)
// belong to no decode. Every block, either way, is freed with stbAllocationFree.
void* stbAllocationMalloc(size_t size);
void* stbAllocationRealloc(void* block, size_t size);
void stbAllocationFree(void* block);
