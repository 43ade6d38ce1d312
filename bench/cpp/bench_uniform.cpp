// Method uniform against method complete with the same generator: rand()
// (the uniform method through its unbiased source) and the fast streams on
// one thread, on the rows of bench/grid.csv, of bench/uniform_grid.csv (the
// hard rows), rows with max_size or fixed sizes, and a scaling grid of n and
// k for the cost per label. Also reports the size sampler that the call
// picks and the plan memory.
//
// Usage: bench_uniform GRID_CSV UNIFORM_GRID_CSV SHAPES_CSV [google benchmark flags]
// (SHAPES_CSV: bench/uniform_shapes.csv, rows with max_size or sizes)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "c_rand_source.h"
#include "core/complete/generator.h"
#include "core/fast/run.h"
#include "core/repair/size_repair.h"
#include "core/uniform/partition.h"
#include "grid_rows.h"
#include "register_rows.h"

namespace {

constexpr unsigned kSeed = 12345;

// A row: the block, and for method uniform an upper bound or fixed sizes
// (method complete runs the block alone).
struct Row {
    varnokel_params par;
    int32_t max_size = INT32_MAX;
    std::vector<int32_t> sizes;

    varnokel::UniformShape shape() const {
        varnokel::UniformShape s = varnokel::free_shape(par);
        s.max_size = max_size;
        s.sizes = sizes.empty() ? nullptr : sizes.data();
        return s;
    }
};

size_t label_count(const varnokel_params& p) {
    return static_cast<size_t>(p.n_items) * static_cast<size_t>(p.n_partitions);
}

// Every run carries the same counters (the csv output needs them all): the
// sampler and plan of the fast streams' call.
void report_plan(benchmark::State& state, const varnokel::UniformShape* s) {
    const varnokel::DrawCost words = varnokel::DrawCost::words;  // the fast streams
    state.counters["sampler"] =
        s ? static_cast<double>(varnokel::choose_uniform_sampler(*s, words).sampler) : -1;
    state.counters["plan_bytes"] =
        s ? static_cast<double>(varnokel::uniform_plan_bytes(*s, words)) : 0;
    // The per-thread scratch of the fast streams' call (the transport step's).
    state.counters["scratch_bytes"] =
        s ? static_cast<double>(varnokel::uniform_scratch_bytes(*s, varnokel::DrawCost::words)) : 0;
}

void complete_rand(benchmark::State& state, Row row) {
    const varnokel_params par = row.par;
    report_plan(state, nullptr);
    std::vector<int32_t> out(label_count(par));
    std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 1),
        rep(varnokel::repair_scratch_bytes(par) + 1);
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
void uniform_rand(benchmark::State& state, Row row) {
    const varnokel::UniformShape s = row.shape();
    std::vector<int32_t> out(label_count(s.par));
    std::vector<double> plan(varnokel::uniform_plan_bytes(s) / sizeof(double) + 1);
    std::vector<uint64_t> work(varnokel::uniform_scratch_bytes(s) / 8 + 1);
    report_plan(state, &s);
    for (auto _ : state) {
        std::srand(kSeed);
        varnokel::CRandUniformSource src;
        if (varnokel::uniform_partitions(out.data(), s, src, plan.data(), work.data()) !=
            varnokel::Status::done)
            state.SkipWithError("the core refused the parameters");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// The same with the shuffle in place of the transport step, by hand.
void uniform_rand_shuffle(benchmark::State& state, Row row) {
    const varnokel::UniformShape s = row.shape();
    std::vector<int32_t> out(label_count(s.par));
    std::vector<double> memory(varnokel::uniform_plan_bytes(s) / sizeof(double) + 1);
    report_plan(state, &s);
    for (auto _ : state) {
        std::srand(kSeed);
        varnokel::CRandUniformSource src;
        varnokel::PollBudget budget;
        varnokel::UniformPlan plan;
        bool ok = varnokel::build_uniform_plan(&plan, s, varnokel::choose_uniform_sampler(s),
                                               memory.data(), src, budget) == varnokel::Status::done;
        plan.step = varnokel::PartitionStep::shuffle;
        for (int32_t p = 0; ok && p < s.par.n_partitions; ++p)
            ok = varnokel::uniform_partition(out.data() + static_cast<size_t>(p) * s.par.n_items,
                                             plan, src, budget) == varnokel::Status::done;
        if (!ok) state.SkipWithError("the core refused the parameters");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// What fast_partitions runs on one thread after its key: the plan (method
// uniform) and the job; shuffle: the shuffle in place of the transport step.
void fast(benchmark::State& state, const Row& row, bool uniform, bool shuffle = false) {
    const varnokel::UniformShape s = row.shape();
    std::vector<int32_t> out(label_count(s.par));
    const auto words = varnokel::DrawCost::words;
    std::vector<double> memory(varnokel::uniform_plan_bytes(s, words) / sizeof(double) + 1);
    varnokel::NeverStop never;
    report_plan(state, uniform ? &s : nullptr);
    for (auto _ : state) {
        varnokel::FastJob job{out.data(), s.par, {kSeed, 0}, true};
        varnokel::UniformPlan plan;
        if (uniform) {
            varnokel::PollBudget budget;
            if (varnokel::build_uniform_plan(&plan, s, varnokel::choose_uniform_sampler(s, words),
                                             memory.data(), never, budget) != varnokel::Status::done)
                state.SkipWithError("the plan was not built");
            if (shuffle) plan.step = varnokel::PartitionStep::shuffle;
            job.uniform = &plan;
        }
        std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() + 1);
        if (varnokel::run_fast_job(job, 1, scratch.data(), never) != varnokel::Status::done)
            state.SkipWithError("the fast job did not finish");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
// The fill floor of the cost-per-label rows: every partition's labels from
// its fast stream, counted, and nothing else; an exact sampler that must see
// which clusters are empty does at least this.
void counted_fill_fast(benchmark::State& state, Row row) {
    const varnokel_params par = row.par;
    std::vector<int32_t> out(label_count(par)), counts(static_cast<size_t>(par.n_clusters) + 1);
    report_plan(state, nullptr);
    for (auto _ : state) {
        varnokel::FastSource<varnokel::NeverStop> src({kSeed, 0}, varnokel::NeverStop{});
        for (int32_t p = 0; p < par.n_partitions; ++p) {
            src.start_stream(p);
            std::fill(counts.begin(), counts.end(), 0);
            src.fill_labels_counted(out.data() + static_cast<size_t>(p) * par.n_items, par.n_items,
                                    par.n_clusters, counts.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void complete_fast(benchmark::State& state, Row row) { fast(state, row, false); }
void uniform_fast(benchmark::State& state, Row row) { fast(state, row, true); }
void uniform_fast_shuffle(benchmark::State& state, Row row) { fast(state, row, true, true); }

// The rows of bench/uniform_shapes.csv: group, the block, max_size (empty:
// none), sizes (blank-separated, empty: free).
std::vector<std::pair<std::string, Row>> read_shapes(const char* path) {
    std::vector<std::pair<std::string, Row>> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
        if (f.size() < 6) continue;
        Row row;
        row.par = {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
        if (!f[5].empty()) row.max_size = std::stoi(f[5]);
        if (f.size() > 6) {
            std::stringstream sz(f[6]);
            for (int32_t v; sz >> v;) row.sizes.push_back(v);
        }
        out.emplace_back(f[0], row);
    }
    return out;
}

std::string label_of(const Row& row) {
    std::string name = row_name(row.par);
    if (row.max_size != INT32_MAX) name += "_max" + std::to_string(row.max_size);
    if (!row.sizes.empty()) name += "_sizes";
    return name;
}

// Rows where the call takes the transport step also run the shuffle
// (kinds ending in _shuffle), side by side; with_fill adds the fill floor.
void register_all(const Row& row, const std::string& group, bool with_rand,
                  bool with_fill = false) {
    const varnokel::UniformShape s = row.shape();
    auto takes_transport = [&](varnokel::DrawCost draws) {
        return varnokel::uniform_partition_step(s, varnokel::choose_uniform_sampler(s, draws).sampler) ==
               varnokel::PartitionStep::transport;
    };
    const bool transport = takes_transport(varnokel::DrawCost::units);
    const bool transport_fast = takes_transport(varnokel::DrawCost::words);
    if (with_rand)
        register_row<Row>(row, group, label_of(row),
                          {{"complete_rand", complete_rand}, {"uniform_rand", uniform_rand}});
    if (with_rand && transport)
        register_row<Row>(row, group, label_of(row), {{"uniform_rand_shuffle", uniform_rand_shuffle}});
    register_row<Row>(row, group, label_of(row),
                      {{"complete_fast", complete_fast}, {"uniform_fast", uniform_fast}});
    if (transport_fast)
        register_row<Row>(row, group, label_of(row), {{"uniform_fast_shuffle", uniform_fast_shuffle}});
    if (with_fill)
        register_row<Row>(row, group, label_of(row), {{"counted_fill_fast", counted_fill_fast}});
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s GRID_CSV UNIFORM_GRID_CSV SHAPES_CSV [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    for (const varnokel_params& p : read_grid_rows(argv[1])) register_all({p, INT32_MAX, {}}, "grid", true);
    for (const varnokel_params& p : read_grid_rows(argv[2])) register_all({p, INT32_MAX, {}}, "hard", true);
    // The box rows with their fill floor: the iid sampler makes 1 / keep
    // counted fills a partition.
    for (const auto& shape : read_shapes(argv[3]))
        register_all(shape.second, shape.first, shape.first != "memory", shape.first == "box");
    // Cost per label over n and k, min_size 1, about 1e7 labels a call.
    for (int32_t n : {1000, 10000, 100000, 1000000, 10000000})
        for (int32_t k : {10, 1000, 100000, 1000000})
            if (2 * int64_t{k} <= n)
                register_all({{n, k, 10000000 / n, 1}, INT32_MAX, {}}, "scaling", false, true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
