// Draw source backed by the C library generator: one rand() per draw,
// reduced with the C remainder. Biased towards low values on purpose: it is
// the library's draw, which callers reproduce (ARCHITECTURE.md, design notes).
#ifndef VARNOKEL_C_RAND_SOURCE_H
#define VARNOKEL_C_RAND_SOURCE_H

#include <cstdint>
#include <cstdlib>
#include "core/draw_source.h"

namespace varnokel {

struct CRandSource {
    int32_t below(int32_t m) { return std::rand() % m; }
    bool keep_going() { return true; }
};

}  // namespace varnokel

#endif
