// Entry points that need nothing from R: the absence scan and the two draws.
#include <cstdlib>
#include "varnokel.h"
#include "core/absence_scan.h"
#include "core/random_draws.h"

// Writes k absence flags for partition p, scanning its first n - m positions.
extern "C" void f_in_random_cluster(const int32_t* labels, char* flags,
                                    const varnokel_params* par, int32_t m, int32_t p) {
    varnokel::absence_scan(labels, flags, *par, m, p);
}

// One rand() call; a value from low..high, or low + rand() for the full range.
extern "C" int32_t xrand(int32_t low, int32_t high) {
    return varnokel::xrand_value(std::rand(), low, high);
}

// One rand() call; values[rand() mod |count|], NA_INTEGER for count 0.
extern "C" int32_t draw_rand(const int32_t* values, int32_t count) {
    return varnokel::draw_rand_value(std::rand(), values, count);
}
