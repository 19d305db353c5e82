// The one translation unit that holds stb_image's decoders, at their defaults.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
