// Pieces shared by the address and list sources of the library (not for its users).
#pragma once

#include "runtime/util.h"

inline bool list_is_ip(int type)
{
    return type == TYPE_HOST || type == TYPE_NET || type == TYPE_ADDR || type == TYPE_SOCK;
}

// Value width of a numeric list type in bytes (8 for uint64), 0 for the others.
inline int list_number_width(int type)
{
    switch (type) {
    case TYPE_UINT8:
        return 1;
    case TYPE_UINT16:
    case TYPE_TIME:
    case TYPE_PORT:
        return 2;
    case TYPE_UINT31:
    case TYPE_UINT32:
    case TYPE_FRACT:
        return 4;
    case TYPE_UINT64:
        return 8;
    default:
        return 0;
    }
}

// A number of that width in bytes, as a numeric list type stores it.
inline uint64_t read_number(const void *p, int width)
{
    switch (width) {
    case 1:
        return *static_cast<const uint8_t *>(p);
    case 2:
        return *static_cast<const uint16_t *>(p);
    case 4:
        return *static_cast<const uint32_t *>(p);
    default:
        return *static_cast<const uint64_t *>(p);
    }
}
