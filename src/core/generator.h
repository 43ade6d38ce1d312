// The partition generator: prefix fill, then completion stages, partition
// after partition. The size repair is a separate pass (size_repair.h).
#ifndef VARNOKEL_CORE_GENERATOR_H
#define VARNOKEL_CORE_GENERATOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "../varnokel.h"
#include "completion.h"
#include "draw_source.h"
#include "label_presence.h"
#include "param_rules.h"

namespace varnokel {

// Scratch bytes that generate_partitions needs for par: none when the
// presence of the labels fits in one machine word.
inline size_t generate_scratch_bytes(const varnokel_params& par) {
    if (par.n_partitions <= 0 || par.n_clusters <= WordPresence::kMaxLabels) return 0;
    return LabelPresence::bytes(par.n_clusters);
}

namespace detail {

// Prefix positions [i, end) of one partition: one draw each; each label also
// marked in pres when there is one.
template <class Presence, class Source>
inline void fill_prefix(int32_t* part, int64_t i, int64_t end, const FixedDivisor& by_k,
                        Source& src, Presence* pres) {
    if (pres) {
        for (; i < end; ++i) {
            const int32_t v = draw_below(src, by_k) + 1;
            part[i] = v;
            pres->set_present(v);
        }
    } else {
        for (; i < end; ++i) part[i] = draw_below(src, by_k) + 1;
    }
}

// The partition loop, for one kind of presence (none when k == 1). The
// presence is a local copy, so that the compiler may keep it in registers
// across the draws.
template <class Presence, class Source>
bool generate_with(int32_t* labels, const varnokel_params& par, Source& src,
                   Presence presence, bool complete) {
    const int32_t n = par.n_items, k = par.n_clusters;
    const int64_t prefix = n >= k ? int64_t{n} - k + 1 : 0;
    const FixedDivisor by_k(k);
    Presence* pres = complete ? &presence : nullptr;
    PollBudget budget;

    for (int64_t p = 0; p < par.n_partitions; ++p) {
        int32_t* part = labels + p * n;
        if (pres) pres->clear();
        for (int64_t i = 0; i < prefix;) {
            const int64_t chunk = std::min(prefix - i, budget.room());
            fill_prefix(part, i, i + chunk, by_k, src, pres);
            i += chunk;
            if (!budget.spend(src, chunk)) return false;
        }
        if (!pres) continue;
        if (pres->settle()) {
            // Every label occurs: no tuple passes, every stage draws 1..k.
            for (int32_t m = k - 1; m >= 1; --m) part[n - m] = draw_below(src, by_k) + 1;
        } else {
            for (int32_t m = k - 1; m >= 1; --m) {
                const int32_t v = completion_label(*pres, k, m, src);
                part[n - m] = v;
                pres->mark(v);
            }
        }
        if (!budget.spend(src, k)) return false;
    }
    return true;
}

}  // namespace detail

// Fills labels[0 .. n_items * n_partitions - 1]. Each partition gets
// n - k + 1 uniform labels, then k - 1 completion stages, so that every label
// occurs when n >= k. Draws in exactly that order. Returns false, with the
// vector partly written, when par breaks the generator's rules or the source
// asks to stop.
template <class Source>
bool generate_partitions(int32_t* labels, const varnokel_params& par, Source& src,
                         void* scratch) {
    if (check_generate_params(par) != ParamFault::none) return false;
    const int32_t k = par.n_clusters;
    // n == 0 only with k == 1: nothing to write or draw.
    if (par.n_partitions == 0 || par.n_items == 0) return true;
    if (k <= WordPresence::kMaxLabels)
        return detail::generate_with(labels, par, src, WordPresence(k), k >= 2);
    return detail::generate_with(labels, par, src, LabelPresence(scratch, k), true);
}

}  // namespace varnokel

#endif
