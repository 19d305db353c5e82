// mask.h - the coverage-mask pipeline: threshold, resample, blur, canvas.
#pragma once

#include <cstdint>

#include "float_plane.h"
#include "rgba_image.h"

// Colour of every canvas pixel; the mask lives in alpha (bits 24-31).
const uint32_t kCanvasBackground = 0x00F0F0F0;

// True when the pixel's alpha-weighted mean of red, green and blue reaches one
// half: float(r + g + b) * (float(a) / 255) / 765 >= 0.5 in single precision.
bool isCovered(uint32_t pixel);

// A side after scaling: float(side) * scale + 0.0001, truncated. A scale that is
// NaN or gives less than 1 yields 0. Throws std::length_error when the result
// would reach kMaxScaledSide.
uint64_t scaledSide(uint64_t side, float scale);

// Resampled sides stay below this: the resampler places its weights with
// 32-bit int arithmetic, and canvas sides are 32-bit powers of two.
const uint64_t kMaxScaledSide = uint64_t(1) << 29;

// Smallest power of two at or above v, by bit smearing on 32 bits: 0 gives 0,
// 1 gives 1. Meaningful for v <= 2^31.
uint32_t nextPowerOfTwo(uint32_t v);

// Alpha for a mask cell: cell * 255 truncated, clamped to 0..255 (NaN gives 0).
uint32_t maskAlpha(float cell);

// Replaces `image` by its coverage mask: every pixel marked covered or not,
// resampled by `scale` with resampleCubicBSpline unless scale is exactly 1, blurred
// by gaussianBlur(radius, sigma) when radius > 0, then centred on a canvas whose
// sides are the next powers of two, colour kCanvasBackground with the mask in
// alpha. The resampler reads the coverage from the pixels row by row, and the
// canvas reuses the pixels' storage when it fits, so besides the image this
// allocates the working plane (a coverage plane when scale is 1) and, with a
// blur, its two planes. Throws std::length_error when a side
// cannot be represented and std::bad_alloc when memory runs out; the image is
// then consistent but empty.
void generateMask(RgbaImage& image, int32_t radius, float sigma, float scale);

// generateMask in two steps, for pixels held elsewhere than an RgbaImage (a
// caller's buffer): maskPlane makes the mask of width x height packed pixels
// (rows back to back, left unchanged) as a plane, throwing as generateMask;
// drawMaskCanvas writes it centred on a canvas of maskCanvasSide(plane.width)
// x maskCanvasSide(plane.height) pixels at `canvas`, every one of them once.
FloatPlane maskPlane(const uint32_t* pixels, uint64_t width, uint64_t height, int32_t radius, float sigma,
                     float scale);
uint64_t maskCanvasSide(uint64_t planeSide);
void drawMaskCanvas(const FloatPlane& working, uint32_t* canvas);

// The most memory generateMask and the save after it hold at once for an
// input of these sides, the input's pixel array included, with the canvas
// written as PNG (the larger of the two writers). The blur's kernel and
// buffers grow with the radius, whatever the sides: any radius up to
// INT32_MAX is counted without overflow, so that a caller refuses a blur the
// memory cannot hold before anything is allocated. Never throws: sides that
// generateMask refuses give the memory it holds until it refuses them.
uint64_t maskPeakBytes(uint64_t width, uint64_t height, int32_t radius, float scale);
