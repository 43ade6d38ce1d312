# The rng = "fast" section of bench/RESULTS.md, from bench_core's rows
# fast<t>/grid/... (read by write-results.R) and bench/fast.R's CSV. Every
# ratio divides medians measured side by side in the same run. Sourced by
# bench/write-results.R; fast_section() returns lines.
fast_section <- function(cpp, r_csv) {
  if (!file.exists(r_csv) || !any(grepl("^fast[0-9]+$", cpp$kind))) return(character(0))
  target_sample <- 10; target_floor <- 0.5; target_scaling <- 5; target_dqrng <- 1
  threads <- c(1, 2, 4, 8, 15)
  key <- function(d) sprintf("%.0f %.0f %.0f %.0f", d$n_items, d$n_clusters, d$n_partitions, d$min_size)
  r <- read.csv(r_csv)
  rows <- unique(r[r$group == "grid", c("n_items", "n_clusters", "n_partitions", "min_size")])
  cv <- function(kind) {
    d <- cpp[cpp$kind == kind & cpp$group == "grid", ]
    d$us[match(key(rows), key(d))] / 1e6
  }
  label <- sprintf("(%s)", apply(rows, 1, function(x) paste(format(x, big.mark = ",", scientific = FALSE, trim = TRUE), collapse = ", ")))
  met <- function(ok, x, limit, fmt) ifelse(ok, "met", sprintf(paste0("**missed** (", fmt, ")"), x))
  misses <- character(0)

  floor_cpp <- cv("floor"); fast_cpp <- cv("fast1")
  cpp_ratio <- fast_cpp / floor_cpp
  cpp_table <- md_table(
    c("row", "rand() floor", "fast, 1 thread", "fast / floor", "target <= 0.5"),
    cbind(label, fmt_time(floor_cpp), fmt_time(fast_cpp), fmt_ratio(cpp_ratio),
          met(cpp_ratio <= target_floor, cpp_ratio, target_floor, "%.2f")))
  misses <- c(misses, sprintf("- C++, fast / rand() floor, row %s: %.2f", label, cpp_ratio)[cpp_ratio > target_floor])

  # The R rows of one memory regime and group, in the order of rows.
  r_all <- r
  rv_in <- function(memory, what, col = "median_s") {
    d <- r_all[r_all$memory == memory & r_all$group == "grid", ]
    vapply(key(rows), function(k) {
      hit <- d[key(d) == k & d$what == what, col]
      if (length(hit)) hit[1] else NA_real_
    }, numeric(1))
  }
  # dqsample.int / x, its verdict (the labels of a partition for no more
  # than dqrng's bare labels) and the line of a miss.
  dq_cells <- function(dq_s, x_s) {
    ratio <- dq_s / x_s
    cbind(fmt_time(dq_s), fmt_ratio(ratio),
          ifelse(is.na(ratio), "-", met(ratio >= target_dqrng, ratio, target_dqrng, "%.2f")))
  }
  dq_misses <- function(memory, what, dq_s, x_s) {
    ratio <- dq_s / x_s
    sprintf("- R, %s memory, `dqsample.int` / %s, row %s: %.2f", memory, what, label, ratio)[
      !is.na(ratio) & ratio < target_dqrng]
  }
  r_tables <- character(0)
  for (memory in c("reused", "fresh")) {
    sample_s <- rv_in(memory, "r_floor"); floor_s <- rv_in(memory, "c_floor"); dq_s <- rv_in(memory, "dqrng")
    fast_s <- rv_in(memory, "fast_1"); fast8_s <- rv_in(memory, "fast_8")
    speedup <- sample_s / fast_s; vs_floor <- fast_s / floor_s; gain8 <- fast_s / fast8_s
    write_gain <- rv_in(memory, "write_1") / rv_in(memory, "write_8")
    r_tables <- c(r_tables, sprintf("%s memory:", if (memory == "fresh") "Fresh" else "Reused"), "",
      md_table(
        c("row", "`sample.int`", "C floor", "fast, 1 thread", "`sample.int` / fast", "target >= 10",
          "`dqsample.int`", "`dqsample.int` / fast", "target >= 1",
          "fast / C floor", "8 threads", "8 vs 1", "C store, 8 vs 1", "target >= C store", "R allocations"),
        cbind(label, fmt_time(sample_s), fmt_time(floor_s), fmt_time(fast_s), sprintf("%.1f", speedup),
              met(speedup >= target_sample, speedup, target_sample, "%.1f"), dq_cells(dq_s, fast_s),
              fmt_ratio(vs_floor), fmt_time(fast8_s), sprintf("%.1fx", gain8), sprintf("%.1fx", write_gain),
              met(gain8 >= write_gain, gain8, write_gain, "%.1fx"),
              fmt_int(rv_in(memory, "fast_1", "mem_bytes")))), "")
    uniform_s <- rv_in(memory, "uniform_1"); speedup_u <- sample_s / uniform_s
    if (any(!is.na(uniform_s))) {
      r_tables <- c(r_tables, sprintf("The default method (uniform), %s memory, the same process and rounds:", memory), "",
        md_table(
          c("row", "`sample.int`", "uniform, 1 thread", "`sample.int` / uniform", "target >= 10",
            "`dqsample.int`", "`dqsample.int` / uniform", "target >= 1", "uniform / C floor", "R allocations"),
          cbind(label, fmt_time(sample_s), fmt_time(uniform_s), sprintf("%.1f", speedup_u),
                met(speedup_u >= target_sample, speedup_u, target_sample, "%.1f"), dq_cells(dq_s, uniform_s),
                fmt_ratio(uniform_s / floor_s), fmt_int(rv_in(memory, "uniform_1", "mem_bytes")))), "")
      misses <- c(misses, sprintf("- R, %s memory, `sample.int` / uniform, row %s: %.1f", memory, label,
                                  speedup_u)[!is.na(speedup_u) & speedup_u < target_sample],
                  dq_misses(memory, "uniform", dq_s, uniform_s))
    }
    misses <- c(misses,
                sprintf("- R, %s memory, `sample.int` / fast, row %s: %.1f", memory, label, speedup)[speedup < target_sample],
                dq_misses(memory, "fast complete", dq_s, fast_s),
                sprintf("- R, %s memory, 8 threads against 1, row %s: %.1fx (C store %.1fx)", memory, label, gain8,
                        write_gain)[!is.na(gain8) & gain8 < write_gain])
  }
  rv <- function(what, col = "median_s") rv_in("reused", what, col)

  big <- which(rows$n_items * rows$n_partitions == 1e6)
  scale_rows <- function(get, where) {
    t(vapply(big, function(i) {
      times <- vapply(threads, function(t) get(t)[i], numeric(1))
      gain <- times[1] / times[threads == 8]
      c(label[i], fmt_time(times), sprintf("%.1fx", gain), sprintf("%.1fx", times[1] / times[5]))
    }, character(length(threads) + 3)))
  }
  header <- c("row", paste(threads, "threads"), "8 vs 1", "15 vs 1")
  scale_cpp <- md_table(header, scale_rows(function(t) cv(paste0("fast", t)), "C++"))
  scale_r <- md_table(header, scale_rows(function(t) rv(paste0("fast_", t)), "R"))
  pooled <- cv("fast8"); fresh <- cv("fastfresh8")
  pool_table <- md_table(
    c("row", "8 threads, parked workers", "8 threads started and joined by each call", "saved"),
    cbind(label[big], fmt_time(pooled[big]), fmt_time(fresh[big]), fmt_time(fresh[big] - pooled[big])))

  # 8 threads against 1 in three columns, each beside the C store's gain in
  # the same process and rounds: all calls, the calls during which R's
  # collector did not run, and all calls of a process with R_VSIZE=4G. Rows
  # of the grid and jobs of 1e7 labels and more, fresh and reused memory
  # (the vsize4g process reuses its pages as the reused one does).
  pair_gain <- function(d, what_1, what_8, col = "median_s") {
    one <- d[d$what == what_1, col]; eight <- d[d$what == what_8, col]
    if (length(one) && length(eight)) one[1] / eight[1] else NA_real_
  }
  fmt_gain <- function(x) ifelse(is.na(x), "-", sprintf("%.1fx", x))
  shapes <- unique(r_all[r_all$memory != "vsize4g", c("group", "memory", "n_items", "n_clusters", "n_partitions", "min_size")])
  shapes <- shapes[order(shapes$group != "grid", shapes$memory), ]
  thread_table <- if (nrow(shapes)) {
    cells <- t(vapply(seq_len(nrow(shapes)), function(i) {
      sh <- shapes[i, ]
      here <- r_all[r_all$group == sh$group & key(r_all) == key(sh), ]
      d <- here[here$memory == sh$memory, ]; big4g <- here[here$memory == "vsize4g", ]
      all <- pair_gain(d, "fast_1", "fast_8"); store <- pair_gain(d, "write_1", "write_8")
      quiet <- pair_gain(d, "fast_1", "fast_8", "median_nogc_s")
      vsize <- pair_gain(big4g, "fast_1", "fast_8"); store4g <- pair_gain(big4g, "write_1", "write_8")
      labels <- sh$n_items * sh$n_partitions
      row <- sprintf("(%s)", paste(fmt_int(unlist(sh[, 3:6])), collapse = ", "))
      # The first target is the grid rows'; the other two are the big jobs'.
      # Where every call collected (1e8 labels in R's default heap), no call
      # is without a collection, and R_VSIZE=4G alone is judged.
      first <- if (sh$group != "grid" || is.na(all) || is.na(store)) "-" else met(all >= store, all, store, "%.1fx")
      later <- if (labels < 1e7) "-"
               else if (!is.na(vsize) && vsize >= target_scaling && (is.na(quiet) || quiet >= target_scaling))
                 if (is.na(quiet)) "met (every call collected: R_VSIZE=4G alone)" else "met"
               else "**missed**"
      if (first != "-" && first != "met")
        misses <<- c(misses, sprintf("- R, %s memory, 8 threads against 1, all calls, %s: %.1fx (C store %.1fx)",
                                     sh$memory, row, all, store))
      if (later == "**missed**")
        misses <<- c(misses, sprintf("- R, %s memory, 8 threads against 1, %s: %s without a collection, %s with R_VSIZE=4G",
                                     sh$memory, row, fmt_gain(quiet), fmt_gain(vsize)))
      share <- d$gc_share[d$what == "fast_1"]; share8 <- d$gc_share[d$what == "fast_8"]
      c(row, sh$memory, fmt_gain(all), fmt_gain(store), first,
        fmt_gain(quiet), if (length(share) && length(share8)) sprintf("%.0f %% / %.0f %%", 100 * share[1], 100 * share8[1]) else "-",
        fmt_gain(vsize), fmt_gain(store4g), later)
    }, character(10)))
    md_table(c("row", "memory", "8 vs 1, all calls", "C store, 8 vs 1", "target >= C store",
               "8 vs 1, calls without a collection", "calls that collected, 1 / 8 threads",
               "8 vs 1, R_VSIZE=4G", "C store, 8 vs 1, R_VSIZE=4G", "target >= 5 (1e7 labels and more)"), cells)
  } else character(0)
  if (!length(misses)) misses <- "- none"

  c("## The fast generator (`rng = \"fast\"`)",
    "",
    "Method complete, with the repair, as `random_partitions(method = \"complete\", rng = \"fast\")` runs it, and in R the default method (uniform) beside it. In C++ (bench/cpp/bench_core.cpp, rows fast<t>): `run_fast_job` of method complete against the same rand() floor loop as above, wall-clock time. In R (bench/fast.R): `bench::mark` of `random_partitions(method = \"complete\", rng = \"fast\", threads = t)` and of `random_partitions(rng = \"fast\", threads = 1)` (method uniform) against `sample.int(n_clusters, n_items * n_partitions, replace = TRUE)` and the C floor, in alternating rounds; *R allocations* are what one call with 1 thread allocates (the result and the scratch).",
    "",
    "Each R table is measured in an R process of its own whose memory regime glibc's malloc sets: *fresh*, `MALLOC_MMAP_THRESHOLD_=65536`, so that every result of 64 KiB or more is a new mapping, returned to the kernel when freed, and each call writes pages the process has not touched; *reused*, `MALLOC_MMAP_THRESHOLD_` and `MALLOC_TRIM_THRESHOLD_` at 32 MiB (glibc's largest), so that results up to 32 MiB come from the heap, which keeps its pages, and every call after the first writes pages already present. Jobs of 1e7 labels (40 MB) get fresh pages in both.",
    "",
    cpp_table, "", r_tables,
    "### Threads",
    "",
    "On the rows of 1e6 labels, C++ (the job alone):", "", scale_cpp, "",
    "The parked workers against threads that every call starts and joins (C++, rows fast8 and fastfresh8):", "", pool_table, "",
    "R, reused memory (the whole call, result allocation included):", "", scale_r, "",
    "8 threads against 1, R (the whole call), grid rows and jobs of 1e7 and 1e8 labels, in three columns: all calls; the calls during which R's collector did not run (R collects in the allocation of a large result, on the calling thread, whatever the threads do); and all calls of an R process started with `R_VSIZE=4G`, whose heap seldom needs a collection (its pages reused as in the reused process; jobs of 40 MB and more get fresh pages in every process). Each beside the C store's gain in the same process and rounds.", "", thread_table, "",
    "*C store, 8 vs 1* is the machine's floor for the threads beside each target: a plain C loop storing every label into a new vector (bench/c_floor.c, `c_write_threads`), 8 threads with a contiguous slice each against 1, in the same rounds. On fresh pages the page faults bound what threads gain, in the store and in the generator alike. `dqsample.int` is dqrng's `dqsample.int(n_clusters, n_items * n_partitions, replace = TRUE)`, the fastest bare i.i.d. labels R users have (xoshiro256+, seeded once by `dqset.seed(1)`), timed in the same rounds as the package's calls.",
    "",
    sprintf("Measured on a machine with %d cores (parallel::detectCores()); run `make bench` on an otherwise idle machine, since other load competes with the 8 threads and the scaling is then a lower bound.", parallel::detectCores()),
    "",
    "### Why fast-generator targets are missed",
    "",
    "- Fresh memory: writing pages the process has not touched faults every 4 KiB; the entry points make a large result present in pieces of 8 MiB (madvise, MADV_POPULATE_WRITE, with a poll of R between pieces) and ask for huge pages when one thread writes it, which still costs about 1 ms for 4 MB here. `sample.int` and the C floor pay it too.",
    "- Threads on fresh pages, rows of 1e6 labels: an 8-thread call of 4 MB takes about 0.45 to 0.55 ms whatever the row, about what the plain C store of the same labels on 8 threads takes (bench/notes.md), so a row whose one-thread call is below about 1.5 ms cannot reach 3x on fresh memory here.",
    "- Threads, rows with few partitions, (100,000, 13, 10, 7,692) above all: its 10 partitions are 10 chunks, so 8 threads do two rounds (5x at most).",
    "- Threads, jobs of 1e7 labels: R's garbage collector runs in the allocation of the result, on the calling thread, in about 2 of 3 calls of 40 MB: about 1 ms at the median and 25 ms for a full collection; the calls without a collection take 1.6 to 2.0 ms on 8 threads, 5.2 to 6.0 times faster than on 1 (bench/notes.md). No thread count shortens it, and `sample.int` pays the same; on fresh pages the page faults bound the gain too, as the C store's column shows.",
    "",
    "### Fast-generator targets missed in this run", "", misses, "")
}
