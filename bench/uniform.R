# Method uniform against method complete with the same generator, in R:
# random_partitions_R against uniform_partitions_R (R's generator) and
# random_cluster_C against uniform_partitions_rand (rand()), on the rows of
# bench/grid.csv and bench/uniform_grid.csv. Rounds alternate the order of
# the pairs; the medians go to a CSV.
#
# Usage: Rscript bench/uniform.R GRID_CSV UNIFORM_GRID_CSV OUT_DIR
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})
args <- commandArgs(TRUE)
out_dir <- args[3]
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
rows <- rbind(cbind(group = "grid", read.csv(args[1])), cbind(group = "hard", read.csv(args[2])))

entry <- function(name, ...) function() .Call(name, ..., PACKAGE = "varnokel")

measure <- function(g) {
  par <- as.double(c(g$n_items, g$n_clusters, g$n_partitions, g$min_size))
  exprs <- list(
    complete_R = entry("random_partitions_R", par), uniform_R = entry("uniform_partitions_R", par, NULL),
    complete_rand = entry("random_cluster_C", par), uniform_rand = entry("uniform_partitions_rand", par, NULL)
  )
  len <- as.double(g$n_items) * g$n_partitions
  iterations <- if (g$n_clusters >= 5000) 3 else if (len >= 1e5) 10 else 100
  times <- lapply(exprs, function(e) numeric(0))
  for (round in 1:3) {
    for (name in if (round %% 2 == 1) names(exprs) else rev(names(exprs))) {
      m <- bench::mark(exprs[[name]](), iterations = iterations, check = FALSE,
                       filter_gc = FALSE, memory = FALSE)
      times[[name]] <- c(times[[name]], as.numeric(m$time[[1]]))
    }
  }
  mem <- as.numeric(bench::mark(exprs$uniform_R(), iterations = 1, check = FALSE)$mem_alloc)
  data.frame(g[c("group", "n_items", "n_clusters", "n_partitions", "min_size")],
             what = names(exprs), median_s = vapply(times, median, numeric(1)),
             uniform_mem_bytes = mem, row.names = NULL)
}

set.seed(1)
res <- do.call(rbind, lapply(seq_len(nrow(rows)), function(i) {
  message(sprintf("uniform row %d of %d", i, nrow(rows)))
  measure(rows[i, ])
}))
write.csv(res, file.path(out_dir, "uniform_r.csv"), row.names = FALSE)
