// log P(T i.i.d. uniform labels over g clusters hit every cluster), the
// law behind the block sampler's acceptance (blocks.h), for T over a
// window. Two ways: inclusion-exclusion, 1 - P = sum_j (-1)^(j+1) C(g, j)
// (1 - j / g)^T, whose terms are at most u^j / j!, u = g (1 - 1 / g)^T:
// while u <= 2 at the window's low end the cancellation costs at most e^4
// of the rounding, a relative error near 1e-14. Else, where g and T are
// small enough, the occupancy chain (how many clusters are hit after each
// label; only sums of non-negative terms).
#ifndef VARNOKEL_CORE_UNIFORM_COVER_LAW_H
#define VARNOKEL_CORE_UNIFORM_COVER_LAW_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace varnokel {
namespace uniform_detail {

// The occupancy chain for at most this many chain steps (g times the last T).
constexpr double kCoverChainSteps = 1e6;
constexpr double kCoverLeadMax = 2;
// Inclusion-exclusion terms kept (u^j / j! below 1e-18 well before).
constexpr int32_t kCoverTerms = 40;

inline double cover_lead(int64_t g, int64_t T) {
    return static_cast<double>(g) * std::exp(static_cast<double>(T) * std::log1p(-1.0 / g));
}

// Whether cover_log_probs can fill the window low .. low + width - 1.
inline bool cover_computable(int64_t g, int64_t low, int64_t width) {
    if (g <= 1) return true;
    const double steps = static_cast<double>(g) * static_cast<double>(low + width);
    return steps <= kCoverChainSteps || cover_lead(g, low) <= kCoverLeadMax;
}

// Doubles of work space that cover_log_probs needs.
constexpr int64_t kCoverWork = 4 * (kCoverTerms + 1);

// out[y] = log P(low + y labels cover g clusters), y = 0..width - 1, -inf
// below g; work holds max(g + 1, kCoverWork) doubles. cover_computable must
// hold.
inline void cover_log_probs(int64_t g, int64_t low, int64_t width, double* out, double* work) {
    const double minus_inf = -std::numeric_limits<double>::infinity();
    if (g <= 1) {
        for (int64_t y = 0; y < width; ++y) out[y] = low + y >= g ? 0.0 : minus_inf;
        return;
    }
    const double dg = static_cast<double>(g);
    const int64_t last = low + width - 1;
    if (cover_lead(g, low) > kCoverLeadMax) {
        // work[j]: P(j clusters hit) after T labels.
        std::fill(work, work + g + 1, 0.0);
        work[0] = 1;
        const double inv = 1 / dg;
        for (int64_t T = 0; T <= last; ++T) {
            if (T >= low) out[T - low] = work[g] > 0 ? std::log(work[g]) : minus_inf;
            for (int64_t j = std::min(T + 1, g); j >= 1; --j)
                work[j] = (work[j] * static_cast<double>(j) +
                           work[j - 1] * static_cast<double>(g - j + 1)) * inv;
            work[0] = 0;
        }
        return;
    }
    // term[j] = C(g, j) (1 - j / g)^T, carried from T to T + 1 by a factor
    // and recomputed every 32 values, so that rounding does not pile up.
    int32_t terms = static_cast<int32_t>(std::min<int64_t>(kCoverTerms, g - 1));
    double* term = work;
    double* step = work + terms + 1;
    double* log_c = work + 2 * (terms + 1);
    double* log_step = work + 3 * (terms + 1);
    // The terms fall with T, so those below 1e-20 at the window's low end
    // are left out everywhere.
    for (int32_t j = 1; j <= terms; ++j) {
        log_c[j] = std::lgamma(dg + 1) - std::lgamma(j + 1.0) - std::lgamma(dg - j + 1);
        step[j] = 1 - j / dg;
        log_step[j] = std::log1p(-j / dg);
        if (log_c[j] + static_cast<double>(low) * log_step[j] < -46) {
            terms = j - 1;
            break;
        }
    }
    for (int64_t y = 0; y < width; ++y) {
        const int64_t T = low + y;
        if (y % 32 == 0)
            for (int32_t j = 1; j <= terms; ++j)
                term[j] = std::exp(log_c[j] + static_cast<double>(T) * log_step[j]);
        double miss = 0;
        for (int32_t j = terms; j >= 1; --j) miss += (j % 2 ? term[j] : -term[j]);
        out[y] = T >= g ? std::log1p(-std::min(miss, 1.0)) : minus_inf;
        for (int32_t j = 1; j <= terms; ++j) term[j] *= step[j];
    }
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
