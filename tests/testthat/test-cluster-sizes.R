# cluster_sizes() against tabulate(), column by column.
tabulated <- function(x, k) {
  x <- as.matrix(x)
  matrix(vapply(seq_len(ncol(x)), function(p) tabulate(x[, p][!is.na(x[, p]) & x[, p] >= 1], k),
                integer(k)), nrow = k)
}

test_that("sizes match tabulate for vectors and matrices, outsiders and NA uncounted", {
  set.seed(7)
  cases <- list(
    list(x = random_partitions(50, 4, 30, 3), k = 4),
    list(x = random_partitions(50, 4, 30, 3), k = 2),
    list(x = matrix(sample(c(-3:12, NA), 600, replace = TRUE), 40), k = 9),
    list(x = sample(c(0:5, NA, .Machine$integer.max, -.Machine$integer.max), 200, replace = TRUE), k = 5),
    list(x = as.double(sample(3, 25, replace = TRUE)), k = 3),
    list(x = matrix(1:6, 3), k = 1)
  )
  for (i in seq_along(cases)) {
    got <- cluster_sizes(cases[[i]]$x, cases[[i]]$k)
    expect_identical(got, tabulated(cases[[i]]$x, cases[[i]]$k), label = paste("case", i))
  }
})

test_that("columns keep their names; a factor counts by level, NA for none", {
  m <- cbind(a = c(1L, 1L, 2L), b = c(2L, 2L, 2L))
  expect_identical(cluster_sizes(m, 2), matrix(c(2L, 1L, 0L, 3L), 2, dimnames = list(NULL, c("a", "b"))))
  f <- factor(c("y", NA, "x", "y", "y"), levels = c("x", "y", "z"))
  expect_identical(cluster_sizes(f), matrix(c(1L, 3L, 0L), 3, dimnames = list(c("x", "y", "z"), NULL)))
  expect_identical(cluster_sizes(f, 2), matrix(c(1L, 3L), 2, dimnames = list(c("x", "y"), NULL)))
  expect_identical(cluster_sizes(f, 4), matrix(c(1L, 3L, 0L, 0L), 4))
})

test_that("a wrong count shows: the comparison can fail", {
  x <- matrix(c(1L, 2L, 2L, 3L), 2)
  expect_false(identical(cluster_sizes(x, 3), tabulated(x[, c(2, 1)], 3)))
})
