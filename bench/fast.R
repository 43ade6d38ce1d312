# rng = "fast" in R: random_partitions(method = "complete", rng = "fast",
# threads = 1) against sample.int(n_clusters, n_items * n_partitions,
# replace = TRUE) and against the C floor (bench/c_floor.c: one rand() and
# one store per label) on every row of the grid, with the default method
# ("uniform", 1 thread) beside them, 8 threads against 1 on every row, threads 1, 2, 4, 8 and
# 15 on the rows of 1e6 labels, and 8 against 1 on two jobs of 1e7 labels,
# each beside a plain store of its labels on 1 and 8 threads.
# Each group is timed in alternating rounds in the same run; medians and
# R's allocations go to a CSV.
#
# Two memory regimes, each in an R process of its own, set through glibc's
# malloc (both thresholds are read when the process starts):
# - fresh: MALLOC_MMAP_THRESHOLD_=65536, so that every allocation of 64 KiB
#   or more is a mapping of its own, returned to the kernel when freed: each
#   call's result lands on pages the process has not touched;
# - reused: MALLOC_MMAP_THRESHOLD_ and MALLOC_TRIM_THRESHOLD_ at 32 MiB
#   (glibc's largest mmap threshold), so that results up to 32 MiB come
#   from the heap, which keeps its pages once they are freed: every call
#   after the first writes pages already present. Jobs of 1e7 labels
#   (40 MB) are fresh in both.
#
# Usage: Rscript bench/fast.R GRID_CSV OUT_DIR
args <- commandArgs(TRUE)
regimes <- list(fresh = c(MALLOC_MMAP_THRESHOLD_ = "65536"),
                reused = c(MALLOC_MMAP_THRESHOLD_ = "33554432", MALLOC_TRIM_THRESHOLD_ = "33554432"))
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
big_jobs <- data.frame(n_items = c(1000, 100), n_clusters = c(13, 10),
                       n_partitions = c(10000, 100000), min_size = c(20, 5))

measure_row <- function(n, k, r, s, group) {
  len <- as.double(n) * r
  fast <- function(threads) {
    force(threads)  # else every closure made in the loop below would see its last value
    function() random_partitions(n, k, r, s, method = "complete", rng = "fast", threads = threads)
  }
  exprs <- if (group == "grid") {
    list(c_floor = function() .Call("c_floor", len, PACKAGE = "c_floor"),
         r_floor = function() sample.int(k, len, replace = TRUE),
         uniform_1 = function() random_partitions(n, k, r, s, rng = "fast", threads = 1))
  } else list()
  threads <- if (group == "grid" && len == 1e6) scaling_threads else c(1, 8)
  for (t in threads) exprs[[paste0("fast_", t)]] <- fast(t)
  # The machine's floor for 8 threads against 1: a plain store of every label
  # into a new vector, each thread its own slice (bench/c_floor.c).
  for (t in c(1, 8)) exprs[[paste0("write_", t)]] <- local({
    t <- t
    function() .Call("c_write_threads", len, t, PACKAGE = "c_floor")
  })
  res <- time_together(exprs, iterations = if (group == "grid") 25 else 5, rounds = 5)
  cbind(memory = regime, group = group, n_items = n, n_clusters = k, n_partitions = r,
        min_size = s, res)
}

set.seed(1)
jobs <- rbind(cbind(grid[, c("n_items", "n_clusters", "n_partitions", "min_size")], group = "grid"),
              cbind(big_jobs, group = "big"))
rows <- lapply(seq_len(nrow(jobs)), function(i) {
  g <- jobs[i, ]
  message(sprintf("fast, %s memory, %s row %d: %d, %d, %d, %d", regime, g$group, i, g$n_items,
                  g$n_clusters, g$n_partitions, g$min_size))
  measure_row(g$n_items, g$n_clusters, g$n_partitions, g$min_size, g$group)
})
write.csv(do.call(rbind, rows), file.path(out_dir, sprintf("fast_r_%s.csv", regime)),
          row.names = FALSE)
