// The core (generation + size repair, drawing from rand()) against the floor
// loop, one rand() and one store per label, and against the job floor, one
// rand() per draw of the job and one store per label, on the rows of
// bench/grid.csv and on two single partitions with n = k (3000 and 30000) for
// the scaling in k; and the fast generator's job (rng = "fast") on the grid
// rows, with threads.
//
// Usage: bench_core GRID_CSV [google benchmark flags]
#include <benchmark/benchmark.h>
#include "grid_rows.h"
#include "register_rows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "c_rand_source.h"
#include "core/fast/run.h"
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"

namespace {

constexpr unsigned kSeed = 12345;

using varnokel::NeverStop;

struct Row {
    varnokel_params par;
    std::string name;
};

std::vector<Row> read_grid(const char* path) {
    std::vector<Row> rows;
    for (const varnokel_params& par : read_grid_rows(path)) rows.push_back({par, ""});
    return rows;
}

size_t label_count(const varnokel_params& p) {
    return static_cast<size_t>(p.n_items) * static_cast<size_t>(p.n_partitions);
}

// One rand() and one store per label: what the library cannot go below.
// Reports the same counters as core_call (CSV output needs them in every row).
void floor_loop(benchmark::State& state, varnokel_params par) {
    std::vector<int32_t> out(label_count(par));
    state.counters["draws_per_label"] = 1;
    state.counters["scratch_bytes"] = 0;
    for (auto _ : state) {
        std::srand(kSeed);
        int32_t* p = out.data();
        for (size_t i = 0, len = out.size(); i < len; ++i) p[i] = std::rand();
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// rand() that counts its draws.
struct CountingCRand : varnokel::CRandSource {
    int64_t draws = 0;
    int32_t below(int32_t m) {
        ++draws;
        return varnokel::CRandSource::below(m);
    }
};

// The draws of the whole job (generation and repair from rand() seeded with
// kSeed), counted on one untimed call.
int64_t job_draws(const varnokel_params& par) {
    std::vector<int32_t> out(label_count(par));
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1),
        rep(varnokel::repair_scratch_bytes(par) + 1);
    std::srand(kSeed);
    CountingCRand counting;
    varnokel::generate_partitions(out.data(), par, counting, gen.data());
    varnokel::repair_min_size(out.data(), par, counting, rep.data());
    return counting.draws;
}

// The job floor: one rand() for every draw the exact job makes and one
// store per label, the fair floor for a job that draws more (repair moves)
// or less (a last stage without a draw) than once per label.
void job_floor_loop(benchmark::State& state, varnokel_params par) {
    std::vector<int32_t> out(label_count(par));
    const int64_t len = static_cast<int64_t>(out.size()), draws = job_draws(par);
    const int64_t stored = draws < len ? draws : len;
    state.counters["draws_per_label"] = static_cast<double>(draws) / static_cast<double>(len);
    state.counters["scratch_bytes"] = 0;
    for (auto _ : state) {
        std::srand(kSeed);
        int32_t* p = out.data();
        for (int64_t i = 0; i < stored; ++i) p[i] = std::rand();
        for (int64_t i = stored; i < len; ++i) p[i] = 0;
        int32_t extra = 0;
        for (int64_t i = stored; i < draws; ++i) extra += std::rand();
        benchmark::DoNotOptimize(extra);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * len);
}

// What random_cluster_C runs between its allocation and its return. Also
// reports the draws per label of one untimed call (the floor makes 1) and
// the scratch bytes of the call.
void core_call(benchmark::State& state, varnokel_params par) {
    std::vector<int32_t> out(label_count(par));
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1),
        rep(varnokel::repair_scratch_bytes(par) + 1);
    state.counters["draws_per_label"] =
        static_cast<double>(job_draws(par)) / static_cast<double>(out.size());
    state.counters["scratch_bytes"] = static_cast<double>(
        varnokel::generate_scratch_bytes(par) + varnokel::repair_scratch_bytes(par));
    for (auto _ : state) {
        std::srand(kSeed);
        varnokel::CRandSource src;
        const bool ok =
            varnokel::generate_partitions(out.data(), par, src, gen.data()) == varnokel::Status::done &&
            varnokel::repair_min_size(out.data(), par, src, rep.data()) == varnokel::Status::done;
        if (!ok) state.SkipWithError("the core refused the parameters");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// What fast_partitions runs (method complete) between its key and its
// return, on `threads` threads; the memory of the threads' scratch is
// reported as scratch_bytes. With fresh_workers, every call starts its
// threads and joins them at its end, as a call without the parked pool
// would.
void fast_call(benchmark::State& state, varnokel_params par, int threads, bool fresh_workers) {
    std::vector<int32_t> out(label_count(par));
    const varnokel::FastJob job{out.data(), par, {kSeed, 0}, true};
    const size_t bytes = varnokel::FastScratchLayout(job).bytes() * static_cast<size_t>(threads);
    std::vector<unsigned char> scratch(bytes + 1);
    state.counters["draws_per_label"] = 0;  // not counted for this source
    state.counters["scratch_bytes"] = static_cast<double>(bytes);
    NeverStop poll;
    for (auto _ : state) {
        if (varnokel::run_fast_job(job, threads, scratch.data(), poll) != varnokel::Status::done)
            state.SkipWithError("the fast job did not finish");
        if (fresh_workers) varnokel::shut_down_worker_pool();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// fast<t>/grid/row: threads = 1 on every row; 2, 4, 8 and 15 on the rows of
// 1e6 labels; fastfresh8: 8 threads started and joined by every call, for
// the parked pool's gain. Wall-clock time.
void register_fast(const varnokel_params& par) {
    std::vector<int> counts = {1};
    if (label_count(par) == 1000000) counts = {1, 2, 4, 8, 15};
    for (int t : counts)
        benchmark::RegisterBenchmark(("fast" + std::to_string(t) + "/grid/" + row_name(par)).c_str(),
                                     fast_call, par, t, false)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    if (label_count(par) == 1000000)
        benchmark::RegisterBenchmark(("fastfresh8/grid/" + row_name(par)).c_str(), fast_call, par, 8,
                                     true)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
}

void register_pair(const varnokel_params& par, const std::string& group) {
    register_row<varnokel_params>(
        par, group, row_name(par),
        {{"floor", floor_loop}, {"jobfloor", job_floor_loop}, {"core", core_call}});
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GRID_CSV [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const Row& row : read_grid(argv[1])) {
        register_pair(row.par, "grid");
        register_fast(row.par);
    }
    for (int32_t nk : {3000, 30000}) register_pair({nk, nk, 1, 1}, "scaling");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
