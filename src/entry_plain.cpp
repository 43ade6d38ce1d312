// Entry points that need nothing from R: the two draws.
#include <cstdlib>
#include "varnokel.h"
#include "core/plain/random_draws.h"

// One rand() call; a value from low..high, or low + rand() for the full range.
extern "C" int32_t xrand(int32_t low, int32_t high) {
    return varnokel::xrand_value(std::rand(), low, high);
}

// One rand() call; values[rand() mod |count|], NA_INTEGER for count 0.
extern "C" int32_t draw_rand(const int32_t* values, int32_t count) {
    return varnokel::draw_rand_value(std::rand(), values, count);
}
