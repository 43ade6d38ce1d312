// The repair under the fast generator picks a donor's member by rejection,
// not by its rank in item order: the partitions it gives must follow the
// exact law of the plain repair. The law is enumerated from the plain reference
// (every sequence of draws, with its probability), and fast samples are
// fitted to it; the law of a repair that always takes the donor's first
// member is the control that the fit can fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>
#include "core/fast/run.h"
#include "chi_square.h"
#include "reference.h"

namespace {

// Walks every sequence of draws of a run: below(m) answers from the current
// branch, and next() moves to the following branch, odometer fashion.
struct EnumeratingSource {
    std::vector<int32_t> branch, moduli;
    size_t at = 0;
    bool first_only = false;  // the control: draws after `fixed` all 0
    size_t fixed = 0;

    int32_t below(int32_t m) {
        if (at == branch.size()) branch.push_back(0);
        if (at == moduli.size()) moduli.push_back(m);
        moduli[at] = m;
        return branch[at++];
    }
    // Of the branch just walked; a forced draw has probability 1.
    double probability() const {
        double p = 1;
        for (size_t i = 0; i < at; ++i) p /= first_only && i >= fixed ? 1 : moduli[i];
        return p;
    }
    // False when every branch has been walked. A forced draw has one branch.
    bool next() {
        branch.resize(at);
        moduli.resize(at);
        while (!branch.empty()) {
            const size_t i = branch.size() - 1;
            const int32_t choices = first_only && i >= fixed ? 1 : moduli[i];
            if (branch[i] + 1 < choices) {
                ++branch[i];
                at = 0;
                return true;
            }
            branch.pop_back();
            moduli.pop_back();
        }
        return false;
    }
};

// The law of one partition from `labels` (repair only) or generated for par
// (n_partitions 1), repaired by the reference. With first_member, each move
// takes the donor's first member instead of a random one.
Law exact_law(varnokel_params par, const std::vector<int32_t>& labels, bool generate,
              bool first_member) {
    par.n_partitions = 1;
    Law law;
    EnumeratingSource src;
    src.first_only = first_member;
    do {
        src.at = 0;
        std::vector<int32_t> part = labels;
        if (generate) {
            part.assign(par.n_items, 0);
            reference::generate(part.data(), par, src);
        }
        src.fixed = generate ? src.at : 0;
        reference::repair(part.data(), par, src);
        law[part] += src.probability();
    } while (src.next());
    return law;
}

using Always = varnokel::NeverStop;

// draws partitions of the fast path: generated for par, or labels repaired.
std::vector<std::vector<int32_t>> fast_sample(varnokel_params par, const std::vector<int32_t>& labels,
                                              bool generate, int draws) {
    par.n_partitions = draws;
    std::vector<int32_t> all;
    if (generate) all.assign(static_cast<size_t>(par.n_items) * draws, -1);
    else
        for (int d = 0; d < draws; ++d) all.insert(all.end(), labels.begin(), labels.end());
    const varnokel::FastJob job{all.data(), par, {0x5eed, 0}, generate};
    std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() * 2 + 1);
    Always poll;
    EXPECT_EQ(varnokel::run_fast_job(job, 2, scratch.data(), poll), varnokel::Status::done);
    std::vector<std::vector<int32_t>> out;
    for (int d = 0; d < draws; ++d)
        out.emplace_back(all.begin() + d * par.n_items, all.begin() + (d + 1) * par.n_items);
    return out;
}

// Chi-square of the sample against law (chi_square.h).
bool fits(const Law& law, const std::vector<std::vector<int32_t>>& sample, double* stat_out) {
    Seen seen;
    for (const auto& part : sample) ++seen[part];
    *stat_out = chi_square(law, seen, static_cast<double>(sample.size()));
    return chi_square_fits(*stat_out, law.size());
}

struct Fixture {
    const char* what;
    varnokel_params par;
    std::vector<int32_t> labels;  // empty: generated
};

TEST(FastRepair, PartitionsFollowTheExactLaw) {
    const Fixture fixtures[] = {
        {"generated, few moves", {6, 3, 1, 2}, {}},
        {"generated, n = k s", {6, 2, 1, 3}, {}},
        {"generated, k 3", {7, 3, 1, 2}, {}},
        {"generated, 3 moves or more: the rank repair", {8, 2, 1, 4}, {}},
        // Every cluster ends at 3: several donors, each giving more than once.
        {"generated, donors give in turn", {9, 3, 1, 3}, {}},
        {"one donor", {7, 3, 1, 2}, {1, 1, 1, 1, 1, 2, 3}},
        {"outsiders stay", {8, 3, 1, 2}, {1, 1, 0, 1, 1, 9, 2, 1}},
        // Outside the precondition cluster 1 receives, then gives: the donor
        // may hold an item it received.
        {"giver received", {5, 2, 1, 3}, {1, 1, 2, 2, 2}},
        // Fewer than half the items labelled: the indexed repair runs.
        {"mostly outsiders", {10, 3, 1, 1}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 2}},
        // The turn of 1 cannot progress (1 is the largest); 2 takes both.
        {"no progress", {4, 2, 1, 3}, {1, 1, 0, 0}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        const bool generate = f.labels.empty();
        const Law law = exact_law(f.par, f.labels, generate, false);
        const int draws = 3000 * static_cast<int>(law.size());
        const auto sample = fast_sample(f.par, f.labels, generate, draws);
        double stat = 0;
        EXPECT_TRUE(fits(law, sample, &stat)) << "chi-square " << stat << ", " << law.size()
                                               << " partitions";
        // The control: the same sample against the first-member law, where
        // that law differs (one fixed move per turn leaves nothing random).
        const Law control = exact_law(f.par, f.labels, generate, true);
        if (control != law) {
            EXPECT_FALSE(fits(control, sample, &stat)) << "chi-square " << stat;
        }
    }
}

// The one-move path finds the donor's members 16 labels at a time, the
// last 16 ending at n, so a block may overlap the one before: every length
// up to 64, with labels that change every few items, against one compare
// per item.
TEST(FastRepair, PositionsOfEveryLength) {
    std::vector<int32_t> part(64);
    for (int32_t i = 0; i < 64; ++i) part[static_cast<size_t>(i)] = 1 + (i * 7 + i / 5) % 3;
    for (int32_t n = 1; n <= 64; ++n) {
        for (int32_t label = 1; label <= 3; ++label) {
            uint64_t want = 0;
            for (int32_t i = 0; i < n; ++i) want |= uint64_t{part[static_cast<size_t>(i)] == label} << i;
            EXPECT_EQ(varnokel::detail::positions_of(part.data(), n, label), want)
                << "n " << n << ", label " << label;
        }
    }
}

}  // namespace
