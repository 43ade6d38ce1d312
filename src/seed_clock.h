// The clock that seeds rand(): the calendar time in whole seconds, as C's
// time() reads it. On Linux that is a coarse clock, which can lag R's
// Sys.time() by a few ms after each second boundary, so whoever needs two
// calls seeded alike reads this very clock (seed_clock_second_native).
#ifndef VARNOKEL_SEED_CLOCK_H
#define VARNOKEL_SEED_CLOCK_H

#include <ctime>

namespace varnokel {

inline std::time_t seed_clock_second() { return std::time(nullptr); }

}  // namespace varnokel

#endif
