// stb_dxt compiled into the file that includes this: static, so that each
// copy (the encoder's, and the yardsticks of its test and benchmark) never
// clashes with another in the same program. Include it from one .cpp file only.
#pragma once

#include <cstring> // stb_dxt uses memcpy without including it

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_dxt.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
