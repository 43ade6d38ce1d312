# The uniform section of bench/RESULTS.md, from bench_uniform's CSV and
# bench/uniform.R's CSV: each ratio divides the uniform method's median by
# the complete method's median with the same generator, measured side by
# side. Sourced by bench/write-results.R; uniform_section() returns lines.
uniform_section <- function(cpp_csv, r_csv) {
  if (!file.exists(cpp_csv) || !file.exists(r_csv)) return(character(0))
  lines <- readLines(cpp_csv)
  d <- read.csv(text = lines[grep("^name,", lines)[1]:length(lines)])
  d <- d[grepl("_median$", d$name), ]
  parts <- do.call(rbind, strsplit(sub("_median$", "", d$name), "/"))
  key <- apply(parts[, 2:6, drop = FALSE], 1, paste, collapse = "/")
  cpp <- data.frame(kind = parts[, 1], key = key, us = d$real_time, sampler = d$sampler,
                    plan = d$plan_bytes)
  u <- cpp[cpp$kind == "uniform", ]
  cmp <- cpp[cpp$kind == "complete", ]
  u$complete <- cmp$us[match(u$key, cmp$key)]
  r <- read.csv(r_csv)
  r$key <- paste(r$group, r$n_items, r$n_clusters, r$n_partitions, r$min_size, sep = "/")
  med <- function(key, what) r$median_s[r$key == key & r$what == what][1]
  sampler_names <- c("fixed", "table", "multinomial", "PDC")
  limit <- function(key) {
    if (grepl("^grid/", key)) return(1.5)
    if (grepl("^hard/30000/", key)) return(NA)
    3
  }
  verdict <- function(x, lim) {
    if (is.na(lim)) return("finishes (no target)")
    if (x <= lim) sprintf("met (<= %.1f)", lim) else sprintf("**missed** (> %.1f)", lim)
  }
  rows <- vapply(seq_len(nrow(u)), function(i) {
    k <- u$key[i]
    lim <- limit(k)
    ratios <- c(u$us[i] / u$complete[i], med(k, "uniform_R") / med(k, "complete_R"),
                med(k, "uniform_rand") / med(k, "complete_rand"))
    sprintf("| (%s) | %s | %s | %.2f ms | %.2f ms | %.2f | %.2f | %.2f | %s |",
            gsub("/", ", ", sub("^[a-z]+/", "", k)), sampler_names[u$sampler[i] + 1],
            format(u$plan[i], big.mark = ",", scientific = FALSE), u$complete[i] / 1e3,
            u$us[i] / 1e3, ratios[1], ratios[2], ratios[3], verdict(max(ratios), lim))
  }, character(1))
  c("## Method uniform against method complete",
    "",
    "bench/cpp/bench_uniform.cpp (C++, `rand()`: the complete method as `random_cluster_C` runs it, the uniform method through its unbiased `rand()` source) and bench/uniform.R (`.Call` of the four entry points). Each ratio is uniform / complete with the same generator. Targets: grid rows 1.5, hard rows 3; the hardest row (30000, 10000, 10, 1) has none. *Plan* is the plan memory of the call in bytes (at most 64 MiB); the per-thread scratch is 4 * n_clusters bytes.",
    "",
    "| row | sampler | plan | complete (C++) | uniform (C++) | ratio C++ | ratio R's generator | ratio `rand()` | target |",
    "| --- | --- | --- | --- | --- | --- | --- | --- | --- |",
    rows, "",
    "What limits the rows that miss or have no target: with R's generator, `R_unif_index(m)` takes two `unif_rand()` calls per draw once m exceeds 2^15 (and rejects up to half of them), and the shuffle's moduli run up to n_items while the complete method's stay near n_clusters; so rows with n_items far above 32,768 pay about twice per draw. The hardest row has about 3 items per cluster: the multinomial try is kept with probability about exp(-n_clusters e^-3) and a full table would need 1.6 GB, so PDC runs, with n_clusters - j truncated Poisson draws per try, kept with probability about sqrt(j / n_clusters), j being the clusters that the plan's tables (built once per call, charged to its 10 partitions) cover; with `rand()` each of those draws takes two `rand()` calls.",
    "")
}
