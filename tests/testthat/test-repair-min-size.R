test_that("a repair draws from R's generator: one move, exactly as sample.int predicts", {
  local_rng_restore()
  labels <- c(1L, 1L, 1L, 1L, 1L, 2L)
  set.seed(11)
  got <- repair_min_size(labels, 2, 2)
  after <- rng_state()
  set.seed(11)
  d <- sample.int(5L, 1L, replace = TRUE)   # which of the five 1s moves
  expected <- labels
  expected[d] <- 2L
  expect_identical(got, expected)
  expect_identical(rng_state(), after)
  expect_identical(labels, c(1L, 1L, 1L, 1L, 1L, 2L))
})

test_that("user vectors: attributes kept, input untouched, outsiders stay put", {
  local_rng_restore()
  set.seed(3)
  for (rng in c("R", "rand")) {
    x <- c(a = 1, b = 1, c = 0, d = 1, e = NA, f = 1, g = 9, h = 1, i = 1)
    attr(x, "note") <- "kept"
    copy <- x
    expect_warning(out <- repair_min_size(x, 3, 2, rng = rng), class = "varnokel_warning_labels_outside")
    expect_identical(x, copy, label = rng)
    expect_type(out, "integer")
    expect_identical(attributes(out), attributes(x), label = rng)
    outside <- !(x %in% 1:3)
    expect_identical(out[outside], c(c = 0L, e = NA, g = 9L), label = rng)
    expect_identical(tabulate(out[!outside], 3), c(2L, 2L, 2L), label = rng)
  }
  # An integer vector is not changed in place by the native call.
  y <- c(2L, 2L, 2L, 2L, 1L)
  alias <- y
  repair_min_size(y, 2, 2)
  expect_identical(alias, c(2L, 2L, 2L, 2L, 1L))
})

test_that("user matrices: every column repaired on its own, dimnames kept", {
  local_rng_restore()
  set.seed(8)
  m <- matrix(c(rep(1, 10), rep(2, 10), rep(c(1, 2, 3), c(8, 1, 1)), rep(3, 10)), nrow = 10,
              dimnames = list(NULL, c("p1", "p2", "p3", "p4")))
  for (rng in c("R", "rand")) {
    out <- repair_min_size(m, 3, 3, rng = rng)
    expect_true(is.integer(out) && is.matrix(out))
    expect_identical(dimnames(out), dimnames(m))
    expect_true(all(apply(out, 2, tabulate, nbins = 3) >= 3), label = rng)
  }
  set.seed(8)
  a <- repair_min_size(m, 3, 3)
  set.seed(8)
  expect_identical(repair_min_size(m, 3, 3), a)
  expect_identical(repair_min_size(matrix(0L, 5, 0), 2, 2), matrix(0L, 5, 0))
})

test_that("nothing to do means no change and no draw", {
  local_rng_restore()
  set.seed(4)
  before <- rng_state()
  labels <- c(1, 2, 3, 1, 2, 3)
  expect_identical(repair_min_size(labels, 3, 2), as.integer(labels))
  expect_identical(repair_min_size(c(1, 1, 1), 3, 0), c(1L, 1L, 1L))
  expect_identical(rng_state(), before)
})

test_that("repairing random_partitions output changes nothing it already guarantees", {
  local_rng_restore()
  set.seed(21)
  x <- random_partitions(30, 4, 10, 5)
  expect_identical(repair_min_size(x, 4, 5), x)
})
