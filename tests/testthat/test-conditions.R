# Argument errors carry the call of the exported function the user called,
# however deep the check that raised them; other errors keep their own.
test_that("an argument error names the exported call, not the helper that raised it", {
  wrapper <- function(k) random_partitions(10, k)
  e <- tryCatch(wrapper(0), error = identity)
  expect_s3_class(e, "varnokel_error_argument")
  expect_identical(conditionCall(e), quote(random_partitions(10, k)))
  e <- tryCatch(varnokel::cluster_sizes(1:3), error = identity)
  expect_identical(conditionCall(e), quote(varnokel::cluster_sizes(1:3)))
  expect_identical(conditionMessage(e),
                   "'n_clusters' is missing; it may be left out only when 'x' is a factor")
})

test_that("rules the native code also checks are refused in R first", {
  outer <- function(expr) random_partitions(2147483647, 2147483647)
  e <- tryCatch(outer(), error = identity)
  expect_s3_class(e, "varnokel_error_argument")
  expect_identical(conditionMessage(e), "'n_clusters' must be at most 2147483646, not 2147483647")
  expect_identical(conditionCall(e), quote(random_partitions(2147483647, 2147483647)))
})
