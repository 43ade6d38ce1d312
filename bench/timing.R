# Shared by bench/bench.R and bench/fast.R: their set-up, the C floor as R
# sees it, and timing of expressions side by side.
suppressPackageStartupMessages({
  library(bench)
  library(varnokel)
})

# The grid (args[1], a CSV in bench/), the output folder (args[2], made if
# need be) and the C floor loaded, for a script run as
# Rscript bench/SCRIPT.R GRID_CSV OUT_DIR ...
bench_setup <- function(args) {
  out_dir <- args[2]
  dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
  list(grid = read.csv(args[1]), out_dir = out_dir,
       floor_dll = load_c_floor(dirname(args[1]), out_dir))
}

# bench/c_floor.c built from a copy in out_dir (so that no object file lands
# in the tree) and loaded.
load_c_floor <- function(bench_dir, out_dir) {
  floor_src <- file.path(out_dir, "c_floor.c")
  file.copy(file.path(bench_dir, "c_floor.c"), floor_src, overwrite = TRUE)
  floor_so <- file.path(out_dir, paste0("c_floor", .Platform$dynlib.ext))
  status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", floor_so, floor_src),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("could not build ", floor_src)
  dyn.load(floor_so)
}

# Median seconds and bytes allocated (as bench::mark counts them) of each
# expression in exprs, timed in `rounds` rounds of `iterations` calls whose
# order alternates, so that drift of the machine hits all of them alike.
time_together <- function(exprs, iterations, rounds = 3) {
  times <- lapply(exprs, function(e) numeric(0))
  for (round in seq_len(rounds)) {
    order <- if (round %% 2 == 1) names(exprs) else rev(names(exprs))
    for (name in order) {
      m <- bench::mark(exprs[[name]](), iterations = iterations, check = FALSE,
                       filter_gc = FALSE, memory = FALSE)
      times[[name]] <- c(times[[name]], as.numeric(m$time[[1]]))
    }
  }
  mem <- vapply(exprs, function(f) {
    as.numeric(bench::mark(f(), iterations = 1, check = FALSE, filter_gc = FALSE)$mem_alloc)
  }, numeric(1))
  data.frame(what = names(exprs), median_s = vapply(times, median, numeric(1)),
             mem_bytes = mem, calls = lengths(times), row.names = NULL)
}
