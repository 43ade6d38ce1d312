# Small calls against their floor, in R: random_partitions(10, 3) (method
# "uniform", rng "R", the defaults), random_partitions(sizes = c(5, 5)),
# repair_min_size() and cluster_sizes() of 10 labels, each beside sample.int(3, 10, TRUE) in the same bench::mark.
# Rounds alternate the order of the calls; each round's medians go to a CSV
# (what, round, median_s) that bench/small-results.R reads.
#
# Usage: Rscript bench/small.R OUT_DIR [ROUNDS] [ITERATIONS]
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})
args <- commandArgs(TRUE)
out_dir <- args[1]
rounds <- if (length(args) >= 2) as.integer(args[2]) else 12L
iterations <- if (length(args) >= 3) as.integer(args[3]) else 20000L
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

set.seed(1)
labels <- sample.int(3, 10, TRUE)
calls <- list(
  floor = quote(sample.int(3, 10, TRUE)),
  random_partitions = quote(random_partitions(10, 3)),
  random_partitions_sizes = quote(random_partitions(sizes = c(5, 5))),
  repair_min_size = quote(repair_min_size(labels, 3, 1)),
  cluster_sizes = quote(cluster_sizes(labels, 3))
)
rows <- NULL
for (round in seq_len(rounds)) {
  order <- if (round %% 2L) names(calls) else rev(names(calls))
  m <- do.call(bench::mark, c(unname(calls[order]), list(iterations = iterations, check = FALSE,
                                                          filter_gc = FALSE)))
  rows <- rbind(rows, data.frame(what = order, round = round, median_s = as.numeric(m$median)))
}
write.csv(rows, file.path(out_dir, "small_r.csv"), row.names = FALSE)
