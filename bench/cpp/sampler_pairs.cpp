// Side-by-side timings of method uniform's size samplers and shuffles on one
// shape: every sampler that applies (or those named) gets a plan of its own,
// then rounds time a batch of partitions of each in turn, in one process,
// and the median nanoseconds per partition are printed (plan builds apart).
// Used for the choices that bench/notes.md justifies by such pairs (where
// the iid sampler pays, the batched shuffle); not
// part of make bench. Build and run (R's generator runs in an embedded R):
//
//   g++ -std=c++17 -O2 -Isrc $(R CMD config --cppflags) bench/cpp/sampler_pairs.cpp
//     -o build/sampler_pairs $(R CMD config --ldflags)
//   R_HOME=$(R RHOME) taskset -c 3 build/sampler_pairs SOURCE N K MIN MAX [SAMPLER...]
//   taskset -c 3 build/sampler_pairs shuffle N
//
// SOURCE: R (R's generator, Mersenne-Twister, sample.kind Rejection), rand
// (the C library's rand(), as method uniform draws from it), fast (the fast
// streams) or fast-paired (the fast streams without their 64-bit words, so
// that the shuffle pairs its steps as for the other sources). MAX 0: no
// bound. SAMPLER: table pdc iid halving blocks (default: all
// that apply, the call's own choice marked *). shuffle N times the shuffle
// of N items alone on the fast streams, with and without their words.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Random.h>
#include <Rembedded.h>

#include "c_rand_source.h"
#include "core/fast/source.h"
#include "core/uniform/partition.h"

namespace {

using varnokel::SizeSampler;

// R's generator as the package's RRngSource draws from it, without its
// interrupt polls.
struct RDraws : varnokel::NeverStop {
    static constexpr int64_t kGroupBelow = int64_t{1} << 15;
    int32_t below(int32_t m) { return static_cast<int32_t>(R_unif_index(m)); }
    double unit() { return unif_rand(); }
};

// The fast streams without with_words64 (and so without the batched
// shuffle), every other draw the same.
struct FastPaired : varnokel::NeverStop {
    varnokel::FastSource<varnokel::NeverStop> fast{{1, 2}, {}};
    int32_t below(int32_t m) { return fast.below(m); }
    double unit() { return fast.unit(); }
    void fill_labels(int32_t* out, int64_t count, int32_t k) { fast.fill_labels(out, count, k); }
    void fill_labels_counted(int32_t* out, int64_t count, int32_t k, int32_t* counts) {
        fast.fill_labels_counted(out, count, k, counts);
    }
    void start_stream(int64_t p) { fast.start_stream(p); }
};

struct FastWords : varnokel::FastSource<varnokel::NeverStop> {
    FastWords() : varnokel::FastSource<varnokel::NeverStop>({1, 2}, {}) {}
};

const char* const kNames[] = {"fixed", "table", "pdc", "two_level", "given", "iid", "halving",
                              "blocks"};

struct Entry {
    SizeSampler sampler;
    varnokel::UniformChoice choice;
    varnokel::UniformPlan plan;
    std::vector<double> memory;
    std::vector<uint64_t> scratch;
    double build_ns = 0;
    std::vector<double> per_partition;
};

double now_ns() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class Source>
int run(Source& src, const varnokel::UniformShape& s, varnokel::DrawCost draws,
        std::vector<SizeSampler> wanted) {
    const varnokel::UniformChoice own = varnokel::choose_uniform_sampler(s, draws);
    if (wanted.empty()) {
        for (SizeSampler x : {SizeSampler::table, SizeSampler::pdc,
                              SizeSampler::iid, SizeSampler::halving, SizeSampler::blocks})
            wanted.push_back(x);
        if (std::find(wanted.begin(), wanted.end(), own.sampler) == wanted.end())
            wanted.push_back(own.sampler);
    }
    // Built in place: a plan may point into itself, so entries never move.
    std::vector<Entry> entries;
    entries.reserve(wanted.size());
    for (SizeSampler x : wanted) {
        entries.emplace_back();
        Entry& e = entries.back();
        e.sampler = x;
        e.choice = x == own.sampler ? own : varnokel::uniform_choice_with(s, x);
        const bool applies =
            !(x == SizeSampler::iid && s.par.n_clusters > varnokel::kIidMaxClusters) &&
            !(x == SizeSampler::table && !varnokel::uniform_detail::whole_table_fits(s)) &&
            !(x == SizeSampler::blocks && (e.choice.blocks.levels == 0 ||
                                           !varnokel::uniform_detail::plain_surjection(s))) &&
            !(x == SizeSampler::halving && e.choice.halving.levels == 0) &&
            e.choice.cells <= varnokel::kMaxTableCells;
        if (!applies) {
            entries.pop_back();
            continue;
        }
        e.memory.resize(static_cast<size_t>(e.choice.cells) + 1);
        varnokel::PollBudget budget;
        const double t0 = now_ns();
        if (varnokel::build_uniform_plan(&e.plan, s, e.choice, e.memory.data(), src, budget) !=
            varnokel::Status::done) {
            entries.pop_back();
            continue;
        }
        varnokel::ensure_size_tables(e.plan, src, budget);
        e.build_ns = now_ns() - t0;
        e.scratch.assign(varnokel::uniform_scratch_bytes(e.plan) / 8 + 1, 0);
    }
    std::vector<int32_t> part(static_cast<size_t>(s.par.n_items));
    // A batch of about 20 ms of the first sampler, at least one partition.
    int64_t batch = 1;
    {
        Entry& e = entries.front();
        varnokel::PollBudget budget;
        const double t0 = now_ns();
        varnokel::uniform_partition(part.data(), e.plan, src, budget, e.scratch.data());
        batch = std::max<int64_t>(1, static_cast<int64_t>(2e7 / std::max(1.0, now_ns() - t0)));
    }
    for (int round = 0; round < 21; ++round)
        for (Entry& e : entries) {
            varnokel::PollBudget budget;
            const double t0 = now_ns();
            for (int64_t p = 0; p < batch; ++p)
                varnokel::uniform_partition(part.data(), e.plan, src, budget, e.scratch.data());
            e.per_partition.push_back((now_ns() - t0) / static_cast<double>(batch));
        }
    // The iid sampler keeps a try with about this probability (as the choice
    // prices it: each count's law, independence assumed).
    const int64_t n = s.par.n_items, k = s.par.n_clusters;
    const int64_t t = varnokel::uniform_detail::lower_bound_of(s.par);
    const int64_t top = varnokel::uniform_detail::uniform_top(s);
    double outside = std::exp(varnokel::uniform_detail::log_binomial_below(n, k, t));
    if (top < n) outside += std::exp(varnokel::uniform_detail::log_binomial_above(n, k, top));
    std::printf("iid keep %.3f\n", std::exp(static_cast<double>(k) * std::log1p(-std::min(outside, 1.0))));
    for (const Entry& e : entries)
        std::printf("%-12s%s %12.0f ns/partition  (build %.0f us)\n", kNames[static_cast<int>(e.sampler)],
                    e.sampler == own.sampler ? "*" : " ", median(e.per_partition), e.build_ns / 1e3);
    return 0;
}

// The Fisher-Yates shuffle of n items alone, with the fast streams' 64-bit
// words (batched_shuffle.h) and without them (paired steps), in turn.
int shuffles(int64_t n) {
    FastWords words;
    FastPaired paired;
    words.start_stream(0);
    paired.start_stream(0);
    std::vector<int32_t> part(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) part[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    const int64_t batch = std::max<int64_t>(1, 20000000 / (4 * n));
    std::vector<double> batched, pairs;
    for (int round = 0; round < 21; ++round) {
        varnokel::PollBudget budget;
        double t0 = now_ns();
        for (int64_t p = 0; p < batch; ++p) varnokel::uniform_detail::shuffle(part.data(), n, words, budget);
        batched.push_back((now_ns() - t0) / static_cast<double>(batch * n));
        t0 = now_ns();
        for (int64_t p = 0; p < batch; ++p) varnokel::uniform_detail::shuffle(part.data(), n, paired, budget);
        pairs.push_back((now_ns() - t0) / static_cast<double>(batch * n));
    }
    std::printf("shuffle n %lld: batched %.2f ns/item, paired %.2f ns/item\n",
                static_cast<long long>(n), median(batched), median(pairs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "shuffle") == 0) return shuffles(std::atoll(argv[2]));
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s SOURCE N K MIN MAX [SAMPLER...]\n", argv[0]);
        return 2;
    }
    varnokel::UniformShape s = varnokel::free_shape(
        {std::atoi(argv[2]), std::atoi(argv[3]), 1, std::atoi(argv[4])});
    const int max = std::atoi(argv[5]);
    if (max > 0) s.max_size = max;
    if (varnokel::check_uniform_shape(s) != varnokel::ShapeFault::none) {
        std::fprintf(stderr, "not a shape method uniform takes\n");
        return 2;
    }
    std::vector<SizeSampler> wanted;
    for (int i = 6; i < argc; ++i)
        for (int x = 0; x < 8; ++x)
            if (std::strcmp(argv[i], kNames[x]) == 0) wanted.push_back(static_cast<SizeSampler>(x));
    const std::string source = argv[1];
    std::printf("%s n %s k %s min %s max %s\n", argv[1], argv[2], argv[3], argv[4], argv[5]);
    if (source == "R") {
        char* args[] = {const_cast<char*>("R"), const_cast<char*>("--vanilla"),
                        const_cast<char*>("--silent")};
        Rf_initEmbeddedR(3, args);
        GetRNGstate();
        RDraws src;
        const int rc = run(src, s, varnokel::DrawCost::units, wanted);
        PutRNGstate();
        return rc;
    }
    if (source == "rand") {
        std::srand(1);
        varnokel::CRandUniformDraws<varnokel::NeverStop> src;
        return run(src, s, varnokel::DrawCost::units, wanted);
    }
    if (source == "fast") {
        FastWords src;
        src.start_stream(0);
        return run(src, s, varnokel::DrawCost::words, wanted);
    }
    if (source == "fast-paired") {
        FastPaired src;
        src.start_stream(0);
        return run(src, s, varnokel::DrawCost::words, wanted);
    }
    std::fprintf(stderr, "SOURCE: R, rand, fast or fast-paired\n");
    return 2;
}
