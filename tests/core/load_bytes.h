// load_bytes.h - a file's bytes through the loader, for the core's tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "load_image.h"
#include "test_support.h"

// Loading as maskforge does, QOI read; edgefill loads without readQoi.
inline LoadOptions readingQoi()
{
    LoadOptions options;
    options.readQoi = true;
    return options;
}

struct Loaded {
    LoadResult result = LoadResult::cannotOpen;
    RgbaImage image;
    bool ok() const { return result == LoadResult::loaded; }
};

// The image at `path` as maskforge loads it; a failure to load fails the test.
inline RgbaImage loadedFile(const std::string& path)
{
    RgbaImage image;
    EXPECT_EQ(loadImage(image, path.c_str(), readingQoi()), LoadResult::loaded) << path;
    return image;
}

// As maskforge loads them: written to a file in `dir`, then loadImage.
inline Loaded loadBytes(const TempDir& dir, const Bytes& bytes)
{
    writeBytes(dir.file("input"), bytes);
    Loaded loaded;
    loaded.result = loadImage(loaded.image, dir.file("input").c_str(), readingQoi());
    return loaded;
}

// The header phase and the decode in memory, with no file and no budget: for
// sweeps over thousands of variants of one file.
inline Loaded loadBytesInMemory(const Bytes& bytes)
{
    Loaded loaded;
    OpenedImage opened;
    opened.file = bytes;
    loaded.result = openImageInMemory(readingQoi(), opened);
    if (loaded.result == LoadResult::loaded)
        loaded.result = decodeImage(opened, loaded.image);
    return loaded;
}
