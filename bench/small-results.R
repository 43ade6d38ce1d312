# The small-calls section of bench/RESULTS.md, from bench/small.R's CSV:
# each call's median over the rounds against the floor's, and the middle
# half (quartiles) of the rounds' own ratios. Sourced by bench/write-results.R; small_section()
# returns lines.
small_section <- function(r_csv) {
  if (!file.exists(r_csv)) return(character(0))
  target <- 2
  r <- read.csv(r_csv)
  floor_s <- r$median_s[r$what == "floor"][order(r$round[r$what == "floor"])]
  calls <- c(random_partitions = "`random_partitions(10, 3)`",
             random_partitions_sizes = "`random_partitions(sizes = c(5, 5))`",
             repair_min_size = "`repair_min_size(labels, 3, 1)`",
             cluster_sizes = "`cluster_sizes(labels, 3)`")
  calls <- calls[names(calls) %in% r$what]  # a CSV of an older small.R lacks the sizes call
  rows <- t(vapply(names(calls), function(what) {
    s <- r$median_s[r$what == what][order(r$round[r$what == what])]
    ratio <- median(s) / median(floor_s)
    per_round <- quantile(s / floor_s, c(0.25, 0.75), names = FALSE)
    c(calls[[what]], fmt_time(median(s)), fmt_ratio(ratio),
      sprintf("%s - %s", fmt_ratio(per_round[1]), fmt_ratio(per_round[2])), verdict(ratio, target))
  }, character(5)))
  c("## Small calls",
    "",
    sprintf(paste("`bench::mark` (bench/small.R), %d rounds of the calls in alternating order; `labels` is",
                  "`sample.int(3, 10, TRUE)`. The floor, `sample.int(3, 10, TRUE)`, took %s (median of the rounds)."),
            length(floor_s), fmt_time(median(floor_s))),
    "",
    md_table(c("call", "median", "ratio to the floor", "ratio per round (quartiles)", "target <= 2"), rows),
    "")
}
