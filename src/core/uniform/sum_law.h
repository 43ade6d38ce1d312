// The law of the sum of b independent draws of one law on a few integers,
// near its mean: the b-th power of the discrete Fourier transform, turned
// back. Mass farther than the window from the mean (below e^-200 of the
// largest) folds onto it and is left out. Each value carries an absolute
// error near b 1e-16 of the largest (the power multiplies the rounding of
// the transform), the order of the rounding that the binomial draws of
// sizes.h document.
#ifndef VARNOKEL_CORE_UNIFORM_SUM_LAW_H
#define VARNOKEL_CORE_UNIFORM_SUM_LAW_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace varnokel {
namespace uniform_detail {

// In-place radix-2 transform of a[0 .. n - 1], n a power of two; sign -1
// forward, +1 backward (unscaled). twiddle holds exp(-2 pi i k / (n
// spread)), k = 0..n spread / 2 - 1 (sum_twiddles), each computed
// directly, so that no rounding accumulates.
inline void fft(std::complex<double>* a, int64_t n, int sign, const std::complex<double>* twiddle,
                int64_t spread) {
    for (int64_t i = 1, j = 0; i < n; ++i) {
        int64_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (int64_t len = 2; len <= n; len <<= 1) {
        const int64_t half = len / 2, stride = n / len * spread;
        for (int64_t i = 0; i < n; i += len) {
            for (int64_t k = 0; k < half; ++k) {
                // The product written out: std::complex's checks for
                // infinities would cost more than the transform.
                const std::complex<double> t = twiddle[k * stride], x = a[i + k + half];
                const std::complex<double> w(t.real(), sign < 0 ? t.imag() : -t.imag());
                const std::complex<double> v(x.real() * w.real() - x.imag() * w.imag(),
                                             x.real() * w.imag() + x.imag() * w.real());
                const std::complex<double> u = a[i + k];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
}

// Values per side of the mean that a window of the sum covers: 12 sd (the
// mass beyond is below e^-72, under the 2^-64 of the largest weight that the
// Poisson tables leave out) and a margin.
inline int64_t sum_half_width(double sd_one, int64_t b) {
    return static_cast<int64_t>(12.0 * sd_one * std::sqrt(static_cast<double>(b))) + 4;
}

// The transform length for a window of width values: a power of two of at
// least twice the width, so that folded mass lies beyond 12 sd.
inline int64_t sum_transform_len(int64_t width) {
    int64_t n = 2;
    while (n < 2 * width) n <<= 1;
    return n;
}

// twiddle[k] = exp(-2 pi i k / n), k = 0..n / 2 - 1, n a power of two:
// every shorter transform takes every (n / its length)-th, the same values
// as its own (k / n is exact).
inline void sum_twiddles(std::complex<double>* twiddle, int64_t n) {
    const double pi = 3.14159265358979323846;
    for (int64_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar(1.0, -2 * pi * static_cast<double>(k) / static_cast<double>(n));
}

// out[y] = P(S = low_sum + y) / max, y = 0..width - 1, for S the sum of b
// draws of q (q[x] = P(X = x), x = 0..q_len - 1, summing to 1), where
// low_sum >= 0 starts the window; buffer holds n complex values, n =
// sum_transform_len(width), and twiddle those of sum_twiddles for a
// transform of n_twiddle >= n values.
inline void sum_law(const double* q, int64_t q_len, int64_t b, int64_t low_sum, int64_t width,
                    double* out, std::complex<double>* buffer,
                    const std::complex<double>* twiddle, int64_t n_twiddle) {
    const int64_t n = sum_transform_len(width), spread = n_twiddle / n;
    std::fill(buffer, buffer + n, std::complex<double>(0, 0));
    for (int64_t x = 0; x < q_len; ++x) buffer[x % n] += q[x];
    fft(buffer, n, -1, twiddle, spread);
    // r^b underflows to 0 below r = e^(-800 / b), as it does at most
    // points: those skip pow and the angle, and where the square of r is
    // well below (by far more than its rounding) the modulus too.
    const double db = static_cast<double>(b), vanishes = std::exp(-800.0 / db);
    const double surely = vanishes * vanishes * (1 - 1e-9);
    for (int64_t i = 0; i < n; ++i) {
        const double re = buffer[i].real(), im = buffer[i].imag();
        const double r = re * re + im * im < surely ? 0.0 : std::abs(buffer[i]);
        buffer[i] = r > vanishes ? std::polar(std::pow(r, db), db * std::arg(buffer[i]))
                                 : std::complex<double>(0, 0);
    }
    fft(buffer, n, 1, twiddle, spread);
    double top = 0;
    for (int64_t y = 0; y < width; ++y) {
        out[y] = std::max(0.0, buffer[(low_sum + y) % n].real());
        top = std::max(top, out[y]);
    }
    for (int64_t y = 0; y < width; ++y) out[y] /= top;
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif
