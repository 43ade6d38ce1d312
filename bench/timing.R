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
# Also the median of the calls during which R's collector did not run
# (median_nogc_s, NA where every call collected) and the share of calls
# that collected (gc_share): R collects in the allocation of a large
# result, on the calling thread, whatever the call does after it.
time_together <- function(exprs, iterations, rounds = 3) {
  times <- lapply(exprs, function(e) numeric(0))
  collected <- lapply(exprs, function(e) logical(0))
  for (round in seq_len(rounds)) {
    order <- if (round %% 2 == 1) names(exprs) else rev(names(exprs))
    for (name in order) {
      m <- bench::mark(exprs[[name]](), iterations = iterations, check = FALSE,
                       filter_gc = FALSE, memory = FALSE)
      times[[name]] <- c(times[[name]], as.numeric(m$time[[1]]))
      collected[[name]] <- c(collected[[name]], rowSums(as.matrix(m$gc[[1]])) > 0)
    }
  }
  mem <- vapply(exprs, function(f) {
    as.numeric(bench::mark(f(), iterations = 1, check = FALSE, filter_gc = FALSE)$mem_alloc)
  }, numeric(1))
  nogc <- vapply(names(exprs), function(name) {
    quiet <- times[[name]][!collected[[name]]]
    if (length(quiet)) median(quiet) else NA_real_
  }, numeric(1))
  data.frame(what = names(exprs), median_s = vapply(times, median, numeric(1)),
             median_nogc_s = unname(nogc), gc_share = vapply(collected, mean, numeric(1)),
             mem_bytes = mem, calls = lengths(times), row.names = NULL)
}

# The rows of a table kept by an environment variable (for a reduced run
# that tests the writers): unset or empty, all of them; "none", none; else
# the row numbers it lists, separated by commas.
rows_kept <- function(d, variable) {
  chosen <- Sys.getenv(variable)
  if (!nzchar(chosen)) return(d)
  if (chosen == "none") return(d[0, , drop = FALSE])
  d[intersect(as.integer(strsplit(chosen, ",")[[1]]), seq_len(nrow(d))), , drop = FALSE]
}
