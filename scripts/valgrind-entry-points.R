# Calls every entry point that R reaches, on good input and on the bad-input
# tables, for make valgrind. Stops with an error when a case does not give
# what its table says.
library(varnokel)
for (f in c("helper-native.R", "helper-rng.R", "helper-bad-input.R"))
  sys.source(file.path("tests", "testthat", f), envir = globalenv())

set.seed(1)
cases <- c(r_function_cases(), raw_generate_cases("random_cluster_C"),
           raw_generate_cases("random_partitions_R"), raw_r_repair_cases(), raw_repair_cases(),
           raw_cluster_sizes_cases(), raw_fast_cases(), raw_uniform_cases("uniform_partitions_R"),
           raw_uniform_cases("uniform_partitions_rand"), group_fold_cases(), raw_group_cases(),
           raw_r_repair_cases(function(labels, par) {
             .Call("repair_min_size_rand", labels, par, PACKAGE = "varnokel")
           }))
bad <- character(0)
for (case in cases) {
  why <- case_mismatch(case, run_case(case))
  if (!is.null(why)) bad <- c(bad, paste0(case$label, ": ", why))
}

# Good input of some size, with scratch beyond the stack buffers.
x <- native_generate(c(300, 13, 40, 20))
stopifnot(partitions_ok(300, 13, 40, 20)(x))
y <- native_generate(c(2000, 150, 3, 10))
stopifnot(partitions_ok(2000, 150, 3, 10)(y))
z0 <- rep(c(rep(1L, 50), 0L, NA, 3L), 20)
z <- native_repair(z0, c(53, 5, 20, 4))
stopifnot(repaired_ok(z0, 53, 5, 4)(z))
for (rng in c("R", "rand")) {
  w <- random_partitions(3000, 40, 4, 60, rng = rng)
  stopifnot(partitions_ok(3000, 40, 4, 60)(as.vector(w)))
  v0 <- matrix(c(rep(1L, 2500), rep(NA, 10), rep(2L, 490)), ncol = 3)
  v <- repair_min_size(v0, 30, 20, rng = rng)
  stopifnot(repaired_ok(as.vector(v0), 1000, 30, 20)(as.vector(v)))
}

# The fast generator on the pool's workers (4 partitions of 3000 labels are
# 4 chunks): made by the first call, reused by the second, still parked
# when R exits.
for (threads in c(3, 2)) {
  w <- random_partitions(3000, 40, 4, 60, rng = "fast", threads = threads)
  stopifnot(partitions_ok(3000, 40, 4, 60)(as.vector(w)))
}

if (length(bad)) stop("cases that failed:\n", paste(bad, collapse = "\n"))
cat(sprintf("valgrind script: %d table cases and the good-input calls ran\n", length(cases)))
