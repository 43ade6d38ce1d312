# The steady-cost section of bench/RESULTS.md, from bench/steady.R's CSV:
# per result size, the cost per label of the first call in each fresh
# process (median, lowest and highest), its page faults and collection
# time, beside the plain C store's. The target: every call within 1.5
# times the best size's median. Sourced by bench/write-results.R;
# steady_section() returns lines.
steady_section <- function(r_csv) {
  if (!file.exists(r_csv)) return(character(0))
  target <- 1.5
  r <- read.csv(r_csv)
  sizes <- sort(unique(r$n_partitions))
  fast <- r[r$what == "fast", ]
  best <- min(tapply(fast$ns_per_label, fast$n_partitions, median))
  spread <- function(x) sprintf("%.2f (%.2f - %.2f)", median(x), min(x), max(x))
  rows <- t(vapply(sizes, function(p) {
    f <- r[r$what == "fast" & r$n_partitions == p, ]
    s <- r[r$what == "store" & r$n_partitions == p, ]
    worst <- max(f$ns_per_label) / best
    c(fmt_int(p), sprintf("%.0f MB", 20 * p * 4 / 1e6), spread(f$ns_per_label),
      sprintf("%.0f", median(f$minor_faults)), sprintf("%.1f", 1e3 * median(f$gc_s)),
      spread(s$ns_per_label), sprintf("%.0f", median(s$minor_faults)), fmt_ratio(worst),
      verdict(worst, target))
  }, character(9)))
  c("## Steady cost per label across result sizes",
    "",
    sprintf(paste("bench/steady.R: the first call of `random_partitions(20, 5, r, 2, rng = \"fast\")` in each of %d",
                  "fresh R processes per size (two pinned cores), beside a plain C store of as many labels into a new R",
                  "vector, each in a process of its own; ns a label as median (lowest - highest), the minor page faults",
                  "and R's collection time of the call (medians). *Worst / best* divides the slowest call by the lowest",
                  "median of any size."), length(unique(r$round))),
    "",
    md_table(c("partitions", "result", "ns a label", "faults", "collection ms", "C store ns a label",
               "C store faults", "worst / best", "target <= 1.5"), rows),
    "")
}
