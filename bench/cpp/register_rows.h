// Registration of the benchmarks of one grid row: each function as
// name/group/row, timed in microseconds.
#ifndef VARNOKEL_BENCH_REGISTER_ROWS_H
#define VARNOKEL_BENCH_REGISTER_ROWS_H

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>
#include "grid_rows.h"

template <class Arg>
using RowBench = void (*)(benchmark::State&, Arg);

// Registers every (name, function) of benches for arg; label names the row.
template <class Arg>
void register_row(const Arg& arg, const std::string& group, const std::string& label,
                  std::initializer_list<std::pair<const char*, RowBench<Arg>>> benches) {
    for (const auto& b : benches)
        benchmark::RegisterBenchmark((std::string(b.first) + "/" + group + "/" + label).c_str(),
                                     b.second, arg)
            ->Unit(benchmark::kMicrosecond);
}

#endif
