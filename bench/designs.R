# Designs in R: each job of random_partitions() with its design arguments
# (groups, strata, ...) against its reference (the same draws by the
# package's plain calls plus what R adds, the cost the job must stay
# near) and against the peer packages that do the same job. Rounds
# alternate the order of a job's calls; each call's median per round goes to
# a CSV (job, role, what, round, median_s) that bench/designs-results.R
# reads. A job is list(job, ours, reference, peers): ours and reference
# named by generator, peers by the function called.
#
# Usage: Rscript bench/designs.R OUT_DIR [ROUNDS]
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})
args <- commandArgs(TRUE)
out_dir <- args[1]
rounds <- if (length(args) >= 2) as.integer(args[2]) else 5L
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

set.seed(1)
# 1e5 items in 1e4 groups of 1 to 19 items (mean 10), in random order.
group_of <- sample(rep(seq_len(1e4), length.out = 1e5))
group_df <- data.frame(g = group_of, y = seq_along(group_of))
# 1e5 rows in 50 strata of random sizes (about 2000 each, so most strata
# leave a remainder over 10 folds), in random order.
strata_of <- sample(50, 1e5, replace = TRUE)
strata_df <- data.frame(s = factor(strata_of), y = seq_along(strata_of))
generators <- c("R", "fast", "rand")
by_generator <- function(make) stats::setNames(lapply(generators, make), generators)

jobs <- list(
  list(job = "groups: 1e5 items in 1e4 groups, 10 balanced folds",
       ours = by_generator(function(rng)
         bquote(random_partitions(n_clusters = 10, groups = group_of, balanced = TRUE, rng = .(rng)))),
       reference = by_generator(function(rng)
         bquote(random_partitions(1e4, 10, balanced = TRUE, rng = .(rng))[group_of])),
       peers = list(
         `rsample::group_vfold_cv` = quote(rsample::group_vfold_cv(group_df, group = g, v = 10)),
         `caret::groupKFold` = quote(caret::groupKFold(group_of, k = 10)),
         `splitTools::create_folds` = quote(splitTools::create_folds(group_of, k = 10, type = "grouped")),
         `randomizr::cluster_ra` = quote(randomizr::cluster_ra(clusters = group_of, conditions = 1:10)))),
  list(job = "groups: 1e5 items in 1e4 groups, 10 balanced folds, 100 repeats",
       ours = by_generator(function(rng)
         bquote(random_partitions(n_clusters = 10, n_partitions = 100, groups = group_of, balanced = TRUE,
                                  rng = .(rng)))),
       reference = by_generator(function(rng)
         bquote(random_partitions(1e4, 10, 100, balanced = TRUE, rng = .(rng))[group_of, ])),
       peers = list()),
  list(job = "strata: 1e5 rows in 50 strata, 10 folds balanced within every stratum and overall",
       ours = by_generator(function(rng)
         bquote(random_partitions(1e5, 10, balanced = TRUE, strata = strata_of, rng = .(rng)))),
       reference = by_generator(function(rng) bquote(random_partitions(1e5, 10, balanced = TRUE, rng = .(rng)))),
       peers = list(
         `rsample::vfold_cv` = quote(rsample::vfold_cv(strata_df, v = 10, strata = s)),
         `caret::createFolds` = quote(caret::createFolds(strata_df$s, k = 10, list = FALSE)),
         `splitTools::create_folds` = quote(splitTools::create_folds(strata_df$s, k = 10, type = "stratified")),
         `randomizr::block_ra` = quote(randomizr::block_ra(blocks = strata_of, conditions = 1:10)))),
  list(job = "strata: 1e5 rows in 50 strata, 10 folds balanced within every stratum and overall, 100 repeats",
       ours = by_generator(function(rng)
         bquote(random_partitions(1e5, 10, 100, balanced = TRUE, strata = strata_of, rng = .(rng)))),
       reference = by_generator(function(rng)
         bquote(random_partitions(1e5, 10, 100, balanced = TRUE, rng = .(rng)))),
       peers = list())
)

time_call <- function(call) {
  m <- suppressWarnings(bench::mark(eval(call), min_iterations = 3, min_time = 0.3, check = FALSE,
                                    filter_gc = FALSE))
  as.numeric(m$median)
}
tagged <- function(calls, role) if (length(calls)) stats::setNames(calls, paste0(role, ":", names(calls)))
rows <- NULL
for (round in seq_len(rounds)) {
  for (job in jobs) {
    calls <- c(tagged(job$ours, "ours"), tagged(job$reference, "reference"), tagged(job$peers, "peer"))
    order <- if (round %% 2L) names(calls) else rev(names(calls))
    for (name in order) {
      # A peer package that is not installed leaves its row out.
      pkg <- sub("::.*", "", sub("^peer:", "", name))
      if (startsWith(name, "peer:") && !requireNamespace(pkg, quietly = TRUE)) next
      role <- sub(":.*", "", name)
      rows <- rbind(rows, data.frame(job = job$job, role = role, what = sub("^[a-z]+:", "", name),
                                     round = round, median_s = time_call(calls[[name]])))
    }
  }
}
write.csv(rows, file.path(out_dir, "designs_r.csv"), row.names = FALSE)
