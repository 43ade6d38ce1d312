# Every entry point that R calls, with a garbage collection at every
# allocation: an unprotected object would be collected and show up as a
# wrong result or a crash.
torture <- function(f) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  f()
}

test_that("entry points keep their objects protected", {
  local_rng_restore()
  set.seed(5)
  got <- torture(function() list(
    generated = native_generate(c(6, 3, 2, 1)),
    # enough clusters that the repair's scratch comes from R_alloc, after the result
    many = native_generate(c(250, 200, 2, 1)),
    refused = tryCatch(native_generate(c(3, 5, 1, 0)), error = conditionMessage),
    repaired = native_repair(c(1L, 1L, 1L, 1L, 1L, 2L), c(6, 2, 1, 2)),
    repair_refused = tryCatch(native_repair(1:3, c(-3, 2, 1, 1)), error = conditionMessage),
    partitions = random_partitions(250, 200, 2, 1),
    partitions_c = random_partitions(6, 3, 2, 1, rng = "rand"),
    user_repair = repair_min_size(matrix(c(1, 1, 1, 1, NA, 2), 3), 2, 1),
    user_repair_c = repair_min_size(c(x = 1, y = 1, z = 1, w = 2), 2, 2, rng = "rand"),
    user_refused = tryCatch(repair_min_size(c(1, 9), 2, 1), error = conditionMessage),
    factor_repair = repair_min_size(factor(c("a", "a", "a", "b")), min_size = 2),
    sizes = suppressWarnings(cluster_sizes(cbind(p = c(1, 2, 2, NA), q = c(3, 3, 0, 1)), 3)),
    factor_sizes = cluster_sizes(factor(c("a", "b"), levels = c("a", "b", "c")), 2),
    factor_filled = suppressWarnings(repair_min_size(factor(c("a", "a"), levels = c("a", "b")), 2, 1)),
    sizes_refused = tryCatch(.Call("cluster_sizes_native", 1:3, c(2, 2, 1, 0), PACKAGE = "varnokel"),
                             error = conditionMessage)
  ))
  expect_true(partitions_ok(6, 3, 2, 1)(got$generated))
  expect_true(partitions_ok(250, 200, 2, 1)(got$many))
  expect_match(got$refused, "n_items >= n_clusters - 1 does not hold", fixed = TRUE)
  expect_true(repaired_ok(c(1L, 1L, 1L, 1L, 1L, 2L), 6, 2, 2)(got$repaired))
  expect_match(got$repair_refused, "refused n_items = -3, n_clusters = 2", fixed = TRUE)
  expect_true(partitions_ok(250, 200, 2, 1)(as.vector(got$partitions)))
  expect_true(partitions_ok(6, 3, 2, 1)(as.vector(got$partitions_c)))
  expect_identical(dim(got$user_repair), c(3L, 2L))
  expect_true(repaired_ok(c(1L, 1L, 1L, 1L, NA, 2L), 3, 2, 1)(as.vector(got$user_repair)))
  expect_identical(names(got$user_repair_c), c("x", "y", "z", "w"))
  expect_identical(sort(unname(got$user_repair_c)), c(1L, 1L, 2L, 2L))
  expect_match(got$user_refused, "fewer than n_clusters * min_size", fixed = TRUE)
  expect_identical(as.vector(table(got$factor_repair)), c(2L, 2L))
  expect_identical(got$factor_sizes, c(a = 1L, b = 1L))
  expect_identical(as.vector(table(got$factor_filled)), c(1L, 1L))
  expect_identical(got$sizes, matrix(c(1L, 2L, 0L, 1L, 0L, 2L), 3, dimnames = list(NULL, c("p", "q"))))
  expect_match(got$sizes_refused, "refused 3 labels for n_items * n_partitions = 2", fixed = TRUE)
})
