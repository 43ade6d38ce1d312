// The rows of a grid CSV (a header line, then n_items,n_clusters,
// n_partitions,min_size per line) and the name a benchmark gives a row.
#ifndef VARNOKEL_BENCH_GRID_ROWS_H
#define VARNOKEL_BENCH_GRID_ROWS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "varnokel.h"

// Exits with status 2 when path cannot be read.
inline std::vector<varnokel_params> read_grid_rows(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    std::vector<varnokel_params> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string cell;
        int32_t v[4];
        for (int32_t& x : v) {
            std::getline(fields, cell, ',');
            x = std::stoi(cell);
        }
        rows.push_back({v[0], v[1], v[2], v[3]});
    }
    return rows;
}

inline std::string row_name(const varnokel_params& p) {
    return std::to_string(p.n_items) + "/" + std::to_string(p.n_clusters) + "/" +
           std::to_string(p.n_partitions) + "/" + std::to_string(p.min_size);
}

#endif
