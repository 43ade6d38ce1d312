# Times, in R, every row of the grid: random_cluster_C against the C floor
# (bench/c_floor.c), random_partitions(rng = "R") against
# sample.int(n_clusters, n_items * n_partitions, replace = TRUE), and the
# plain-R version of the job; then one partition with n = k = 3000 and
# 30000 for the scaling in k. Each pair is timed in alternating rounds in
# the same run; the medians and R's allocations go to a CSV.
#
# With CPP_CSV (the C++ benchmark's output), also random_cluster_C's job
# floor: one rand() per draw of the job, as the C++ run counted them.
#
# Usage: Rscript bench/bench.R GRID_CSV OUT_DIR [CPP_CSV]
args <- commandArgs(TRUE)
source(file.path(dirname(args[1]), "timing.R"))
source(file.path(dirname(args[1]), "plain_r.R"))
setup <- bench_setup(args)
grid <- setup$grid
out_dir <- setup$out_dir

# Draws per label of each row's job, from the C++ run.
job_draws_per_label <- function(n, k, r, s) {
  if (length(args) < 3) return(NA_real_)
  lines <- readLines(args[3])
  d <- read.csv(text = lines[grep("^name,", lines)[1]:length(lines)])
  hit <- d$draws_per_label[d$name == sprintf("jobfloor/grid/%d/%d/%d/%d_median", n, k, r, s)]
  if (length(hit)) hit[1] else NA_real_
}

measure_row <- function(group, n, k, r, s, plain = TRUE) {
  par <- as.double(c(n, k, r, s))
  len <- as.double(n) * r
  draws <- round(job_draws_per_label(n, k, r, s) * len)
  exprs <- list(
    c_floor = function() .Call("c_floor", len, PACKAGE = "c_floor"),
    c_job_floor = function() .Call("c_job_floor", len, if (is.na(draws)) len else draws,
                                   PACKAGE = "c_floor"),
    c_core = function() .Call("random_cluster_C", par, PACKAGE = "varnokel"),
    r_floor = function() sample.int(k, len, replace = TRUE),
    r_core = function() random_partitions(n, k, r, s, method = "complete", rng = "R")
  )
  res <- time_together(exprs, iterations = if (len >= 1e5) 15 else 200)
  if (plain) {
    res <- rbind(res, time_together(list(plain_r = function() plain_r_partitions(n, k, r, s)),
                                    iterations = 1))
  }
  cbind(group = group, n_items = n, n_clusters = k, n_partitions = r, min_size = s, res)
}

set.seed(1)
rows <- list()
for (i in seq_len(nrow(grid))) {
  g <- grid[i, ]
  message(sprintf("grid row %d: %d, %d, %d, %d", i, g$n_items, g$n_clusters,
                  g$n_partitions, g$min_size))
  rows[[length(rows) + 1]] <- measure_row("grid", g$n_items, g$n_clusters, g$n_partitions,
                                          g$min_size)
}
for (nk in c(3000, 30000)) {
  message(sprintf("scaling: n = k = %d", nk))
  rows[[length(rows) + 1]] <- measure_row("scaling", nk, nk, 1, 1, plain = FALSE)
}
write.csv(do.call(rbind, rows), file.path(out_dir, "r.csv"), row.names = FALSE)
