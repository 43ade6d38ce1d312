# The cost per label of one call across result sizes: the first call of
# random_partitions(20, 5, r, 2, rng = "fast") in a fresh R process, for r
# from 1e5 to 1e7 partitions (8 MB to 800 MB of labels), beside a plain C
# store of as many labels into a new R vector (bench/c_floor.c,
# c_write_threads on one thread), each in a process of its own. Every
# process is pinned to two cores (taskset, where there is one) and makes
# one small call first, so that the timed call pays for its own pages and
# collections, not for loading the package. Per call: ns a label, the
# process's minor page faults during it and R's collection time.
#
# Rounds of every size in turn (the order of the sizes rotates each round),
# VARNOKEL_BENCH_ROUNDS of them (10 when unset); the calls go to
# OUT_DIR/steady_r.csv, which bench/steady-results.R reads.
#
# Usage: Rscript bench/steady.R BENCH_DIR OUT_DIR
#   (internal) Rscript bench/steady.R --child WHAT PARTITIONS FLOOR_SO
args <- commandArgs(TRUE)

if (identical(args[1], "--child")) {
  what <- args[2]
  r <- as.numeric(args[3])
  suppressPackageStartupMessages(library(varnokel))
  if (what == "store") dyn.load(args[4])
  minor_faults <- function() {
    as.numeric(strsplit(sub(".*\\) ", "", readLines("/proc/self/stat")), " ")[[1]][8])
  }
  invisible(random_partitions(20, 5, 100, 2, rng = "fast"))
  invisible(gc())
  faults <- minor_faults()
  gc_s <- gc.time()[1]
  t0 <- bench::hires_time()
  x <- if (what == "fast") random_partitions(20, 5, r, 2, rng = "fast")
       else .Call("c_write_threads", 20 * r, 1, PACKAGE = "c_floor")
  t1 <- bench::hires_time()
  cat(sprintf("%s,%.0f,%.4f,%.0f,%.4f\n", what, r, as.numeric(t1 - t0) * 1e9 / (20 * r),
              minor_faults() - faults, gc.time()[1] - gc_s))
  quit(save = "no")
}

bench_dir <- args[1]
out_dir <- args[2]
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
floor_src <- file.path(out_dir, "c_floor.c")
file.copy(file.path(bench_dir, "c_floor.c"), floor_src, overwrite = TRUE)
floor_so <- file.path(out_dir, paste0("c_floor", .Platform$dynlib.ext))
if (system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", floor_so, floor_src),
            stdout = FALSE, stderr = FALSE) != 0) stop("could not build ", floor_src)

rounds <- as.integer(Sys.getenv("VARNOKEL_BENCH_ROUNDS", "10"))
sizes <- c(1e5, 3e5, 1e6, 3e6, 1e7)
cores <- parallel::detectCores()
pin <- if (nzchar(Sys.which("taskset")) && cores >= 2) c("taskset", "-c", sprintf("%d,%d", cores - 2, cores - 1))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
rscript <- file.path(R.home("bin"), "Rscript")
rows <- list()
for (round in seq_len(rounds)) {
  order <- (seq_along(sizes) + round - 2) %% length(sizes) + 1
  for (r in sizes[order]) for (what in c("fast", "store")) {
    child <- c(rscript, script, "--child", what, sprintf("%.0f", r), floor_so)
    cmd <- c(pin, child)
    line <- system2(cmd[1], cmd[-1], stdout = TRUE)
    got <- read.csv(text = line[length(line)], header = FALSE,
                    col.names = c("what", "n_partitions", "ns_per_label", "minor_faults", "gc_s"))
    rows[[length(rows) + 1]] <- cbind(got, round = round)
  }
}
write.csv(do.call(rbind, rows), file.path(out_dir, "steady_r.csv"), row.names = FALSE)
