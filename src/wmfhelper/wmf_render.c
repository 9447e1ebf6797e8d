#include "wmf_render.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

/* The gd image structure, for releasing the image the gd device hands over. */
#include <libwmf/gd/gd.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Drawing stops between records after this long; the program kills a helper that is still
   busy a second later (a single record can take minutes). */
#define WMF_RENDER_SECONDS 4.0

static double seconds_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Called by the player after every record; non-zero stops it. */
static int past_deadline(void* context, float fraction)
{
    (void)fraction;
    return seconds_now() > *(const double*)context;
}

/* The library keeps the image the gd device drew into for its caller and exports no function
   that destroys it; its gd code allocates with malloc, so the parts are released here. */
static void free_gd_image(gdImage* image)
{
    int row;
    if (!image)
        return;
    if (image->pixels) {
        for (row = 0; row < image->sy; ++row)
            free(image->pixels[row]);
        free(image->pixels);
    }
    if (image->tpixels) {
        free(image->_tpixels);
        free(image->tpixels);
    }
    free(image->polyInts);
    free(image->style);
    if (image->clip) {
        free(image->clip->list);
        free(image->clip);
    }
    free(image);
}

/* Fits width x height into max_side x max_side, keeping the aspect; never below 1 pixel. */
static void fit_size(double* width, double* height, int max_side)
{
    double longer = *width > *height ? *width : *height;
    if (longer > (double)max_side) {
        double scale = (double)max_side / longer;
        *width *= scale;
        *height *= scale;
    }
    if (*width < 1.0)
        *width = 1.0;
    if (*height < 1.0)
        *height = 1.0;
}

static unsigned int to_argb(int gd_pixel)
{
    unsigned int gd_alpha = ((unsigned int)gd_pixel >> 24) & 0x7Fu; /* 0 opaque, 127 clear */
    unsigned int alpha = 255u - (gd_alpha * 255u + 63u) / 127u;
    return (alpha << 24) | ((unsigned int)gd_pixel & 0x00FFFFFFu);
}

static wmf_render_status status_of(wmf_error_t error)
{
    switch (error) {
    case wmf_E_None:
        return WMF_RENDER_OK;
    case wmf_E_InsMem:
        return WMF_RENDER_NO_MEMORY;
    case wmf_E_BadFile:
    case wmf_E_BadFormat:
    case wmf_E_EOF:
        return WMF_RENDER_NOT_METAFILE;
    default:
        return WMF_RENDER_FAILED;
    }
}

wmf_render_status wmf_render_memory(const unsigned char* data, long size, int max_side,
                                    wmf_render_image* image)
{
    wmfAPI* api = NULL;
    wmfAPI_Options options;
    wmf_gd_t* device;
    wmfD_Rect bbox;
    unsigned int display_width = 0;
    unsigned int display_height = 0;
    double width;
    double height;
    double deadline;
    wmf_error_t error;
    wmf_render_status status;
    gdImage* drawn;
    const int* source;
    size_t count;
    size_t i;

    memset(image, 0, sizeof *image);
    if (!data || size <= 0 || max_side <= 0)
        return WMF_RENDER_NOT_METAFILE;

    memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    error = wmf_api_create(
        &api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
        &options);
    if (error != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return status_of(error) == WMF_RENDER_NO_MEMORY ? WMF_RENDER_NO_MEMORY : WMF_RENDER_FAILED;
    }

    deadline = seconds_now() + WMF_RENDER_SECONDS;
    wmf_status_function(api, &deadline, past_deadline);

    /* The library only reads the buffer. */
    error = wmf_mem_open(api, (unsigned char*)data, size);
    if (error == wmf_E_None)
        error = wmf_scan(api, 0, &bbox);
    if (error == wmf_E_None && !(bbox.BR.x > bbox.TL.x && bbox.BR.y > bbox.TL.y))
        error = wmf_E_BadFormat;
    if (error == wmf_E_None)
        error = wmf_display_size(api, &display_width, &display_height, 96.0, 96.0);
    if (error == wmf_E_None && (display_width == 0 || display_height == 0))
        error = wmf_E_BadFormat;
    if (error != wmf_E_None) {
        status = status_of(error);
        wmf_api_destroy(api);
        return status;
    }

    width = (double)display_width;
    height = (double)display_height;
    fit_size(&width, &height, max_side);

    device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    device->bbox = bbox;
    device->width = (unsigned int)(width + 0.5);
    device->height = (unsigned int)(height + 0.5);

    error = wmf_play(api, 0, &bbox);
    drawn = (gdImage*)device->gd_image;
    device->gd_image = NULL;
    status = status_of(error);
    if (status == WMF_RENDER_OK && !drawn)
        status = WMF_RENDER_FAILED;

    if (status == WMF_RENDER_OK) {
        source = wmf_gd_image_pixels(drawn);
        count = (size_t)device->width * (size_t)device->height;
        image->pixels = source ? malloc(count * sizeof *image->pixels) : NULL;
        if (!source)
            status = WMF_RENDER_FAILED;
        else if (!image->pixels)
            status = WMF_RENDER_NO_MEMORY;
        else {
            for (i = 0; i < count; ++i)
                image->pixels[i] = to_argb(source[i]);
            image->width = (int)device->width;
            image->height = (int)device->height;
        }
    }

    free_gd_image(drawn);
    wmf_api_destroy(api);
    return status;
}

void wmf_render_free(wmf_render_image* image)
{
    if (!image)
        return;
    free(image->pixels);
    memset(image, 0, sizeof *image);
}
