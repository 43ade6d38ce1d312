// Small numerical pieces of the uniform method: log-factorials without a
// global state (std::lgamma may write signgam, a data race between threads),
// the Poisson law conditioned on >= t that two size samplers build on, and
// the binomial tails by which the choice prices rejection.
#ifndef VARNOKEL_CORE_UNIFORM_MATH_H
#define VARNOKEL_CORE_UNIFORM_MATH_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnokel {
namespace uniform_detail {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kHalfLog2Pi = 0.91893853320467274178;  // log(2 pi) / 2

// log(x!) for x >= 0: summed logs below 64, else the Stirling series to the
// x^-5 term, whose first omitted term is below 1.5e-16 there.
inline double log_factorial(int64_t x) {
    if (x < 64) {
        double s = 0;
        for (int64_t i = 2; i <= x; ++i) s += std::log(static_cast<double>(i));
        return s;
    }
    const double v = static_cast<double>(x) + 1.0;  // log Gamma(v)
    const double r = 1.0 / v, r2 = r * r;
    return (v - 0.5) * std::log(v) - v + kHalfLog2Pi +
           r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260)));
}

// The most likely value of Poisson(lambda) conditioned on t..hi.
inline int64_t poisson_box_mode(double lambda, int64_t t, int64_t hi) {
    return std::min(std::max(static_cast<int64_t>(lambda), t), hi);
}

// Terms smaller than this times the largest are left out of the truncated
// Poisson tables: their total is below 1e-17.
constexpr double kNegligible = 0x1p-64;

// Calls f(x, w) for the values x in t..hi of Poisson(lambda) conditioned on
// that box whose weight w, relative to the largest (w = 1 at the mode), is
// at least kNegligible: upward from the mode, then downward.
template <class F>
void for_each_poisson_weight(double lambda, int64_t t, int64_t hi, F f) {
    const int64_t mode = poisson_box_mode(lambda, t, hi);
    double w = 1;
    for (int64_t x = mode; w >= kNegligible && x <= hi; ++x) {
        if (x > mode) w *= lambda / static_cast<double>(x);
        if (w >= kNegligible) f(x, w);
    }
    w = 1;
    for (int64_t x = mode - 1; x >= t; --x) {
        w *= static_cast<double>(x + 1) / lambda;
        if (w < kNegligible) break;
        f(x, w);
    }
}

inline double truncated_poisson_mean(double lambda, int64_t t, int64_t hi) {
    double w = 0, wx = 0;
    for_each_poisson_weight(lambda, t, hi, [&](int64_t x, double v) {
        w += v;
        wx += v * static_cast<double>(x);
    });
    return wx / w;
}

// The lambda whose Poisson law conditioned on t..top has mean mu, t < mu <
// top, by bisection on log(lambda). Any lambda gives an exact sampler; this
// one makes the conditioning on the sum cheapest, so a few digits suffice.
inline double lambda_for_mean(double mu, int64_t t, int64_t top) {
    double lo = std::log(1e-12), hi = std::log(static_cast<double>(top)) + 5;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (truncated_poisson_mean(std::exp(mid), t, top) < mu) lo = mid;
        else hi = mid;
    }
    return std::exp(0.5 * (lo + hi));
}

// log P(X = x) for X ~ Binomial(n, 1 / k), k >= 2.
inline double log_binomial_mass(int64_t n, int64_t k, int64_t x) {
    const double dk = static_cast<double>(k);
    return log_factorial(n) - log_factorial(x) - log_factorial(n - x) -
           static_cast<double>(x) * std::log(dk) +
           static_cast<double>(n - x) * std::log1p(-1.0 / dk);
}

// log P(X < t) for X ~ Binomial(n, 1 / k), k >= 2, 1 <= t <= n / k: the
// terms x = t - 1, t - 2, ... lie below the mode and decrease, so the sum
// stops once they vanish.
inline double log_binomial_below(int64_t n, int64_t k, int64_t t) {
    const double odds = static_cast<double>(k - 1);  // P(X = x - 1) / P(X = x) = x odds / (n - x + 1)
    double s = 0, term = 1;
    for (int64_t x = t - 1; x >= 0 && term > 1e-20; --x) {
        s += term;
        term *= static_cast<double>(x) * odds / static_cast<double>(n - x + 1);
    }
    return log_binomial_mass(n, k, t - 1) + std::log(s);
}

// log P(X > top) for X ~ Binomial(n, 1 / k), k >= 2, n / k <= top < n: the
// terms x = top + 1, top + 2, ... lie above the mode and decrease.
inline double log_binomial_above(int64_t n, int64_t k, int64_t top) {
    const double odds = static_cast<double>(k - 1);  // P(X = x + 1) / P(X = x) = (n - x) / ((x + 1) odds)
    double s = 0, term = 1;
    for (int64_t x = top + 1; x <= n && term > 1e-20; ++x) {
        s += term;
        term *= static_cast<double>(n - x) / (static_cast<double>(x + 1) * odds);
    }
    return log_binomial_mass(n, k, top + 1) + std::log(s);
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
