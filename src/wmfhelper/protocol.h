/* What kartoteka-wmf and the picture loader say to each other. The loader writes the metafile's
   bytes to the helper's standard input and closes it; the helper answers on its standard output
   with a header (magic, width, height as 32-bit numbers in the machine's byte order) followed by
   width * height pixels, 0xAARRGGBB, rows top to bottom, and exits with one of the codes below.
   Both run on the same machine from the same build. */
#ifndef KARTOTEKA_WMF_PROTOCOL_H
#define KARTOTEKA_WMF_PROTOCOL_H

#define WMF_HELPER_NAME "kartoteka-wmf"
#define WMF_HELPER_MAGIC 0x464D574BU /* "KWMF" */
#define WMF_HELPER_HEADER_BYTES 12

/* A metafile is drawn no larger than this on its longer side, so that memory stays bounded. */
#define WMF_HELPER_MAX_SIDE 2000
/* Larger input is refused unread: no photograph metafile comes near it. */
#define WMF_HELPER_MAX_INPUT (64L * 1024L * 1024L)

enum wmf_helper_exit {
    WMF_HELPER_OK = 0,
    WMF_HELPER_IO = 1,            /* its input or output failed */
    WMF_HELPER_NOT_METAFILE = 10, /* not a metafile, or a damaged one */
    WMF_HELPER_NO_MEMORY = 11,
    WMF_HELPER_FAILED = 12, /* a metafile that could not be drawn */
    WMF_HELPER_TOO_LARGE = 13
};

#endif
