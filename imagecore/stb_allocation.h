// stb_allocation.h - the allocator stb_image's decoders use (its STBI_MALLOC,
// STBI_REALLOC and STBI_FREE), so that a decode abandoned part way releases
// everything it had allocated. Internal to the image core.
#pragma once

#include <cstddef>

// As malloc, realloc and free. A block allocated while a StbDecodeScope lives
// on the thread belongs to that scope until freed; a block allocated outside
// one (stbi_info, test fixtures) belongs to none. Every block, either way, is
// freed with stbAllocationFree. A large block freed while a scope lives may
// serve that scope's next allocation, so it can hold the bytes it held before.
void* stbAllocationMalloc(size_t size);
void* stbAllocationRealloc(void* block, size_t size);
void stbAllocationFree(void* block);

// One decode's allocations: from construction to destruction, every block stb
// allocates on this thread is listed here, and the destructor frees those still
// listed, however the decode ended (an exception through stb's frames
// included). Scopes nest: the destructor gives the thread back the scope that
// was current before.
struct StbDecodeScope {
    StbDecodeScope();
    ~StbDecodeScope();
    StbDecodeScope(const StbDecodeScope&) = delete;
    StbDecodeScope& operator=(const StbDecodeScope&) = delete;

    // Takes `block` (stb's result, which outlives the decode) off the list; it
    // is then freed with stbAllocationFree like a block of no decode.
    void keep(void* block);

    // Every block starts with these links (a multiple of 16 bytes keeps it as
    // aligned as malloc's); a block of no decode links to itself.
    struct alignas(16) BlockLinks {
        BlockLinks* previous;
        BlockLinks* next;
        size_t capacity;  // bytes after the links
    };
    BlockLinks head;               // the sentinel of this decode's list
    BlockLinks* spare = nullptr;   // a large block freed, kept for the next allocation
    StbDecodeScope* outer;         // the scope current before this one
};
