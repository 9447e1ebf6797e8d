/* Renders a Windows metafile held in memory to 32-bit pixels. Kept in C and apart from the
   rest of the program because the metafile library's headers define macros that clash with
   Qt's. */
#ifndef KARTOTEKA_WMF_RENDER_H
#define KARTOTEKA_WMF_RENDER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum wmf_render_status {
    WMF_RENDER_OK = 0,
    WMF_RENDER_NOT_METAFILE, /* the data is not a metafile, or it is damaged */
    WMF_RENDER_NO_MEMORY,
    WMF_RENDER_FAILED /* the metafile could not be drawn */
} wmf_render_status;

typedef struct wmf_render_image {
    int width;
    int height;
    /* width * height pixels, rows top to bottom, each 0xAARRGGBB; free with wmf_render_free */
    unsigned int* pixels;
} wmf_render_image;

/* Draws the metafile at its own display size, scaled down (aspect kept) so that neither side
   exceeds max_side pixels. On success fills *image; on failure leaves it empty. */
wmf_render_status wmf_render_memory(const unsigned char* data, long size, int max_side,
                                    wmf_render_image* image);

void wmf_render_free(wmf_render_image* image);

#ifdef __cplusplus
}
#endif

#endif
