// Method uniform against method complete, both drawing from rand() (the
// uniform method through its unbiased source), on the rows of bench/grid.csv
// and of bench/uniform_grid.csv (the hard rows). Also reports the size
// sampler that the call picks and the plan memory.
//
// Usage: bench_uniform GRID_CSV UNIFORM_GRID_CSV [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "c_rand_source.h"
#include "grid_rows.h"
#include "core/complete/generator.h"
#include "core/repair/size_repair.h"
#include "core/uniform/partition.h"

namespace {

constexpr unsigned kSeed = 12345;

size_t label_count(const varnokel_params& p) {
    return static_cast<size_t>(p.n_items) * static_cast<size_t>(p.n_partitions);
}

void complete_call(benchmark::State& state, varnokel_params par) {
    std::vector<int32_t> out(label_count(par));
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1),
        rep(varnokel::repair_scratch_bytes(par) + 1);
    state.counters["sampler"] = -1;
    state.counters["plan_bytes"] = 0;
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

// What uniform_partitions_rand runs between its allocation and its return.
void uniform_call(benchmark::State& state, varnokel_params par) {
    std::vector<int32_t> out(label_count(par));
    const size_t plan_bytes = varnokel::uniform_plan_bytes(par);
    std::vector<double> plan(plan_bytes / sizeof(double) + 1);
    state.counters["sampler"] = static_cast<double>(varnokel::choose_uniform_sampler(par).sampler);
    state.counters["plan_bytes"] = static_cast<double>(plan_bytes);
    for (auto _ : state) {
        std::srand(kSeed);
        varnokel::CRandUniformSource src;
        if (varnokel::uniform_partitions(out.data(), par, src, plan.data()) !=
            varnokel::Status::done)
            state.SkipWithError("the core refused the parameters");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void register_pair(const varnokel_params& par, const std::string& group) {
    const std::string name = group + "/" + row_name(par);
    benchmark::RegisterBenchmark(("complete/" + name).c_str(), complete_call, par)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("uniform/" + name).c_str(), uniform_call, par)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s GRID_CSV UNIFORM_GRID_CSV [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const varnokel_params& row : read_grid_rows(argv[1])) register_pair(row, "grid");
    for (const varnokel_params& row : read_grid_rows(argv[2])) register_pair(row, "hard");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
