/* maskforge_tools.h - the work of maskforge and edgefill, in-process, on the
 * caller's pixels: load an image to 8-bit RGBA, make its soft coverage mask,
 * give its fully transparent pixels the colour of their surroundings, encode
 * it as PNG or QOI, save it safely. Each call runs the same code as the
 * tools, with their checks, refusals and memory budget, and gives the bytes
 * they write.
 *
 * Synopsis (edgefill sprite.png, then maskforge sprite.png mask.qoi):
 *
 *     mft_image image;
 *     mft_status status = mft_load_file("sprite.png", MFT_LOAD_REFUSE_ANIMATION, &image);
 *     if (status == MFT_OK)
 *         status = mft_fill(&image, MFT_FILL_WAVEFRONT);
 *     if (status == MFT_OK)
 *         status = mft_save(&image, MFT_FORMAT_PNG, "sprite.png");
 *     if (status == MFT_OK) {
 *         mft_image mask;
 *         status = mft_mask(&image, 0.5f, 0, 0.0f, &mask);
 *         if (status == MFT_OK) {
 *             status = mft_save(&mask, MFT_FORMAT_QOI, "mask.qoi");
 *             mft_free(mask.pixels);
 *         }
 *     }
 *     if (status != MFT_OK)
 *         fprintf(stderr, "sprite.png: %s\n", mft_status_name(status));
 *     mft_free(image.pixels);
 *
 * Images are 8-bit RGBA: 4 bytes a pixel, red, green, blue, alpha (0 is fully
 * transparent), rows top first, row y starting `stride` bytes after row y - 1.
 * An image handed in is the caller's and stays so; an image or a buffer the
 * library hands out is released with mft_free, and with nothing else.
 *
 * Every function answers an mft_status and writes its outputs only on MFT_OK;
 * nothing is printed, thrown or aborted on. A null pointer, a side of 0 or
 * above MFT_MAX_SIDE, a stride below 4 * width, an image whose bytes do not
 * fit the address space, an unknown flag, mode or format: MFT_INVALID_ARGUMENT.
 *
 * Reentrant: the library keeps no state between calls, so any number of
 * threads may call it at once on different images (a pixel buffer being
 * written by a fill must not be read or written by another call meanwhile).
 *
 * Link with -lmaskforge_tools (pkg-config maskforge-tools, or the CMake
 * target maskforge-tools::library). Usable from C99 and C++.
 */
#ifndef MASKFORGE_TOOLS_H
#define MASKFORGE_TOOLS_H

#include <stddef.h>
#include <stdint.h>

#define MFT_VERSION_MAJOR 1
#define MFT_VERSION_MINOR 0
#define MFT_VERSION_PATCH 0
#define MFT_VERSION_STRING "1.0.0"

/* MFT_API marks what the shared library exports; a static build (define
 * MFT_STATIC before including, as the pkg-config and CMake files do) needs
 * no mark. */
#if defined(_WIN32) && !defined(MFT_STATIC)
#if defined(MFT_BUILDING_LIBRARY)
#define MFT_API __declspec(dllexport)
#else
#define MFT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MFT_API __attribute__((visibility("default")))
#else
#define MFT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Why a call ended; only MFT_OK gives a result. */
typedef enum mft_status {
    MFT_OK = 0,
    MFT_CANNOT_OPEN = 1,       /* missing, unreadable, not a regular file, or longer than 2^31 - 1 bytes */
    MFT_NOT_AN_IMAGE = 2,      /* no signature of a format the loader reads (QOI too, unless asked for) */
    MFT_DAMAGED = 3,           /* a format's check or its decoder refused the data, or it is cut short */
    MFT_ANIMATED = 4,          /* more than one frame, with MFT_LOAD_REFUSE_ANIMATION */
    MFT_OVER_BUDGET = 5,       /* the memory the work needs is not there to be had (checked before it starts) */
    MFT_OUT_OF_MEMORY = 6,     /* an allocation failed on the way */
    MFT_INVALID_ARGUMENT = 7,  /* see above; also sides an encoder or the mask cannot represent */
    MFT_WRITE_FAILED = 8       /* the save did not complete; any file at the path is as it was */
} mft_status;

/* A lower-case name for `status` ("ok", "cannot open", "not an image",
 * "damaged", "animated", "over budget", "out of memory", "invalid argument",
 * "write failed"); "unknown status" for any other value. Static storage. */
MFT_API const char* mft_status_name(mft_status status);

/* The library's version, "MAJOR.MINOR.PATCH", as built (compare with
 * MFT_VERSION_STRING, the header's). Static storage. */
MFT_API const char* mft_version(void);

/* The longest side any call accepts: the mask's resampler places its weights
 * in 32-bit arithmetic and its canvas sides are 32-bit powers of two. The
 * loader's own limits are lower (2^24; QOI: fewer than 400 million pixels). */
#define MFT_MAX_SIDE 536870912u /* 2^29 */

typedef struct mft_image {
    uint8_t* pixels; /* width * 4 bytes a row, `stride` bytes apart */
    uint32_t width;
    uint32_t height;
    size_t stride;   /* at least 4 * width; the library's images have exactly that */
} mft_image;

/* Releases a buffer the library handed out (mft_image.pixels of a load or a
 * mask, the bytes of an encode); null is ignored. */
MFT_API void mft_free(void* buffer);

/* --- Load ------------------------------------------------------------- */

/* Flags of a load, or-ed; 0 reads as edgefill does, without refusing animations. */
#define MFT_LOAD_READ_QOI 1u          /* also read QOI files (maskforge does, edgefill does not) */
#define MFT_LOAD_REFUSE_ANIMATION 2u  /* refuse an APNG or a GIF of more than one frame (edgefill
                                         does: a rewrite would keep only the first) */

/* Decodes the image file at `path` (UTF-8) to RGBA in `*image`, whose pixels
 * the caller releases with mft_free. The formats are recognised by content,
 * never by name, and are those the tools read. Answers MFT_OK, or
 * MFT_CANNOT_OPEN, MFT_NOT_AN_IMAGE, MFT_DAMAGED, MFT_ANIMATED,
 * MFT_OVER_BUDGET (the decode would need more memory than the process can
 * get), MFT_OUT_OF_MEMORY or MFT_INVALID_ARGUMENT. */
MFT_API mft_status mft_load_file(const char* path, unsigned flags, mft_image* image);

/* mft_load_file on the `size` bytes at `data` (read, not kept: the caller may
 * free them on return). `data` may be null only with `size` 0, which is
 * MFT_NOT_AN_IMAGE as an empty file is; more than 2^31 - 1 bytes is
 * MFT_CANNOT_OPEN, as for a file. */
MFT_API mft_status mft_load_memory(const void* data, size_t size, unsigned flags, mft_image* image);

/* --- Work on pixels ------------------------------------------------------ */

/* maskforge's coverage mask of `source` (left unchanged) in a new image
 * `*mask`, released with mft_free: each pixel covered or not, resampled by
 * `scale` (a cubic B-spline; exactly 1 keeps the sides), blurred with a
 * Gaussian of `radius` and `sigma` when radius > 0 (sigma 0 stands for the
 * radius), centred on a canvas of power-of-two sides, colour (240, 240, 240)
 * with the mask in alpha. The tool's arguments scale=0.5 radius=0 sigma=0 are
 * 0.5f, 0, 0.0f. MFT_INVALID_ARGUMENT also for a scale that is negative or not
 * finite, a negative radius, a sigma not finite, and a scale that leaves no
 * pixel or a side of 2^29 or more; MFT_OVER_BUDGET, MFT_OUT_OF_MEMORY. */
MFT_API mft_status mft_mask(const mft_image* source, float scale, int32_t radius, float sigma, mft_image* mask);

typedef enum mft_fill_mode {
    MFT_FILL_WAVEFRONT = 0, /* edgefill: waves outward, more coloured neighbours first */
    MFT_FILL_DISTANCE = 1   /* edgefill --fast: ascending city-block distance */
} mft_fill_mode;

/* edgefill's fill of `image`, in place: every pixel of alpha 0 gets the
 * truncated average colour of its already coloured 8-neighbours, spreading
 * outward from the pixels of non-zero alpha; alpha never changes, nor does
 * any byte between rows. Rows back to back at a 4-byte aligned address are
 * filled where they lie, others in a copy. Answers MFT_OK, MFT_OVER_BUDGET,
 * MFT_OUT_OF_MEMORY (alpha and the pixels of non-zero alpha are then as they
 * were; the colour of the transparent pixels may not be) or
 * MFT_INVALID_ARGUMENT. */
MFT_API mft_status mft_fill(mft_image* image, mft_fill_mode mode);

/* --- Encode and save ------------------------------------------------------ */

typedef enum mft_format {
    MFT_FORMAT_PNG = 0, /* 8-bit RGBA, chunks IHDR, one IDAT and IEND, as both tools write */
    MFT_FORMAT_QOI = 1  /* 4 channels, colour space 1 (linear), as maskforge writes */
} mft_format;

/* Encodes `image` as `format` into a new buffer `*data` of `*size` bytes,
 * released with mft_free: the bytes the tools write. The rows are read where
 * they lie (QOI's copied together first when they are apart).
 * MFT_INVALID_ARGUMENT also for sides the encoder cannot count (PNG:
 * (4 * width + 1) * height or a stride of 2^31 or more; QOI: 400 million
 * pixels or more); MFT_OUT_OF_MEMORY. */
MFT_API mft_status mft_encode(const mft_image* image, mft_format format, uint8_t** data, size_t* size);

/* Encodes as mft_encode and replaces the file at `path` (UTF-8) with the
 * bytes as the tools do: through a temporary file beside it, swapped in only
 * once completely written and flushed; an existing file keeps its
 * permissions (and, where the system has them, owner, attributes and ACL),
 * and on MFT_WRITE_FAILED any file at `path` is byte for byte as it was.
 * Also MFT_INVALID_ARGUMENT, MFT_OUT_OF_MEMORY. */
MFT_API mft_status mft_save(const mft_image* image, mft_format format, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* MASKFORGE_TOOLS_H */
