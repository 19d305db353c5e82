// floor_png.h - the codec floor's PNG encoder, kept as the tools first used
// it: stb_image_write, its zlib step miniz's mz_compress2 at stb's level 8,
// whatever the core's own writer and deflate have since become, so that
// figures measured against the floor stay comparable across versions.
#pragma once

// stbi_write_png_to_func of that encoder: 4-component rows back to back.
int floorWritePng(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                  const void* rgba);
