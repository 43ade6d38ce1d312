# rng = "fast" in R: random_partitions(method = "complete", rng = "fast",
# threads = 1) against sample.int(n_clusters, n_items * n_partitions,
# replace = TRUE), against dqrng's dqsample.int of the same labels (the
# fastest bare i.i.d. labels in R) and against the C floor (bench/c_floor.c:
# one rand() and one store per label) on every row of the grid, with the
# default method ("uniform", 1 thread) beside them, 8 threads against 1 on
# every row, threads 1, 2, 4, 8 and 15 on the rows of 1e6 labels, and 8
# against 1 on jobs of 1e7 and 1e8 labels, each beside a plain store of its
# labels on 1 and 8 threads.
# Each group is timed in alternating rounds in the same run; medians (of all
# calls and of the calls without a collection by R) and R's allocations go
# to a CSV.
#
# Three memory regimes, each in an R process of its own, set through glibc's
# malloc (both thresholds are read when the process starts) and R's heap:
# - fresh: MALLOC_MMAP_THRESHOLD_=65536, so that every allocation of 64 KiB
#   or more is a mapping of its own, returned to the kernel when freed: each
#   call's result lands on pages the process has not touched;
# - reused: MALLOC_MMAP_THRESHOLD_ and MALLOC_TRIM_THRESHOLD_ at 32 MiB
#   (glibc's largest mmap threshold), so that results up to 32 MiB come
#   from the heap, which keeps its pages once they are freed: every call
#   after the first writes pages already present. Jobs of 1e7 labels
#   (40 MB) and more are fresh in both.
# - vsize4g: as reused, with R_VSIZE=4G, a heap large enough that R's
#   collector seldom runs in the allocation of a result; only the thread
#   pairs (fast and the C store on 1 and 8 threads) are timed there.
#
# A reduced run, to test bench/fast-results.R: VARNOKEL_BENCH_ROWS and
# VARNOKEL_BENCH_JOBS list the grid rows and the big jobs kept (row
# numbers, "none" for none; all when unset), VARNOKEL_BENCH_ROUNDS the
# rounds (5 when unset).
#
# Usage: Rscript bench/fast.R GRID_CSV OUT_DIR
args <- commandArgs(TRUE)
regimes <- list(fresh = c(MALLOC_MMAP_THRESHOLD_ = "65536"),
                reused = c(MALLOC_MMAP_THRESHOLD_ = "33554432", MALLOC_TRIM_THRESHOLD_ = "33554432"),
                vsize4g = c(MALLOC_MMAP_THRESHOLD_ = "33554432", MALLOC_TRIM_THRESHOLD_ = "33554432",
                            R_VSIZE = "4G"))
regime <- Sys.getenv("VARNOKEL_BENCH_MEMORY")

if (!nzchar(regime)) {
  # The parent: runs this script once per regime, then binds their rows.
  script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  out_dir <- args[2]
  dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
  parts <- lapply(names(regimes), function(name) {
    env <- c(paste0("VARNOKEL_BENCH_MEMORY=", name), paste0(names(regimes[[name]]), "=", regimes[[name]]))
    status <- system2(file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(args)), env = env)
    if (status != 0) stop("bench/fast.R failed in the ", name, " memory regime")
    read.csv(file.path(out_dir, sprintf("fast_r_%s.csv", name)))
  })
  write.csv(do.call(rbind, parts), file.path(out_dir, "fast_r.csv"), row.names = FALSE)
  quit(save = "no")
}

source(file.path(dirname(args[1]), "timing.R"))
setup <- bench_setup(args)
grid <- setup$grid
out_dir <- setup$out_dir
scaling_threads <- c(1, 2, 4, 8, 15)
big_jobs <- data.frame(n_items = c(1000, 100, 1000), n_clusters = c(13, 10, 13),
                       n_partitions = c(10000, 100000, 100000), min_size = c(20, 5, 20))
rounds <- if (nzchar(Sys.getenv("VARNOKEL_BENCH_ROUNDS"))) as.integer(Sys.getenv("VARNOKEL_BENCH_ROUNDS")) else 5L
pairs_only <- regime == "vsize4g"

measure_row <- function(n, k, r, s, group) {
  len <- as.double(n) * r
  fast <- function(threads) {
    force(threads)  # else every closure made in the loop below would see its last value
    function() random_partitions(n, k, r, s, method = "complete", rng = "fast", threads = threads)
  }
  exprs <- if (group == "grid" && !pairs_only) {
    list(c_floor = function() .Call("c_floor", len, PACKAGE = "c_floor"),
         r_floor = function() sample.int(k, len, replace = TRUE),
         dqrng = function() dqrng::dqsample.int(k, len, replace = TRUE),
         uniform_1 = function() random_partitions(n, k, r, s, rng = "fast", threads = 1))
  } else list()
  threads <- if (group == "grid" && len == 1e6 && !pairs_only) scaling_threads else c(1, 8)
  for (t in threads) exprs[[paste0("fast_", t)]] <- fast(t)
  # The machine's floor for 8 threads against 1: a plain store of every label
  # into a new vector, each thread its own slice (bench/c_floor.c).
  for (t in c(1, 8)) exprs[[paste0("write_", t)]] <- local({
    t <- t
    function() .Call("c_write_threads", len, t, PACKAGE = "c_floor")
  })
  res <- time_together(exprs, iterations = if (group == "grid") 25 else 8, rounds = rounds)
  cbind(memory = regime, group = group, n_items = n, n_clusters = k, n_partitions = r,
        min_size = s, res)
}

set.seed(1)
dqrng::dqset.seed(1)
jobs <- rbind(cbind(rows_kept(grid[, c("n_items", "n_clusters", "n_partitions", "min_size")], "VARNOKEL_BENCH_ROWS"),
                    group = rep("grid", nrow(rows_kept(grid, "VARNOKEL_BENCH_ROWS")))),
              cbind(rows_kept(big_jobs, "VARNOKEL_BENCH_JOBS"),
                    group = rep("big", nrow(rows_kept(big_jobs, "VARNOKEL_BENCH_JOBS")))))
rows <- lapply(seq_len(nrow(jobs)), function(i) {
  g <- jobs[i, ]
  message(sprintf("fast, %s memory, %s row %d: %d, %d, %d, %d", regime, g$group, i, g$n_items,
                  g$n_clusters, g$n_partitions, g$min_size))
  measure_row(g$n_items, g$n_clusters, g$n_partitions, g$min_size, g$group)
})
write.csv(do.call(rbind, rows), file.path(out_dir, sprintf("fast_r_%s.csv", regime)),
          row.names = FALSE)
