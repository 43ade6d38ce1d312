# The designs section of bench/RESULTS.md, from bench/designs.R's CSV: per
# job, each generator's call against its reference (target: at most 1.5
# times it) and each peer against the call with R's generator (target: the
# call at least 10 times as fast). Sourced by bench/write-results.R;
# designs_section() returns lines.
designs_section <- function(r_csv) {
  if (!file.exists(r_csv)) return(character(0))
  limit_reference <- 1.5
  limit_peer <- 10
  r <- read.csv(r_csv)
  med <- function(d, role, what) median(d$median_s[d$role == role & d$what == what])
  out <- c("## Designs",
           "",
           paste("`bench::mark` (bench/designs.R), rounds in alternating order, medians over the rounds. *Reference*:",
                 "the same job by the package's plain call plus what R adds (for groups: a partition of the",
                 "groups, then `p[group_of]` gives every item its group's label)."),
           "")
  for (job in unique(r$job)) {
    d <- r[r$job == job, ]
    gens <- unique(d$what[d$role == "ours"])
    rows <- t(vapply(gens, function(g) {
      ratio <- med(d, "ours", g) / med(d, "reference", g)
      c(g, fmt_time(med(d, "ours", g)), fmt_time(med(d, "reference", g)), fmt_ratio(ratio),
        verdict(ratio, limit_reference))
    }, character(5)))
    out <- c(out, sprintf("### %s", job), "",
             md_table(c("rng", "call", "reference", "ratio", sprintf("target <= %.1f", limit_reference)), rows), "")
    peers <- unique(d$what[d$role == "peer"])
    if (length(peers)) {
      ours <- med(d, "ours", "R")
      rows <- t(vapply(peers, function(p) {
        speedup <- med(d, "peer", p) / ours
        c(sprintf("`%s`", p), fmt_time(med(d, "peer", p)), sprintf("%.1f", speedup),
          if (speedup >= limit_peer) "met" else sprintf("**missed** (%.1fx)", speedup))
      }, character(4)))
      out <- c(out, sprintf("Peers against the call with rng = \"R\" (%s):", fmt_time(ours)), "",
               md_table(c("peer", "median", "peer / call", sprintf("target >= %d", limit_peer)), rows), "")
    }
  }
  out
}
