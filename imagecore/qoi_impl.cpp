// The one translation unit that holds the QOI reference codec.
#define QOI_IMPLEMENTATION
#include <qoi.h>
