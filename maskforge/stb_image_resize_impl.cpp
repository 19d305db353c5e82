// The one translation unit that holds stb_image_resize (first-generation API).
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
