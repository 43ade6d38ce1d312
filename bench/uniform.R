# Method uniform against method complete with R's generator, in R:
# random_partitions_R against uniform_partitions_R on the rows of
# bench/grid.csv, bench/uniform_grid.csv and bench/uniform_shapes.csv (max_size
# or fixed sizes for the uniform method; the complete method runs the block
# alone). rand() and the fast streams are measured in C++
# (bench/cpp/bench_uniform.cpp). Rounds alternate the order of the pair; the
# medians go to a CSV, keyed as bench_uniform names its rows.
#
# Usage: Rscript bench/uniform.R GRID_CSV UNIFORM_GRID_CSV SHAPES_CSV OUT_DIR
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})
args <- commandArgs(TRUE)
out_dir <- args[4]
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
plain <- function(file, group) {
  cbind(group = group, read.csv(file)[1:4], max_size = NA, sizes = "")
}
shapes <- read.csv(args[3], colClasses = c(sizes = "character"))
shapes <- shapes[shapes$group != "memory", c("group", "n_items", "n_clusters", "n_partitions",
                                             "min_size", "max_size", "sizes")]
rows <- rbind(plain(args[1], "grid"), plain(args[2], "hard"), shapes)

entry <- function(name, ...) function() .Call(name, ..., PACKAGE = "varnokel")

key_of <- function(g) {
  paste0(g$group, "/", g$n_items, "/", g$n_clusters, "/", g$n_partitions, "/", g$min_size,
         if (!is.na(g$max_size)) paste0("_max", g$max_size) else "",
         if (nzchar(g$sizes)) "_sizes" else "")
}

# Three rounds of bench::mark of each of exprs, in alternating order: the
# median of each expression's times, as rows keyed key.
side_by_side <- function(key, exprs, iterations) {
  times <- lapply(exprs, function(e) numeric(0))
  for (round in 1:3) {
    for (name in if (round %% 2 == 1) names(exprs) else rev(names(exprs))) {
      m <- bench::mark(exprs[[name]](), iterations = iterations, check = FALSE,
                       filter_gc = FALSE, memory = FALSE)
      times[[name]] <- c(times[[name]], as.numeric(m$time[[1]]))
    }
  }
  data.frame(key = key, what = names(exprs), median_s = vapply(times, median, numeric(1)),
             row.names = NULL)
}

measure <- function(g) {
  par <- as.double(c(g$n_items, g$n_clusters, g$n_partitions, g$min_size))
  upar <- if (is.na(g$max_size)) par else c(par, g$max_size)
  sizes <- if (nzchar(g$sizes)) as.integer(strsplit(g$sizes, " ")[[1]]) else NULL
  exprs <- list(complete_R = entry("random_partitions_R", par),
                uniform_R = entry("uniform_partitions_R", upar, sizes))
  len <- as.double(g$n_items) * g$n_partitions
  iterations <- if (g$n_clusters >= 5000) 3 else if (len >= 1e5) 10 else 100
  side_by_side(key_of(g), exprs, iterations)
}

set.seed(1)
res <- do.call(rbind, lapply(seq_len(nrow(rows)), function(i) {
  message(sprintf("uniform row %d of %d", i, nrow(rows)))
  measure(rows[i, ])
}))
# Cost per label over n and k with R's generator (the shapes of
# bench_uniform's scaling rows, 1e7 labels a call) beside the R floor,
# sample.int of the same labels, in alternating rounds.
per_label <- function(n, k) {
  p <- 1e7 / n
  exprs <- list(uniform_R = entry("uniform_partitions_R", as.double(c(n, k, p, 1)), NULL),
                floor_R = function() sample.int(k, n * p, replace = TRUE))
  side_by_side(sprintf("scaling/%d/%d/%d/1", n, k, p), exprs, 3)
}
for (n in c(1e3, 1e4, 1e5, 1e6, 1e7))
  for (k in c(10, 1e3, 1e5, 1e6))
    if (2 * k <= n) {
      message(sprintf("per label (%g, %g)", n, k))
      res <- rbind(res, per_label(n, k))
    }
write.csv(res, file.path(out_dir, "uniform_r.csv"), row.names = FALSE)
