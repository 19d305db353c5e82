/* bleed_and_mask.c - the C interface in one program: what
 *     edgefill --fast filled.png   and   maskforge sprite.png mask.qoi 0.5 2
 * write, from one load of the sprite and without starting either tool.
 *
 *     cc bleed_and_mask.c $(pkg-config --cflags --libs maskforge-tools) -o bleed_and_mask
 *     ./bleed_and_mask sprite.png filled.png mask.qoi
 */
#include <stdio.h>

#include <maskforge_tools.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s sprite filled.png mask.qoi\n", argv[0]);
        return 2;
    }
    /* As maskforge reads: QOI too, an animation's first frame. */
    mft_image sprite;
    mft_status status = mft_load_file(argv[1], MFT_LOAD_READ_QOI, &sprite);
    if (status != MFT_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], mft_status_name(status));
        return 1;
    }
    /* The mask first: the fill below changes the sprite's pixels in place. */
    mft_image mask;
    status = mft_mask(&sprite, 0.5f, 2, 0.0f, &mask);
    if (status == MFT_OK) {
        status = mft_save(&mask, MFT_FORMAT_QOI, argv[3]);
        mft_free(mask.pixels);
    }
    if (status == MFT_OK)
        status = mft_fill(&sprite, MFT_FILL_DISTANCE);
    if (status == MFT_OK)
        status = mft_save(&sprite, MFT_FORMAT_PNG, argv[2]);
    mft_free(sprite.pixels);
    if (status != MFT_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], mft_status_name(status));
        return 1;
    }
    printf("%s: filled %s, mask %s (library %s)\n", argv[1], argv[2], argv[3], mft_version());
    return 0;
}
