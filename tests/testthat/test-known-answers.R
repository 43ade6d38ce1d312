# Known answers: a hash of what a fixed call returns under set.seed, per
# sampler of method uniform (the shapes pick each sampler and partition step,
# as tests/cpp/known_samplers.txt shows), for R's generator and the fast
# streams (from the start and far into them), and for method complete. The
# rand() rows are in tests/cpp/test_known_answers.cpp: from R, rand() is
# seeded from the clock.
#
# A change that moves a row changes what users get for the same seed: it
# needs a NEWS.md entry that names it, in the same commit as the new table.
# Write the new table with scripts/update-known-answers.sh (it runs this file
# with VARNOKEL_WRITE_KNOWN_ANSWERS=1, which writes known-answers.csv instead
# of comparing) and read the diff.

known_calls <- list(
  fixed = list(12, 4, 50, min_size = 3),
  two_level = list(20, 6, 50, min_size = 3, max_size = 4),
  given = list(sizes = c(3, 1, 4, 1, 5), n_partitions = 50),
  iid = list(20, 3, 50),
  table = list(9, 6, 50),
  box_table = list(9, 5, 50, max_size = 3),
  pdc = list(60, 10, 20, max_size = 7),
  halving = list(1000, 300, 3, max_size = 4),
  pdc_transport = list(20000, 10, 2, max_size = 2001),
  halving_transport = list(20000, 300, 1, min_size = 33, max_size = 67),
  loose_box_transport = list(1e6, 3000, 1, max_size = 501),
  blocks = list(20000, 3000, 2),
  given_transport = list(sizes = c(11000, 5000, 3000, 1000)),
  complete = list(30, 4, 20, method = "complete"),
  complete_repaired = list(30, 4, 20, min_size = 5, method = "complete"),
  complete_many = list(200, 70, 3, min_size = 2, method = "complete")
)

# The generators each call runs under: R's, and the fast streams from their
# first partition and from one far into them.
known_rngs <- list(
  R = list(rng = "R"),
  fast = list(rng = "fast"),
  fast_far = list(rng = "fast", first_partition = 2^50 + 12345)
)

known_seed <- 20270105

# The md5 of the labels as 32-bit little-endian integers, the first 16 digits.
label_hash <- function(x) {
  file <- tempfile()
  on.exit(unlink(file))
  writeBin(as.integer(x), file, size = 4, endian = "little")
  substr(unname(tools::md5sum(file)), 1, 16)
}

known_table <- function() {
  rows <- expand.grid(rng = names(known_rngs), call = names(known_calls), stringsAsFactors = FALSE)
  rows$hash <- vapply(seq_len(nrow(rows)), function(i) {
    set.seed(known_seed)
    args <- c(known_calls[[rows$call[i]]], known_rngs[[rows$rng[i]]])
    label_hash(do.call(varnokel::random_partitions, args))
  }, "")
  rows[c("call", "rng", "hash")]
}

test_that("every sampler and method returns its known answer under set.seed", {
  local_rng_restore()
  now <- known_table()
  path <- test_path("known-answers.csv")
  if (nzchar(Sys.getenv("VARNOKEL_WRITE_KNOWN_ANSWERS"))) {
    utils::write.csv(now, path, row.names = FALSE, quote = FALSE)
    skip(paste("wrote", path))
  }
  known <- utils::read.csv(path, colClasses = "character")
  expect_identical(paste(now$call, now$rng), paste(known$call, known$rng))
  moved <- now$hash != known$hash
  expect_false(any(moved), label = paste0(
    "a change of draws under set.seed (", paste(now$call[moved], now$rng[moved], collapse = ", "),
    "): if it is meant, name it in NEWS.md and run scripts/update-known-answers.sh"))
})
