# Writes bench/RESULTS.md from the C++ benchmark's CSV and bench/bench.R's
# CSV: medians, each ratio against the floor measured in the same run, the
# scaling in k, the memory of a call, and every target that was missed.
#
# Usage: Rscript bench/write-results.R CPP_CSV R_CSV OUT_MD
args <- commandArgs(TRUE)
target_ratio <- 1.25
target_scaling <- 15

read_cpp <- function(path) {
  lines <- readLines(path)
  start <- grep("^name,", lines)[1]
  d <- read.csv(text = lines[start:length(lines)])
  d <- d[grepl("_median$", d$name), ]
  # Rows timed in wall-clock time end in /real_time.
  parts <- do.call(rbind, strsplit(sub("(/real_time)?_median$", "", d$name), "/"))
  # Integers, so that row keys paste as the CSVs of the R runs do (100000,
  # not 1e+05).
  data.frame(kind = parts[, 1], group = parts[, 2], n_items = as.integer(parts[, 3]),
             n_clusters = as.integer(parts[, 4]), n_partitions = as.integer(parts[, 5]),
             min_size = as.integer(parts[, 6]), us = d$real_time,
             draws_per_label = d$draws_per_label, scratch_bytes = d$scratch_bytes)
}
cpp <- read_cpp(args[1])
r <- read.csv(args[2])
out <- args[3]

# Whole numbers spelled alike whether read as integer or double (100000,
# never 1e+05), so that rows of the C++ and the R runs match.
row_key <- function(d) {
  paste(sprintf("%.0f", as.numeric(d$n_items)), sprintf("%.0f", as.numeric(d$n_clusters)),
        sprintf("%.0f", as.numeric(d$n_partitions)), sprintf("%.0f", as.numeric(d$min_size)))
}
fmt_int <- function(x) format(x, big.mark = ",", scientific = FALSE, trim = TRUE)
fmt_row <- function(d) {
  sprintf("(%s, %s, %s, %s)", fmt_int(d$n_items), fmt_int(d$n_clusters), fmt_int(d$n_partitions),
          fmt_int(d$min_size))
}
fmt_time <- function(s) {
  ifelse(s >= 1, sprintf("%.2f s", s), ifelse(s >= 1e-3, sprintf("%.2f ms", s * 1e3),
                                              sprintf("%.1f µs", s * 1e6)))
}
fmt_ratio <- function(x) sprintf("%.2f", x)
verdict <- function(x, limit) ifelse(x <= limit, "met", sprintf("**missed** by %.1f%%", 100 * (x / limit - 1)))
md_table <- function(header, rows) {
  c(paste("|", paste(header, collapse = " | "), "|"),
    paste("|", paste(rep("---", length(header)), collapse = " | "), "|"),
    apply(rows, 1, function(x) paste("|", paste(x, collapse = " | "), "|")))
}
r_value <- function(d, what, col = "median_s") {
  vapply(row_key(d), function(key) {
    hit <- r[row_key(r) == key & r$what == what & r$group == d$group[1], col]
    if (length(hit)) hit[1] else NA_real_
  }, numeric(1))
}

# C++ ------------------------------------------------------------------------
cg <- split(cpp, cpp$kind)
core <- cg$core
core$floor_us <- cg$floor$us[match(paste(core$group, row_key(core)), paste(cg$floor$group, row_key(cg$floor)))]
core$ratio <- core$us / core$floor_us
same_row <- function(d, other) match(paste(d$group, row_key(d)), paste(other$group, row_key(other)))
core$job_us <- cg$jobfloor$us[same_row(core, cg$jobfloor)]
core$job_ratio <- core$us / core$job_us
cgrid <- core[core$group == "grid", ]
grid_order <- unique(row_key(r[r$group == "grid", ]))
cgrid <- cgrid[order(match(row_key(cgrid), grid_order)), ]
cpp_table <- md_table(
  c("row (n_items, n_clusters, n_partitions, min_size)", "floor", "job floor", "core",
    "core / floor", "draws per label", "core / job floor", "target <= 1.25 of the job floor"),
  cbind(fmt_row(cgrid), fmt_time(cgrid$floor_us / 1e6), fmt_time(cgrid$job_us / 1e6),
        fmt_time(cgrid$us / 1e6), fmt_ratio(cgrid$ratio), sprintf("%.3f", cgrid$draws_per_label),
        fmt_ratio(cgrid$job_ratio), verdict(cgrid$job_ratio, target_ratio)))

# R --------------------------------------------------------------------------
rgrid <- unique(r[r$group == "grid", c("group", "n_items", "n_clusters", "n_partitions", "min_size")])
c_floor <- r_value(rgrid, "c_floor"); c_core <- r_value(rgrid, "c_core")
c_job <- r_value(rgrid, "c_job_floor")
r_floor <- r_value(rgrid, "r_floor"); r_core <- r_value(rgrid, "r_core")
plain <- r_value(rgrid, "plain_r")
r_table <- md_table(
  c("row", "C floor", "C job floor", "`random_cluster_C`", "ratio to the job floor", "target",
    "R floor (`sample.int`)", "`random_partitions(rng = \"R\")`", "ratio", "target", "plain R",
    "plain R / R path"),
  cbind(fmt_row(rgrid), fmt_time(c_floor), fmt_time(c_job), fmt_time(c_core),
        fmt_ratio(c_core / c_job), verdict(c_core / c_job, target_ratio), fmt_time(r_floor), fmt_time(r_core),
        fmt_ratio(r_core / r_floor), verdict(r_core / r_floor, target_ratio), fmt_time(plain),
        sprintf("%.1fx", plain / r_core)))

# Scaling --------------------------------------------------------------------
cs <- core[core$group == "scaling", ]
small <- cs$n_items == 3000; large <- cs$n_items == 30000
rs <- unique(r[r$group == "scaling", c("group", "n_items", "n_clusters", "n_partitions", "min_size")])
rs <- rs[order(rs$n_items), ]
scale_row <- function(label, t_small, t_large) {
  c(label, fmt_time(t_small), fmt_time(t_large), sprintf("%.1f", t_large / t_small),
    verdict(t_large / t_small, target_scaling))
}
scaling_table <- md_table(
  c("path", "n = k = 3,000", "n = k = 30,000", "ratio", "target <= 15"),
  rbind(scale_row("core in C++", cs$us[small] / 1e6, cs$us[large] / 1e6),
        scale_row("`random_cluster_C` in R", r_value(rs, "c_core")[1], r_value(rs, "c_core")[2]),
        scale_row("`random_partitions(rng = \"R\")`", r_value(rs, "r_core")[1], r_value(rs, "r_core")[2])))

# Memory ---------------------------------------------------------------------
allr <- unique(r[, c("group", "n_items", "n_clusters", "n_partitions", "min_size")])
result_bytes <- 4 * allr$n_items * allr$n_partitions
scratch <- core$scratch_bytes[match(paste(allr$group, row_key(allr)), paste(core$group, row_key(core)))]
mem_c <- vapply(seq_len(nrow(allr)), function(i) r_value(allr[i, ], "c_core", "mem_bytes"), numeric(1))
mem_r <- vapply(seq_len(nrow(allr)), function(i) r_value(allr[i, ], "r_core", "mem_bytes"), numeric(1))
mem_table <- md_table(
  c("row", "result", "scratch of the core", "R allocations, `random_cluster_C`",
    "R allocations, `random_partitions(rng = \"R\")`"),
  cbind(fmt_row(allr), fmt_int(result_bytes), fmt_int(scratch), fmt_int(mem_c), fmt_int(mem_r)))

# Misses ---------------------------------------------------------------------
misses <- character(0)
add_miss <- function(what, ratio, limit, extra = "") {
  misses <<- c(misses, sprintf("- %s: %.3f against a target of %s (%.1f%% over)%s", what, ratio,
                               limit, 100 * (ratio / limit - 1), extra))
}
for (i in which(cgrid$job_ratio > target_ratio)) {
  add_miss(sprintf("C++ core against its job floor, row %s", fmt_row(cgrid[i, ])),
           cgrid$job_ratio[i], target_ratio,
           sprintf("; the job draws %.3f times per label", cgrid$draws_per_label[i]))
}
for (i in which(c_core / c_job > target_ratio))
  add_miss(sprintf("`random_cluster_C` in R against its job floor, row %s", fmt_row(rgrid[i, ])),
           c_core[i] / c_job[i], target_ratio)
for (i in which(r_core / r_floor > target_ratio))
  add_miss(sprintf("`random_partitions(rng = \"R\")`, row %s", fmt_row(rgrid[i, ])), r_core[i] / r_floor[i], target_ratio)
if (!length(misses)) misses <- "- none"

script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "uniform-results.R"))
source(file.path(script_dir, "fast-results.R"))
source(file.path(script_dir, "small-results.R"))
source(file.path(script_dir, "designs-results.R"))
source(file.path(script_dir, "steady-results.R"))
steady <- steady_section(file.path(dirname(args[2]), "steady_r.csv"))
designs <- designs_section(file.path(dirname(args[2]), "designs_r.csv"))
small_calls <- small_section(file.path(dirname(args[2]), "small_r.csv"))
fast <- fast_section(cpp, file.path(dirname(args[2]), "fast_r.csv"))
uniform <- uniform_section(file.path(dirname(args[1]), "uniform_cpp.csv"), file.path(dirname(args[2]), "uniform_r.csv"))
machine <- sprintf("%s, %d cores; %s; %s", sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE)[1]),
                   parallel::detectCores(), R.version.string,
                   system("g++ --version", intern = TRUE)[1])

writeLines(c(
  "# Benchmarks",
  "",
  "Written by `make bench` (bench/write-results.R); run it again rather than edit this file.",
  # The time of the measurements (their last file), not of this writing.
  sprintf("Run of %s on %s.",
          format(max(file.mtime(c(args[1:2], list.files(dirname(args[2]), "\\.csv$", full.names = TRUE)))),
                 "%Y-%m-%d %H:%M UTC", tz = "UTC"), machine),
  "",
  "Every figure is a median. Every ratio divides a median by the median of its floor, measured side by side in the same run.",
  "The floors: for the C generator one `rand()` and one store per label; for R's generator `sample.int(n_clusters, n_items * n_partitions, replace = TRUE)`.",
  "The *job floor* of the C generator is the fair one: one `rand()` for every draw that the exact job makes (repair moves included, a last stage without a draw left out), counted on one call of the core with the benchmark's seed, plus one store per label. Its targets are judged against it.",
  "",
  "## The core in C++ against the floor loop",
  "",
  "Google Benchmark (bench/cpp/bench_core.cpp), built with `-O2` as R builds the package; the two loops run interleaved in random order. The core is `generate_partitions` then `repair_min_size` drawing from `rand()`, as `random_cluster_C` runs them. *Draws per label* counts the draws of the whole job: the floor makes exactly one.",
  "",
  cpp_table,
  "",
  "## The entry points in R against their floors",
  "",
  "`bench::mark` (bench/bench.R), alternating rounds. The C floor is bench/c_floor.c called with `.Call` (clock seed, result vector, one `rand()` per label); the C job floor the same with one `rand()` per draw of the job, as the C++ run counted them. *Plain R* is bench/plain_r.R, the same job written with `sample.int` and fix-ups, timed once per round. The process runs with glibc's `MALLOC_MMAP_THRESHOLD_` and `MALLOC_TRIM_THRESHOLD_` at 32 MiB, so that every call, floor or entry point, writes a result into pages already present, whatever malloc's sliding threshold would have made of the calls before it.",
  "",
  r_table,
  "",
  "## Scaling in the number of clusters",
  "",
  "One partition with n = k (min_size 1).",
  "",
  scaling_table,
  "",
  "## Memory",
  "",
  "Bytes. *Scratch* is `generate_scratch_bytes + repair_scratch_bytes`: O(n_items + n_clusters), taken once per call (on the stack up to 1 KiB, else `R_alloc`); nothing is allocated per partition or per move. *R allocations* are what `bench::mark` records for one call: the result, its attributes and the scratch.",
  "",
  mem_table,
  "",
  uniform,
  fast,
  small_calls,
  designs,
  steady,
  "## Targets of the core and the entry points missed in this run",
  "",
  "The other sections mark their own misses in their tables.",
  "",
  misses,
  "",
  "## Why, and what each constant rests on",
  "",
  "Why a target is missed, and the measurements behind each constant and choice of the code (indexed by them): [notes.md](notes.md)."
), out)
