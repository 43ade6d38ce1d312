test_that("bad arguments are refused with a message that names them and shows the value", {
  m <- cbind(c(1, 1, 2, 2), c(1, 1, 1, 0))
  bad <- list(
    list(quote(random_partitions(5.5, 2)), "'n_items' must be a single whole number, not 5.5"),
    list(quote(random_partitions("10", 2)), "'n_items' must be a single whole number, not \"10\""),
    list(quote(random_partitions(NULL, 2)), "'n_items' must be a single whole number, not NULL"),
    list(quote(random_partitions(c(4, 5), 2)), "'n_items' must be a single whole number, not c(4, 5)"),
    list(quote(random_partitions(NA, 2)), "'n_items' must be a single whole number, not NA"),
    list(quote(random_partitions(NA_integer_, 2)), "'n_items' must be a single whole number, not NA"),
    list(quote(random_partitions(Inf, 2)), "'n_items' must be a single whole number, not Inf"),
    list(quote(random_partitions(TRUE, 2)), "'n_items' must be a single whole number, not TRUE"),
    list(quote(random_partitions(numeric(0), 2)), "'n_items' must be a single whole number, not double(0)"),
    list(quote(random_partitions(1:10, 2)),
         "'n_items' must be a single whole number, not an integer vector of length 10"),
    list(quote(random_partitions(list(10), 2)), "'n_items' must be a single whole number, not a list"),
    list(quote(random_partitions(-1, 2)), "'n_items' must be >= 0, not -1"),
    list(quote(random_partitions(3e9, 2)), "'n_items' must be at most 2147483647, not 3e+09"),
    list(quote(random_partitions(10, 2.5)), "'n_clusters' must be a single whole number, not 2.5"),
    list(quote(random_partitions(10, 0)), "'n_clusters' must be >= 1, not 0"),
    list(quote(random_partitions(10, -Inf)), "'n_clusters' must be a single whole number, not -Inf"),
    list(quote(random_partitions(10, 2, NaN)), "'n_partitions' must be a single whole number, not NaN"),
    list(quote(random_partitions(10, 2, -2)), "'n_partitions' must be >= 0, not -2"),
    list(quote(random_partitions(10, 2, 1, "2")), "'min_size' must be a single whole number, not \"2\""),
    list(quote(random_partitions(10, 2, 1, -1)), "'min_size' must be >= 0, not -1"),
    list(quote(random_partitions(3, 5)), "'n_items' must be at least n_clusters - 1 = 4, not 3"),
    list(quote(random_partitions(9, 5, 1, 2)),
         "'n_items' must be at least n_clusters * min_size = 10 when min_size >= 1, not 9"),
    list(quote(random_partitions(65536, 2, 65536)),
         "'n_items' * 'n_partitions' must be at most 2147483647, not 4294967296 (n_items = 65536, n_partitions = 65536)"),
    list(quote(random_partitions(10, 2, rng = "D")), "'rng' must be \"R\" or \"C\", not \"D\""),
    list(quote(random_partitions(10, 2, rng = NA)), "'rng' must be \"R\" or \"C\", not NA"),
    list(quote(random_partitions(10, 2, rng = c("C", "R"))), "'rng' must be \"R\" or \"C\", not c(\"C\", \"R\")"),
    list(quote(repair_min_size(c(1, 1.5), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not 1.5 at element 2"),
    list(quote(repair_min_size(c(1, 2, -Inf), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not -Inf at element 3"),
    list(quote(repair_min_size(c(1, 2, 2^31), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not 2147483648 at element 3"),
    list(quote(repair_min_size(c("1", "2"), 2, 1)), "'labels' must be a numeric vector or matrix, not c(\"1\", \"2\")"),
    list(quote(repair_min_size(c(TRUE, FALSE), 2, 1)), "'labels' must be a numeric vector or matrix, not c(TRUE, FALSE)"),
    list(quote(repair_min_size(factor(1:3), 2, 1)),
         "'labels' must be a numeric vector or matrix, not an object of class \"factor\""),
    list(quote(repair_min_size(NULL, 2, 1)), "'labels' must be a numeric vector or matrix, not NULL"),
    list(quote(repair_min_size(array(1, c(2, 2, 2)), 2, 1)),
         "'labels' must be a vector or a matrix, not an array of 3 dimensions"),
    list(quote(repair_min_size(c(1, 2), 0, 1)), "'n_clusters' must be >= 1, not 0"),
    list(quote(repair_min_size(c(1, 2), 2, NA)), "'min_size' must be a single whole number, not NA"),
    list(quote(repair_min_size(c(1, 2), 2, -3)), "'min_size' must be >= 0, not -3"),
    list(quote(repair_min_size(c(1, 2), 2, 1, rng = "r")), "'rng' must be \"R\" or \"C\", not \"r\""),
    list(quote(repair_min_size(c(1, 1, 3, NA, 0), 2, 2)),
         "'labels' holds 2 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    list(quote(repair_min_size(integer(0), 1, 1)),
         "'labels' holds 0 labels in 1..n_clusters, fewer than n_clusters * min_size = 1"),
    list(quote(repair_min_size(m, 2, 2)),
         "column 2 of 'labels' holds 3 labels in 1..n_clusters, fewer than n_clusters * min_size = 4")
  )
  local_rng_restore()
  set.seed(99)
  before <- rng_state()
  for (case in bad) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
    expect_identical(rng_state(), before, label = deparse(case[[1]]))
  }
  # Nor does a refused call create a generator state where there was none.
  rm(".Random.seed", envir = globalenv())
  expect_error(random_partitions(3, 5))
  expect_error(repair_min_size(1.5, 2, 1))
  expect_null(rng_state())
})

test_that("the native entry points refuse what the R functions would never pass", {
  labels <- c(1L, 2L, 1L, 2L)
  native <- list(
    list(quote(.Call("random_partitions_R", c(3, 5, 1, 0), PACKAGE = "varnokel")),
         "'n_items' must be at least n_clusters - 1 = 4, not 3"),
    list(quote(.Call("random_partitions_R", 1:4, PACKAGE = "varnokel")),
         "'par' must be a double vector of at least 4 elements"),
    list(quote(.Call("repair_min_size_R", c(1, 2, 1, 2), c(4, 2, 1, 1), PACKAGE = "varnokel")),
         "'labels' must be an integer vector, not double"),
    list(quote(.Call("repair_min_size_R", labels, c(4, 2, 2, 1), PACKAGE = "varnokel")),
         "'labels' must hold n_items * n_partitions = 8 values, not 4"),
    list(quote(.Call("repair_min_size_R", labels, c(4, 0, 1, 1), PACKAGE = "varnokel")),
         "'n_clusters' must be >= 1, not 0"),
    list(quote(.Call("repair_min_size_R", labels, c(-4, 2, -1, 1), PACKAGE = "varnokel")),
         "'n_items' must be >= 0, not -4"),
    list(quote(.Call("repair_min_size_R", labels, c(4, 2, 1), PACKAGE = "varnokel")),
         "'par' must be a double vector of at least 4 elements")
  )
  for (case in native) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
})
