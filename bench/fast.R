# rng = "fast" in R: random_partitions(rng = "fast", threads = 1) against
# sample.int(n_clusters, n_items * n_partitions, replace = TRUE) and against
# the C floor (bench/c_floor.c: one rand() and one store per label) on every
# row of the grid, and threads 1, 2, 4, 8 and 15 on the rows of 1e6 labels.
# Each group is timed in alternating rounds in the same run; medians and
# R's allocations go to a CSV.
#
# Usage: Rscript bench/fast.R GRID_CSV OUT_DIR
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})
args <- commandArgs(TRUE)
grid <- read.csv(args[1])
out_dir <- args[2]
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
source(file.path(dirname(args[1]), "timing.R"))
floor_dll <- load_c_floor(dirname(args[1]), out_dir)
scaling_threads <- c(1, 2, 4, 8, 15)

measure_row <- function(n, k, r, s) {
  len <- as.double(n) * r
  fast <- function(threads) {
    force(threads)  # else every closure made in the loop below would see its last value
    function() random_partitions(n, k, r, s, method = "complete", rng = "fast", threads = threads)
  }
  exprs <- list(
    c_floor = function() .Call("c_floor", len, PACKAGE = "c_floor"),
    r_floor = function() sample.int(k, len, replace = TRUE),
    fast_1 = fast(1)
  )
  if (len == 1e6) {
    for (t in scaling_threads[-1]) exprs[[paste0("fast_", t)]] <- fast(t)
  }
  res <- time_together(exprs, iterations = 25, rounds = 5)
  cbind(n_items = n, n_clusters = k, n_partitions = r, min_size = s, res)
}

set.seed(1)
rows <- lapply(seq_len(nrow(grid)), function(i) {
  g <- grid[i, ]
  message(sprintf("fast, grid row %d: %d, %d, %d, %d", i, g$n_items, g$n_clusters,
                  g$n_partitions, g$min_size))
  measure_row(g$n_items, g$n_clusters, g$n_partitions, g$min_size)
})
write.csv(do.call(rbind, rows), file.path(out_dir, "fast_r.csv"), row.names = FALSE)
