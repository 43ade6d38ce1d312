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
  rows <- unique(r[, c("n_items", "n_clusters", "n_partitions", "min_size")])
  rv <- function(what, col = "median_s") {
    vapply(key(rows), function(k) {
      hit <- r[key(r) == k & r$what == what, col]
      if (length(hit)) hit[1] else NA_real_
    }, numeric(1))
  }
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

  sample_s <- rv("r_floor"); floor_s <- rv("c_floor"); fast_s <- rv("fast_1")
  speedup <- sample_s / fast_s; vs_floor <- fast_s / floor_s
  r_table <- md_table(
    c("row", "`sample.int`", "C floor", "`rng = \"fast\"`, 1 thread", "`sample.int` / fast",
      "target >= 10", "fast / C floor", "target <= 0.5", "R allocations"),
    cbind(label, fmt_time(sample_s), fmt_time(floor_s), fmt_time(fast_s), sprintf("%.1f", speedup),
          met(speedup >= target_sample, speedup, target_sample, "%.1f"), fmt_ratio(vs_floor),
          met(vs_floor <= target_floor, vs_floor, target_floor, "%.2f"), fmt_int(rv("fast_1", "mem_bytes"))))
  misses <- c(misses, sprintf("- R, `sample.int` / fast, row %s: %.1f", label, speedup)[speedup < target_sample],
              sprintf("- R, fast / C floor, row %s: %.2f", label, vs_floor)[vs_floor > target_floor])

  big <- which(rows$n_items * rows$n_partitions == 1e6)
  scale_rows <- function(get, where) {
    t(vapply(big, function(i) {
      times <- vapply(threads, function(t) get(t)[i], numeric(1))
      gain <- times[1] / times[threads == 8]
      if (gain < target_scaling)
        misses <<- c(misses, sprintf("- %s, 8 threads against 1, row %s: %.1fx", where, label[i], gain))
      c(label[i], fmt_time(times), sprintf("%.1fx", gain), sprintf("%.1fx", times[1] / times[5]),
        if (gain >= target_scaling) "met" else "**missed**")
    }, character(length(threads) + 4)))
  }
  header <- c("row", paste(threads, "threads"), "8 vs 1", "15 vs 1", "target 8 vs 1 >= 5")
  scale_cpp <- md_table(header, scale_rows(function(t) cv(paste0("fast", t)), "C++"))
  scale_r <- md_table(header, scale_rows(function(t) rv(paste0("fast_", t)), "R"))
  if (!length(misses)) misses <- "- none"

  c("## The fast generator (`rng = \"fast\"`)",
    "",
    "Method complete, with the repair, as `random_partitions(rng = \"fast\")` runs it. In C++ (bench/cpp/bench_core.cpp, rows fast<t>): `run_fast_job` against the same rand() floor loop as above, wall-clock time. In R (bench/fast.R): `bench::mark` of `random_partitions(rng = \"fast\", threads = t)` against `sample.int(n_clusters, n_items * n_partitions, replace = TRUE)` and the C floor, in alternating rounds; *R allocations* are what one call with 1 thread allocates (the result and the scratch).",
    "",
    cpp_table, "", r_table, "",
    "### Threads, on the rows of 1e6 labels",
    "",
    "C++ (the job alone):", "", scale_cpp, "",
    "R (the whole call, result allocation included):", "", scale_r, "",
    "The machine is shared with other jobs while this runs, so the thread counts compete with them for the 15 cores; read the scaling as a lower bound.",
    "",
    "### Why fast-generator targets are missed",
    "",
    "- Short partitions, (20, 5, 50,000, 2): the fixed cost of each partition. Its stream starts from a Philox4x64-10 block (two partitions' blocks computed together, about 10 ns each here), the prefix of 16 labels and the 4 completion stages are filled in two calls, and the labels are counted as they are drawn for the repair's check: about 80 ns per partition of 20 labels, against about 140 ns for 20 `rand()` calls and stores.",
    "- Rows with many repair moves, (100, 10, 10,000, 10) above all (about 12 moves per partition of 100 items): the fill counts the labels, and a partition with 3 moves or more runs the mask repair of the `rand()` path on those counts (moves planned from the counts, drawn in one loop, then made through per-donor bit masks); one with fewer picks each moved item by rejection (positions drawn until one holds the donor's label). The moves and their plan still take about 2.5 ms of the 4.9 ms.",
    "- In R, the call also allocates the 4 MB result, and writing fresh memory faults every 4 KiB: on this machine that costs from 2 to 3.5 ms for 4 MB depending on the moment, as long as the whole job on one thread. When the memory is fresh and one thread writes it, the entry points make it present in one call (madvise, MADV_POPULATE_WRITE) and ask for huge pages, which brings it to 1 to 2 ms; that is the floor of any call that returns 1e6 new labels, and `sample.int` and the C floor pay it too. It is also why R figures move more from run to run than the C++ ones.",
    "- Threads: the workers are kept parked between calls (src/core/worker_pool.h), so a call no longer starts threads; it wakes them, and each takes chunks of 4096 labels from a shared counter. What is left on 8 threads: waking parked workers on a virtual machine, the chunks at the end of a job, and rows with few partitions, (100,000, 13, 10, 7,692) above all: its 10 partitions are 10 chunks, so 8 threads do two rounds and cannot pass 5x. In R the call also allocates and first touches the 4 MB result, about 1 ms that the threads do not share.",
    "",
    "### Fast-generator targets missed in this run", "", misses, "")
}
