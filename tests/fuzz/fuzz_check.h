#pragma once
// The fuzz targets check properties, not only survival: a broken property aborts the run so that
// libFuzzer keeps the input as a crash and the corpus replay fails. The check stays on in every
// build type (assert would vanish under NDEBUG).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
