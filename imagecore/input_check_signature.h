// input_check_signature.h - whether a file starts like an image the core decodes,
// decided from its first bytes so that nothing else is ever read whole.
#pragma once

#include <cstddef>
#include <cstdint>

// True when `data` starts with the signature of a format stb_image decodes
// (PNG, JPEG, BMP, GIF, PSD, PIC, binary PNM, Radiance HDR) or, for TGA, which
// has none, with a header stb's TGA test accepts; in the QOI build also with
// QOI's magic. Needs at most the first 18 bytes; bytes past `size` count as 0,
// as they do for stb's tests.
bool hasImageSignature(const uint8_t* data, size_t size);
