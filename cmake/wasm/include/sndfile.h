// The browser build is silent: the package carries empty stand-ins for the sound files, and each
// opens as a valid sound without samples, so levels that name sounds load as they do natively.
#pragma once

#include <cstdint>

typedef int64_t sf_count_t;
typedef struct SNDFILE_tag SNDFILE;
struct SF_INFO {
    sf_count_t frames;
    int samplerate;
    int channels;
    int format;
    int sections;
    int seekable;
};
struct SF_VIRTUAL_IO {
    sf_count_t (*get_filelen)(void*);
    sf_count_t (*seek)(sf_count_t, int, void*);
    sf_count_t (*read)(void*, sf_count_t, void*);
    sf_count_t (*write)(const void*, sf_count_t, void*);
    sf_count_t (*tell)(void*);
};
#define SFM_READ 0x10
#define SFC_SET_SCALE_FLOAT_INT_READ 0x1014
#define SF_TRUE 1
#define SF_ERR_NO_ERROR 0
inline SNDFILE* sf_open(const char*, int, SF_INFO* info) {
    static char silence;
    *info = SF_INFO{0, 22050, 1, 0, 1, 1};
    return reinterpret_cast<SNDFILE*>(&silence);
}
inline SNDFILE* sf_open_virtual(SF_VIRTUAL_IO*, int, SF_INFO*, void*) {
    return nullptr;
}
inline int sf_close(SNDFILE*) {
    return 0;
}
inline const char* sf_strerror(SNDFILE*) {
    return "no sound decoder in the browser build";
}
inline sf_count_t sf_readf_short(SNDFILE*, short*, sf_count_t) {
    return 0;
}
inline int sf_command(SNDFILE*, int, void*, int) {
    return 0;
}
inline int sf_error(SNDFILE*) {
    return 0;
}
inline sf_count_t sf_read_short(SNDFILE*, short*, sf_count_t) {
    return 0;
}
