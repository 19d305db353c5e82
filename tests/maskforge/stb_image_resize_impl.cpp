// stb_image_resize (first-generation API), compiled once for the tests that
// hold resampleCubicBSpline against the library call it reproduces.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
