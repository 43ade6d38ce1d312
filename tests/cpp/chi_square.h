// The goodness-of-fit check of the statistical C++ tests: a sample of
// vectors (partitions, size vectors) against their exact law.
#ifndef VARNOKEL_TEST_CHI_SQUARE_H
#define VARNOKEL_TEST_CHI_SQUARE_H

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

// Probability of each vector the law allows.
using Law = std::map<std::vector<int32_t>, double>;
// How often each vector was drawn.
using Seen = std::map<std::vector<int32_t>, double>;

// Chi-square statistic of seen (draws in all) against law; infinite when a
// vector outside the law was drawn.
inline double chi_square(const Law& law, const Seen& seen, double draws) {
    for (const auto& kv : seen)
        if (!law.count(kv.first)) return INFINITY;
    double stat = 0;
    for (const auto& kv : law) {
        const double e = kv.second * draws;
        const auto at = seen.find(kv.first);
        const double o = at == seen.end() ? 0 : at->second;
        stat += (o - e) * (o - e) / e;
    }
    return stat;
}

// Below df + 6 sqrt(2 df) + 10, df = cells - 1: a fitting sample lands above
// that with probability far below 1e-4 for the degrees of freedom of these
// tests, and their seeds are fixed.
inline bool chi_square_fits(double stat, size_t cells) {
    const double df = static_cast<double>(cells) - 1;
    return stat < df + 6 * std::sqrt(2 * df) + 10;
}

#endif
