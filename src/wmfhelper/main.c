/* kartoteka-wmf: draws one Windows metafile, read from standard input, into a bitmap written to
   standard output (see protocol.h). The metafile library can crash or spin on a damaged file;
   running it here, one process per picture and under resource limits, keeps the program and the
   card being typed safe from it. */
#define _GNU_SOURCE
#include "protocol.h"
#include "wmf_render.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define WMF_HELPER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WMF_HELPER_UNDER_ASAN 1
#endif
#endif

/* Address space for the library, the input and the largest picture, with room to spare. */
#define HELPER_MEMORY_BYTES (512L * 1024L * 1024L)
/* Processor time: a backstop behind the program's own wall-time limit. */
#define HELPER_CPU_SECONDS 10

static void limit(int resource, rlim_t value)
{
    struct rlimit l;
    l.rlim_cur = value;
    l.rlim_max = value;
    setrlimit(resource, &l);
}

static void confine(void)
{
    /* The sanitizers reserve far more address space than any limit worth setting. */
#ifndef WMF_HELPER_UNDER_ASAN
    limit(RLIMIT_AS, (rlim_t)HELPER_MEMORY_BYTES);
#endif
    limit(RLIMIT_CPU, HELPER_CPU_SECONDS);
    limit(RLIMIT_FSIZE, 0); /* writes no file */
    limit(RLIMIT_CORE, 0);  /* a crash leaves no core file behind */
    limit(RLIMIT_NPROC, 0); /* starts no process */
    /* Gone with the program that asked for the picture. */
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    /* Nothing but standard input, output and error. */
    if (close_range(3, ~0U, 0) != 0) {
        long fd;
        long last = sysconf(_SC_OPEN_MAX);
        if (last < 0 || last > 65536)
            last = 65536;
        for (fd = 3; fd < last; ++fd)
            close((int)fd);
    }
}

static int write_all(const void* data, size_t size)
{
    const unsigned char* p = data;
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        p += n;
        size -= (size_t)n;
    }
    return 1;
}

/* Reads all of standard input into *data; returns an exit code. */
static int read_input(unsigned char** data, long* size)
{
    size_t capacity = 64 * 1024;
    size_t used = 0;
    unsigned char* buffer = malloc(capacity);
    if (!buffer)
        return WMF_HELPER_NO_MEMORY;
    for (;;) {
        ssize_t n;
        if (used == capacity) {
            unsigned char* larger;
            if (capacity >= (size_t)WMF_HELPER_MAX_INPUT + 1) {
                free(buffer);
                return WMF_HELPER_TOO_LARGE;
            }
            capacity *= 2;
            larger = realloc(buffer, capacity);
            if (!larger) {
                free(buffer);
                return WMF_HELPER_NO_MEMORY;
            }
            buffer = larger;
        }
        n = read(STDIN_FILENO, buffer + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            free(buffer);
            return WMF_HELPER_IO;
        }
        if (n == 0)
            break;
        used += (size_t)n;
        if (used > (size_t)WMF_HELPER_MAX_INPUT) {
            free(buffer);
            return WMF_HELPER_TOO_LARGE;
        }
    }
    *data = buffer;
    *size = (long)used;
    return WMF_HELPER_OK;
}

int main(void)
{
    unsigned char* data = NULL;
    long size = 0;
    wmf_render_image image;
    wmf_render_status status;
    uint32_t header[3];
    int code;

    confine();
    code = read_input(&data, &size);
    if (code != WMF_HELPER_OK)
        return code;
    status = wmf_render_memory(data, size, WMF_HELPER_MAX_SIDE, &image);
    free(data);
    switch (status) {
    case WMF_RENDER_OK:
        break;
    case WMF_RENDER_NO_MEMORY:
        return WMF_HELPER_NO_MEMORY;
    case WMF_RENDER_FAILED:
        return WMF_HELPER_FAILED;
    case WMF_RENDER_NOT_METAFILE:
    default:
        return WMF_HELPER_NOT_METAFILE;
    }
    header[0] = WMF_HELPER_MAGIC;
    header[1] = (uint32_t)image.width;
    header[2] = (uint32_t)image.height;
    code = write_all(header, sizeof header) &&
                   write_all(image.pixels, (size_t)image.width * (size_t)image.height * 4u)
               ? WMF_HELPER_OK
               : WMF_HELPER_IO;
    wmf_render_free(&image);
    return code;
}
