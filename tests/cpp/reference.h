// A plain, slow reading of generation and repair as ?random_partitions and
// ARCHITECTURE.md describe them, for comparison with the fast paths; it
// uses nothing of the core. Full absence rescans, literal enumeration of
// candidate tuples (where the candidate space is small enough), full
// recounts after every move and a walk over the whole partition.
#ifndef VARNOKEL_TEST_REFERENCE_H
#define VARNOKEL_TEST_REFERENCE_H

#include <cstdint>
#include <vector>
#include "varnokel.h"

namespace reference {

// flags[j - 1] = 'Y' when label j does not occur in part[0 .. len - 1], else
// 'N'; values outside 1..k mark nothing.
inline void scan_absent(const int32_t* part, int64_t len, int32_t k, std::vector<char>& flags) {
    for (int32_t j = 1; j <= k; ++j) flags[j - 1] = 'Y';
    for (int64_t i = 0; i < len; ++i)
        if (part[i] >= 1 && part[i] <= k) flags[part[i] - 1] = 'N';
}

// First passing candidate tuple of stage m in lexicographic order, or empty.
inline std::vector<int32_t> first_passing_tuple(const std::vector<char>& flags, int32_t k,
                                                int32_t m) {
    const int32_t width = k - m + 1;
    double space = 1;
    for (int32_t j = 0; j < m; ++j) space *= width;
    std::vector<int32_t> c(m);
    if (space <= 2e5) {
        for (int32_t j = 0; j < m; ++j) c[j] = j + 1;
        for (;;) {
            bool pass = true;
            for (int32_t j = 0; j < m; ++j) pass = pass && flags[c[j] - 1] == 'Y';
            if (pass) return c;
            int32_t j = m - 1;  // odometer: last coordinate fastest
            while (j >= 0 && c[j] == k - m + j + 1) {
                c[j] = j + 1;
                --j;
            }
            if (j < 0) return {};
            ++c[j];
        }
    }
    // Too many tuples to list: coordinates are independent, so take the
    // smallest absent label of each range, from a fresh right-to-left sweep.
    std::vector<int32_t> next_absent(k + 2, k + 1);
    for (int32_t v = k; v >= 1; --v) next_absent[v] = flags[v - 1] == 'Y' ? v : next_absent[v + 1];
    for (int32_t j = 0; j < m; ++j) {
        c[j] = next_absent[j + 1];
        if (c[j] > k - m + j + 1) return {};
    }
    return c;
}

template <class Source>
void generate(int32_t* labels, const varnokel_params& par, Source& src) {
    const int32_t n = par.n_items, k = par.n_clusters;
    std::vector<char> flags(k > 0 ? k : 1);
    for (int32_t p = 0; p < par.n_partitions; ++p) {
        int32_t* part = labels + int64_t{p} * n;
        for (int32_t i = 0; i <= n - k; ++i) part[i] = src.below(k) + 1;
        for (int32_t m = k - 1; m >= 1; --m) {
            scan_absent(part, int64_t{n} - m, k, flags);
            const std::vector<int32_t> tuple = first_passing_tuple(flags, k, m);
            int32_t v;
            if (tuple.empty()) v = src.below(k) + 1;
            else if (m >= 2) v = tuple[src.below(m)];
            else v = tuple[0];
            part[n - m] = v;
        }
    }
}

inline void count_clusters(const int32_t* part, int32_t n, int32_t k, std::vector<int32_t>& counts) {
    for (int32_t c = 1; c <= k; ++c) counts[c - 1] = 0;
    for (int32_t i = 0; i < n; ++i)
        if (part[i] >= 1 && part[i] <= k) ++counts[part[i] - 1];
}

template <class Source>
void repair(int32_t* labels, const varnokel_params& par, Source& src) {
    const int32_t n = par.n_items, k = par.n_clusters, s = par.min_size;
    if (par.n_partitions <= 0 || k <= 0 || s <= 0) return;
    std::vector<int32_t> counts(k);
    for (int32_t p = 0; p < par.n_partitions; ++p) {
        int32_t* part = labels + int64_t{p} * n;
        count_clusters(part, n, k, counts);
        for (int32_t j = 1; j <= k; ++j) {
            while (counts[j - 1] < s) {
                int32_t donor = 0, largest = 0;
                for (int32_t c = 1; c <= k; ++c)
                    if (counts[c - 1] > largest) {
                        largest = counts[c - 1];
                        donor = c;
                    }
                if (largest == 0 || donor == j) break;  // no progress possible
                const int32_t d = src.below(largest);
                int32_t seen = 0;
                int32_t target = -1;
                for (int32_t i = 0; i < n; ++i)
                    if (part[i] == donor && seen++ == d) target = i;
                part[target] = j;
                count_clusters(part, n, k, counts);
            }
        }
    }
}

}  // namespace reference

#endif
