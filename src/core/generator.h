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
#include "param_rules.h"

namespace varnokel {

// Scratch bytes that generate_partitions needs for par.
inline size_t generate_scratch_bytes(const varnokel_params& par) {
    if (par.n_partitions <= 0 || par.n_clusters < 2) return 0;
    return LabelPresence::bytes(par.n_clusters);
}

// Fills labels[0 .. n_items * n_partitions - 1]. Each partition gets
// n - k + 1 uniform labels, then k - 1 completion stages, so that every label
// occurs when n >= k. Draws in exactly that order. Returns false, with the
// vector partly written, when par breaks the generator's rules or the source
// asks to stop.
template <class Source>
bool generate_partitions(int32_t* labels, const varnokel_params& par, Source& src,
                         void* scratch) {
    if (check_generate_params(par) != ParamFault::none) return false;
    const int32_t n = par.n_items, k = par.n_clusters, r = par.n_partitions;
    if (r == 0) return true;
    const bool complete = k >= 2;
    LabelPresence pres(complete ? scratch : nullptr, k);
    const int64_t prefix = n >= k ? int64_t{n} - k + 1 : 0;
    PollBudget budget;

    for (int64_t p = 0; p < r; ++p) {
        int32_t* part = labels + p * n;
        if (complete) pres.clear();
        for (int64_t i = 0; i < prefix;) {
            const int64_t chunk = std::min(prefix - i, budget.room());
            for (const int64_t end = i + chunk; i < end; ++i) {
                const int32_t v = src.below(k) + 1;
                part[i] = v;
                if (complete) pres.set_present(v);
            }
            if (!budget.spend(src, chunk)) return false;
        }
        if (!complete) continue;
        pres.rebuild();
        for (int32_t m = k - 1; m >= 1; --m) {
            const int32_t v = completion_label(pres, k, m, src);
            part[n - m] = v;
            pres.mark(v);
        }
        if (!budget.spend(src, k)) return false;
    }
    return true;
}

}  // namespace varnokel

#endif
