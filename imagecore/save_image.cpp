#include "save_image.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <qoi.h>

#include "platform.h"
#include "png_write.h"

namespace {

// A side of 0, or a record whose pixels are not width * height entries, which
// an encoder would read past.
bool isInvalid(const RgbaImage& image)
{
    return image.width == 0 || image.height == 0 || image.pixels.size() / image.width != image.height ||
           image.pixels.size() % image.width != 0;
}

// The byte form of the image for an encoder. On a little-endian host the packed
// pixels already are that form in memory, which saves a copy of the whole image
// at the peak of a save; elsewhere `copy` receives toRgbaBytes' buffer.
// nullptr when the copy cannot be allocated.
const uint8_t* byteForm(const RgbaImage& image, MallocBytes& copy)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)copy;
    return reinterpret_cast<const uint8_t*>(image.pixels.data());
#else
    copy.reset(toRgbaBytes(image));
    return copy.get();
#endif
}

// The encoder counts its raw stream, (4 * width + 1) * height bytes, in an
// int; checked on the sides alone, before any pixel is looked at.
bool isTooLargeForPng(uint64_t width, uint64_t height)
{
    return width > (INT_MAX - 1) / 4 || (height != 0 && (4 * width + 1) > INT_MAX / height);
}

// The encoder would refuse these itself; checked so that nothing is attempted.
bool isTooLargeForQoi(uint64_t width, uint64_t height)
{
    return width > UINT32_MAX || (width != 0 && height >= kQoiPixelsMax / width);
}

// What both encoders do with a record: its sides weighed (`tooLarge` first,
// before any pixel is looked at), then `encodeBytes` on its byte form.
template <typename EncodeBytes>
SaveResult encodeRecord(const RgbaImage& image, bool tooLarge, EncodedFile& encoded, EncodeBytes&& encodeBytes)
{
    encoded = EncodedFile();
    if (tooLarge)
        return SaveResult::tooLarge;
    if (isInvalid(image))
        return SaveResult::invalidImage;
    MallocBytes copy;
    const uint8_t* rgba = byteForm(image, copy);
    if (!rgba)
        return SaveResult::outOfMemory;
    return encodeBytes(rgba);
}

}  // namespace

const char* saveResultName(SaveResult result)
{
    switch (result) {
    case SaveResult::saved:
        return "saved";
    case SaveResult::invalidImage:
        return "invalidImage";
    case SaveResult::tooLarge:
        return "tooLarge";
    case SaveResult::outOfMemory:
        return "outOfMemory";
    case SaveResult::writeFailed:
        return "writeFailed";
    }
    return "?";
}

SaveResult encodePng(const RgbaImage& image, EncodedFile& encoded)
{
    return encodeRecord(image, isTooLargeForPng(image.width, image.height), encoded, [&](const uint8_t* rgba) {
        return encodePngRows(rgba, size_t(image.width) * 4, image.width, image.height, encoded);
    });
}

SaveResult encodePngRows(const uint8_t* rgba, size_t stride, uint64_t width, uint64_t height, EncodedFile& encoded)
{
    encoded = EncodedFile();
    if (isTooLargeForPng(width, height))
        return SaveResult::tooLarge;
    if (width == 0 || height == 0 || stride < 4 * width || stride > INT_MAX)
        return SaveResult::invalidImage;
    size_t length = 0;
    MallocBytes png(encodeRgbaPng(rgba, width, height, stride, length));
    if (!png)
        return SaveResult::outOfMemory;
    encoded.bytes = std::move(png);
    encoded.size = length;
    return SaveResult::saved;
}

SaveResult encodeQoi(const RgbaImage& image, EncodedFile& encoded)
{
    return encodeRecord(image, isTooLargeForQoi(image.width, image.height), encoded, [&](const uint8_t* rgba) {
        return encodeQoiRows(rgba, size_t(image.width) * 4, image.width, image.height, encoded);
    });
}

SaveResult encodeQoiRows(const uint8_t* rgba, size_t stride, uint64_t width, uint64_t height, EncodedFile& encoded)
{
    encoded = EncodedFile();
    if (isTooLargeForQoi(width, height))
        return SaveResult::tooLarge;
    if (width == 0 || height == 0 || stride < 4 * width)
        return SaveResult::invalidImage;
    // The QOI encoder takes rows back to back: rows apart are packed first.
    const size_t rowBytes = size_t(width) * 4;
    MallocBytes packed;
    if (stride != rowBytes) {
        packed.reset(static_cast<uint8_t*>(malloc(rowBytes * size_t(height))));
        if (!packed)
            return SaveResult::outOfMemory;
        for (size_t y = 0; y < height; ++y)
            memcpy(packed.get() + y * rowBytes, rgba + y * stride, rowBytes);
        rgba = packed.get();
    }
    qoi_desc desc;
    desc.width = static_cast<unsigned int>(width);
    desc.height = static_cast<unsigned int>(height);
    desc.channels = 4;
    desc.colorspace = QOI_LINEAR;
    int length = 0;
    MallocBytes qoi(static_cast<uint8_t*>(qoi_encode(rgba, &desc, &length)));
    if (!qoi || length <= 0)
        return SaveResult::outOfMemory;
    encoded.bytes = std::move(qoi);
    encoded.size = static_cast<size_t>(length);
    return SaveResult::saved;
}

SaveResult saveEncoded(const EncodedFile& encoded, const char* path, const FileIdentity* expected)
{
    // The platform answers false, never throws, when memory runs out in the write.
    return replaceFileSafely(path, encoded.bytes.get(), encoded.size, expected) ? SaveResult::saved
                                                                               : SaveResult::writeFailed;
}

SaveResult savePng(const RgbaImage& image, const char* path, const FileIdentity* expected)
{
    EncodedFile encoded;
    const SaveResult encoding = encodePng(image, encoded);
    return encoding == SaveResult::saved ? saveEncoded(encoded, path, expected) : encoding;
}

SaveResult saveQoi(const RgbaImage& image, const char* path)
{
    EncodedFile encoded;
    const SaveResult encoding = encodeQoi(image, encoded);
    return encoding == SaveResult::saved ? saveEncoded(encoded, path) : encoding;
}
