// stb_buffer_load.h - stb_image decoding a stream held in one buffer, read in
// place, with every request for bytes past its end handed to callbacks.
// Internal to the image core (stb_decode.cpp); defined beside stb's
// implementation (stb_image_impl.cpp), whose reading context it sets up.
#pragma once

#include <cstddef>
#include <cstdint>

#include <stb_image.h>

// stbi_load_from_callbacks on the `size` bytes at `data`, as if the callbacks
// had delivered them all already: stb reads them in place instead of through
// its 128-byte refills, and calls `pastTheEnd` only to refill, read or skip
// past the last byte (its eof callback is called too, and must answer 1).
// stb's reads give the same bytes and stop at the same points as with
// callbacks that deliver the same bytes. `size` is at most INT_MAX, since stb
// counts what is left of its buffer in an int.
stbi_uc* stbLoadFromBuffer(const uint8_t* data, size_t size, const stbi_io_callbacks& pastTheEnd, void* user,
                           int* x, int* y, int* channelsInFile, int desiredChannels);
