# The uniform section of bench/RESULTS.md, from bench_uniform's CSV (rand()
# and the fast streams, C++) and bench/uniform.R's CSV (R's generator): each
# ratio divides the uniform method's median by the complete method's median
# with the same generator, measured side by side. Sourced by
# bench/write-results.R; uniform_section() returns lines.
uniform_section <- function(cpp_csv, r_csv) {
  if (!file.exists(cpp_csv) || !file.exists(r_csv)) return(character(0))
  lines <- readLines(cpp_csv)
  d <- read.csv(text = lines[grep("^name,", lines)[1]:length(lines)])
  d <- d[grepl("_median$", d$name), ]
  name <- sub("_median$", "", d$name)
  cpp <- data.frame(kind = sub("/.*", "", name), key = sub("^[^/]+/", "", name),
                    us = d$real_time, sampler = d$sampler, plan = d$plan_bytes,
                    scratch = if (is.null(d$scratch_bytes)) 0 else d$scratch_bytes)
  r <- read.csv(r_csv)
  at <- function(kind, key) cpp$us[cpp$kind == kind & cpp$key == key][1]
  med <- function(key, what) r$median_s[r$key == key & r$what == what][1]
  ratio <- function(key, gen) {
    if (gen == "R") return(med(key, "uniform_R") / med(key, "complete_R"))
    at(paste0("uniform_", gen), key) / at(paste0("complete_", gen), key)
  }
  sampler_names <- c("fixed", "table", "multinomial", "PDC", "two-level", "given", "iid",
                     "halving", "blocks")
  fast <- cpp[cpp$kind == "uniform_fast", ]
  limit <- function(key) {
    if (grepl("^hard/30000/", key)) return(NA)
    if (grepl("^hard/", key)) return(3)
    1.5
  }
  verdict <- function(x, lim) {
    if (is.na(lim)) return("no target")
    if (all(x <= lim, na.rm = TRUE)) sprintf("met (<= %.1f)", lim)
    else sprintf("**missed** (> %.1f)", lim)
  }
  label <- function(key) {
    parts <- strsplit(key, "/")[[1]]
    extra <- sub("^[0-9]+", "", parts[5])
    sprintf("%s (%s)%s", parts[1], paste(c(parts[2:4], sub("_.*", "", parts[5])), collapse = ", "),
            if (nzchar(extra)) paste0(" ", trimws(gsub("_", " ", extra))) else "")
  }
  group_rank <- function(key) match(sub("/.*", "", key), c("grid", "hard", "box", "sizes"))
  main <- fast[!grepl("^(scaling|memory)/", fast$key), ]
  main <- main[order(group_rank(main$key), main$key), ]
  rows <- vapply(seq_len(nrow(main)), function(i) {
    k <- main$key[i]
    x <- c(ratio(k, "R"), ratio(k, "fast"), ratio(k, "rand"))
    fill <- at("counted_fill_fast", k) / at("complete_fast", k)
    sprintf("| %s | %s | %s | %.2f | %.2f | %.2f | %s | %s |", label(k), sampler_names[main$sampler[i] + 1],
            format(main$plan[i], big.mark = ",", scientific = FALSE), x[1], x[2], x[3],
            if (is.na(fill)) "-" else sprintf("%.2f", fill), verdict(x, limit(k)))
  }, character(1))
  sc <- fast[grepl("^scaling/", fast$key), ]
  nk <- do.call(rbind, lapply(strsplit(sc$key, "/"), function(p) as.numeric(p[2:3])))
  sc <- sc[order(nk[, 1], nk[, 2]), ]
  labels_of <- function(key) {
    p <- as.numeric(strsplit(key, "/")[[1]][2:4])
    p[1] * p[3]
  }
  per_label <- sc$us * 1e3 / vapply(sc$key, labels_of, numeric(1))
  best <- min(per_label)
  count <- function(x) format(as.numeric(x), big.mark = ",", scientific = FALSE)
  scaling <- vapply(seq_len(nrow(sc)), function(i) {
    k <- sc$key[i]
    p <- strsplit(k, "/")[[1]]
    fill <- at("counted_fill_fast", k) * 1e3 / labels_of(k)
    sprintf("| %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |",
            count(p[2]), count(p[3]), sampler_names[sc$sampler[i] + 1],
            per_label[i], per_label[i] / best, fill, fill / best,
            at("complete_fast", k) * 1e3 / labels_of(k), ratio(k, "fast"))
  }, character(1))
  r_scaling <- vapply(seq_len(nrow(sc)), function(i) {
    k <- sc$key[i]
    p <- strsplit(k, "/")[[1]]
    u <- med(k, "uniform_R") * 1e9 / labels_of(k)
    f <- med(k, "floor_R") * 1e9 / labels_of(k)
    sprintf("| %s | %s | %.1f | %.1f | %.2f | %s |",
            count(p[2]), count(p[3]), u, f, u / f,
            if (is.na(u)) "not run" else if (u / f <= 1.5) "met (<= 1.5)" else "**missed** (> 1.5)")
  }, character(1))
  mem <- fast[grepl("^memory/", fast$key), ]
  memory <- vapply(seq_len(nrow(mem)), function(i) {
    p <- as.numeric(strsplit(sub("_.*", "", mem$key[i]), "/")[[1]][2:5])
    sprintf("| (%s) | %s | %.1f MiB | %.1f MiB | %.1f MiB |",
            paste(format(p, scientific = FALSE, trim = TRUE), collapse = ", "),
            sampler_names[mem$sampler[i] + 1], mem$plan[i] / 2^20, mem$scratch[i] / 2^20,
            4 * p[1] * p[3] / 2^20)
  }, character(1))
  c("## Method uniform against method complete",
    "",
    "Each ratio is uniform / complete with the same generator, medians measured side by side in one run: R's generator by bench/uniform.R (`.Call` of `uniform_partitions_R` and `random_partitions_R`), `rand()` and the fast streams (one thread, the plan built in every call) by bench/cpp/bench_uniform.cpp. Rows with max_size or fixed sizes (bench/uniform_shapes.csv) run the complete method on the block alone. *Sampler* and *plan* (bytes, at most 64 MiB) are those of the fast streams' call. Target 1.5 but for the hard rows (3; the hardest has none). On the box rows *counted fill / complete* is one try of the iid sampler (every label drawn from its partition's stream and counted, bench_uniform's counted_fill_fast) against method complete, fast streams, same run: the iid sampler makes 1 / keep such fills a partition.",
    "",
    "| row | sampler | plan | ratio R's generator | ratio fast | ratio `rand()` | counted fill / complete, fast | target |",
    "| --- | --- | --- | --- | --- | --- | --- | --- |",
    rows, "",
    "### Cost per label over n and k (fast streams, min_size 1, 1e7 labels a call)",
    "",
    sprintf("Per label in ns; *to best* divides by the best of the table (%.2f ns). Target: within 1.5 of the best. The *counted fill* is every label drawn from its partition's stream and counted, nothing else (bench_uniform's counted_fill_fast, same run): the least that a sampler does which must see the empty clusters.", best),
    "",
    "| n_items | n_clusters | sampler | uniform ns/label | to best | counted fill ns/label | fill to best | complete ns/label | uniform / complete |",
    "| --- | --- | --- | --- | --- | --- | --- | --- | --- |",
    scaling, "",
    "With R's generator (bench/uniform.R, `.Call` of `uniform_partitions_R`, medians of alternating rounds), against the R floor at the same n and k: `sample.int(n_clusters, 1e7, replace = TRUE)`, whose own cost per label follows the generator's draws (one `unif_rand()` a label up to 2^15 clusters, two above, with rejection). Target: within 1.5 of the floor.",
    "",
    "| n_items | n_clusters | uniform ns/label | floor ns/label | uniform / floor | target |",
    "| --- | --- | --- | --- | --- | --- |",
    r_scaling, "",
    "### Peak memory of the uniform method",
    "",
    "Beyond the result: the plan (shared read-only by the threads) and per-thread scratch (none for the shuffle, whose size vector lives in the tail of the partition being drawn; the transport step's and the block sampler's, never more than a partition).",
    "",
    "| call | sampler | plan | per-thread scratch | result |",
    "| --- | --- | --- | --- | --- |",
    memory, "")
}
