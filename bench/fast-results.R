# The rng = "fast" section of bench/RESULTS.md, from bench_core's rows
# fast<t>/grid/... (read by write-results.R) and bench/fast.R's CSV. Every
# ratio divides medians measured side by side in the same run. Sourced by
# bench/write-results.R; fast_section() returns lines.
fast_section <- function(cpp, r_csv) {
  if (!file.exists(r_csv) || !any(grepl("^fast[0-9]+$", cpp$kind))) return(character(0))
  target_sample <- 10; target_floor <- 0.5; target_scaling <- 5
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
  r_tables <- character(0)
  for (memory in c("reused", "fresh")) {
    sample_s <- rv_in(memory, "r_floor"); floor_s <- rv_in(memory, "c_floor")
    fast_s <- rv_in(memory, "fast_1"); fast8_s <- rv_in(memory, "fast_8")
    speedup <- sample_s / fast_s; vs_floor <- fast_s / floor_s; gain8 <- fast_s / fast8_s
    write_gain <- rv_in(memory, "write_1") / rv_in(memory, "write_8")
    r_tables <- c(r_tables, sprintf("%s memory:", if (memory == "fresh") "Fresh" else "Reused"), "",
      md_table(
        c("row", "`sample.int`", "C floor", "fast, 1 thread", "`sample.int` / fast", "target >= 10",
          "fast / C floor", "8 threads", "8 vs 1", "target >= 3", "C store, 8 vs 1", "R allocations"),
        cbind(label, fmt_time(sample_s), fmt_time(floor_s), fmt_time(fast_s), sprintf("%.1f", speedup),
              met(speedup >= target_sample, speedup, target_sample, "%.1f"), fmt_ratio(vs_floor),
              fmt_time(fast8_s), sprintf("%.1fx", gain8), met(gain8 >= 3, gain8, 3, "%.1fx"),
              sprintf("%.1fx", write_gain), fmt_int(rv_in(memory, "fast_1", "mem_bytes")))), "")
    uniform_s <- rv_in(memory, "uniform_1"); speedup_u <- sample_s / uniform_s
    if (any(!is.na(uniform_s))) {
      r_tables <- c(r_tables, sprintf("The default method (uniform), %s memory, the same process and rounds:", memory), "",
        md_table(
          c("row", "`sample.int`", "uniform, 1 thread", "`sample.int` / uniform", "target >= 10", "uniform / C floor",
            "R allocations"),
          cbind(label, fmt_time(sample_s), fmt_time(uniform_s), sprintf("%.1f", speedup_u),
                met(speedup_u >= target_sample, speedup_u, target_sample, "%.1f"), fmt_ratio(uniform_s / floor_s),
                fmt_int(rv_in(memory, "uniform_1", "mem_bytes")))), "")
      misses <- c(misses, sprintf("- R, %s memory, `sample.int` / uniform, row %s: %.1f", memory, label,
                                  speedup_u)[!is.na(speedup_u) & speedup_u < target_sample])
    }
    misses <- c(misses,
                sprintf("- R, %s memory, `sample.int` / fast, row %s: %.1f", memory, label, speedup)[speedup < target_sample],
                sprintf("- R, %s memory, 8 threads against 1, row %s: %.1fx", memory, label, gain8)[gain8 < 3])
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

  jobs <- unique(r_all[r_all$group == "big", c("memory", "n_items", "n_clusters", "n_partitions", "min_size")])
  big_table <- if (nrow(jobs)) {
    cells <- t(vapply(seq_len(nrow(jobs)), function(i) {
      d <- r_all[r_all$group == "big" & r_all$memory == jobs$memory[i] & key(r_all) == key(jobs[i, ]), ]
      one <- d$median_s[d$what == "fast_1"]; eight <- d$median_s[d$what == "fast_8"]
      gain <- one / eight
      write_gain <- d$median_s[d$what == "write_1"] / d$median_s[d$what == "write_8"]
      write_gain <- if (length(write_gain)) sprintf("%.1fx", write_gain) else "-"
      if (gain < target_scaling)
        misses <<- c(misses, sprintf("- R, %s memory, 8 threads against 1, job (%s): %.1fx",
                                     jobs$memory[i], paste(fmt_int(unlist(jobs[i, -1])), collapse = ", "), gain))
      c(sprintf("(%s)", paste(fmt_int(unlist(jobs[i, -1])), collapse = ", ")), jobs$memory[i],
        fmt_time(one), fmt_time(eight), sprintf("%.1fx", gain),
        if (gain >= target_scaling) "met" else "**missed**", write_gain)
    }, character(7)))
    md_table(c("job (1e7 labels)", "memory", "1 thread", "8 threads", "8 vs 1", "target >= 5",
               "C store, 8 vs 1"), cells)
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
    "Jobs of 1e7 labels, R (the whole call):", "", big_table, "",
    "*C store, 8 vs 1* is the machine's floor for the threads beside each target: a plain C loop storing every label into a new vector (bench/c_floor.c, `c_write_threads`), 8 threads with a contiguous slice each against 1, in the same rounds. On fresh pages the page faults bound what threads gain, in the store and in the generator alike.",
    "",
    sprintf("Measured on a machine with %d cores (parallel::detectCores()); run `make bench` on an otherwise idle machine, since other load competes with the 8 threads and the scaling is then a lower bound.", parallel::detectCores()),
    "",
    "### Why fast-generator targets are missed",
    "",
    "- Fresh memory: writing pages the process has not touched faults every 4 KiB; the entry points make a large result present in one call (madvise, MADV_POPULATE_WRITE) and ask for huge pages when one thread writes it, which still costs about 1 ms for 4 MB here. `sample.int` and the C floor pay it too.",
    "- Threads on fresh pages, rows of 1e6 labels: an 8-thread call of 4 MB takes about 0.45 to 0.55 ms whatever the row, about what the plain C store of the same labels on 8 threads takes (bench/notes.md), so a row whose one-thread call is below about 1.5 ms cannot reach 3x on fresh memory here.",
    "- Threads, rows with few partitions, (100,000, 13, 10, 7,692) above all: its 10 partitions are 10 chunks, so 8 threads do two rounds (5x at most).",
    "- Threads, jobs of 1e7 labels: R's garbage collector runs in the allocation of the result, on the calling thread, in about 2 of 3 calls of 40 MB: about 1 ms at the median and 25 ms for a full collection; the calls without a collection take 1.6 to 2.0 ms on 8 threads, 5.2 to 6.0 times faster than on 1 (bench/notes.md). No thread count shortens it, and `sample.int` pays the same; on fresh pages the page faults bound the gain too, as the C store's column shows.",
    "",
    "### Fast-generator targets missed in this run", "", misses, "")
}
