// maskforge: turns one image into a soft coverage mask on a power-of-two canvas.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "load_image.h"
#include "mask.h"
#include "number_text.h"
#include "platform.h"
#include "rgba_image.h"
#include "save_image.h"

static const char kUsage[] = "Usage: ./maskforge input.png output.png [scale=0.5] [radius=0] [sigma=radius]\n";

// True when the output path's text from its last '.' is exactly ".qoi".
static bool isQoiPath(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot && strcmp(dot, ".qoi") == 0;
}

static int rejectArgument(const char* name, const char* value, const char* rule)
{
    printf("Invalid %s: %s (%s)\n", name, value, rule);
    printf(kUsage);
    return 2;
}

// True when value, rounded to the nearest float, is finite: doubles above
// FLT_MAX but below its midpoint with 2^128 still round to FLT_MAX. Decided in
// double, before a narrowing that would be undefined.
static bool narrowsToFiniteFloat(double value)
{
    const double firstToInfinity = double(FLT_MAX) + std::ldexp(1.0, FLT_MAX_EXP - FLT_MANT_DIG - 1);
    return std::fabs(value) < firstToInfinity;
}

int main(int argc, char** argv)
{
    prepareConsole(argc, argv);
    if (argc < 3) {
        printf(kUsage);
        return 2;
    }
    const char* input = argv[1];
    const char* output = argv[2];

    double scale = argc > 3 ? readReal(argv[3]) : 0.5;
    if (!(scale >= 0.0) || !narrowsToFiniteFloat(scale))
        return rejectArgument("scale", argv[3], "must be a finite number, 0 or more");
    int radius = argc > 4 ? readInteger(argv[4]) : 0;
    if (radius < 0)
        return rejectArgument("radius", argv[4], "must be 0 or more");
    double sigmaRead = argc > 5 ? readReal(argv[5]) : 0.0;
    if (!narrowsToFiniteFloat(sigmaRead))
        return rejectArgument("sigma", argv[5], "must be a finite number");
    float sigma = float(sigmaRead);

    RgbaImage image;
    OpenedImage opened;
    LoadOptions options;
    options.readQoi = true;
    LoadResult loading = openImage(input, options, opened);
    if (loading == LoadResult::loaded)
        loading = decodeWithinBudget(opened, maskPeakBytes(opened.width, opened.height, radius, float(scale)), image);
    if (loading != LoadResult::loaded) {
        printf("%s%s\n", loadRefusalText(loading), input);
        return refusedForMemory(loading) ? 1 : 0;
    }
    try {
        printf("Processing %s (%ux%u)... ", input, unsigned(image.width), unsigned(image.height));
        fflush(stdout);
        generateMask(image, radius, sigma, float(scale));
    } catch (const std::bad_alloc&) {
        printf("Out of memory, file not processed: %s\n", input);
        return 1;
    } catch (const std::length_error&) {
        printf("Mask too large, file not processed: %s\n", input);
        return 1;
    }

    printf("saving %s (%ux%u)... ", output, unsigned(image.width), unsigned(image.height));
    fflush(stdout);
    const SaveResult saving = isQoiPath(output) ? saveQoi(image, output) : savePng(image, output);
    printf(saving == SaveResult::saved ? "OK\n" : "Failed to write!\n");
    return 0;
}
