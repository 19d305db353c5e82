// The one translation unit that holds the QOI reference codec (QOI build only).
#define QOI_IMPLEMENTATION
#include <qoi.h>
