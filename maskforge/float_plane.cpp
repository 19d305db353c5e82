/*
 * Checks the size, then allocates, then records the sides, so a throw leaves the plane unchanged.
 */
#include "float_plane.h"

#include <stdexcept>

void resizePlane(FloatPlane& plane, uint64_t w, uint64_t h)
{
    if (w == 0 || h == 0)
        w = h = 0;
    // Divides because the product itself could wrap.
    if (h != 0 && w > SIZE_MAX / sizeof(float) / h)
        throw std::length_error("plane size overflows");
    plane.cells.resize(static_cast<size_t>(w * h));
    plane.width = w;
    plane.height = h;
}
