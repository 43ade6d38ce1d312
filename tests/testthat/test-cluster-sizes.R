# cluster_sizes() against tabulate(), column by column; the shape of the
# result; the warning for labels outside 1..n_clusters.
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
    list(x = matrix(as.double(sample(c(1:30, NA, NaN), 9000, replace = TRUE)), 1000), k = 30),
    list(x = matrix(1:6, 3), k = 1)
  )
  for (i in seq_along(cases)) {
    x <- cases[[i]]$x
    got <- suppressWarnings(cluster_sizes(x, cases[[i]]$k))
    want <- tabulated(x, cases[[i]]$k)
    if (is.null(dim(x))) want <- as.vector(want)
    expect_identical(got, want, label = paste("case", i))
  }
})

test_that("a vector or factor gives a vector, a matrix a matrix, with names as table() gives", {
  m <- cbind(a = c(1L, 1L, 2L), b = c(2L, 2L, 2L))
  f <- factor(c("y", NA, "x", "y", "y"), levels = c("x", "y", "z"))
  cases <- list(
    list(quote(cluster_sizes(m, 2)), matrix(c(2L, 1L, 0L, 3L), 2, dimnames = list(NULL, c("a", "b")))),
    list(quote(cluster_sizes(m[, 1, drop = FALSE], 2)), matrix(c(2L, 1L), 2, dimnames = list(NULL, "a"))),
    list(quote(cluster_sizes(c(2, 2, 1), 3)), c(1L, 2L, 0L)),
    list(quote(cluster_sizes(integer(0), 2)), c(0L, 0L)),
    # n_clusters defaults to nlevels: the unused level counts 0, NA none.
    list(quote(cluster_sizes(f)), c(x = 1L, y = 3L, z = 0L)),
    list(quote(cluster_sizes(f, 2)), c(x = 1L, y = 3L)),
    list(quote(cluster_sizes(f, 4)), c(1L, 3L, 0L, 0L)),
    list(quote(cluster_sizes(factor(c(NA, NA), levels = "only"))), c(only = 0L)),
    list(quote(cluster_sizes(structure(f[c(1, 3, 4, 5)], dim = c(2L, 2L)))),
         matrix(c(1L, 1L, 0L, 0L, 2L, 0L), 3, dimnames = list(c("x", "y", "z"), NULL)))
  )
  for (case in cases) {
    got <- suppressWarnings(eval(case[[1]]))
    expect_identical(got, case[[2]], label = deparse(case[[1]]))
  }
  expect_identical(names(cluster_sizes(f)), names(table(f)))
})

test_that("labels outside 1..n_clusters other than NA warn, naming the count and the first", {
  expect_warning(got <- cluster_sizes(c(0, 0, 1, 2, 2, 2), 3),
                 "2 labels of 'x' lie outside 1..n_clusters = 3 and count for no cluster (the first: 0 at element 1; labels count from 1)",
                 fixed = TRUE, class = "varnokel_warning_labels_outside")
  expect_identical(got, c(1L, 3L, 0L))
  w <- tryCatch(cluster_sizes(matrix(c(1L, NA, 1L, 7L), 2), 2), warning = identity)
  expect_identical(conditionCall(w), quote(cluster_sizes(matrix(c(1L, NA, 1L, 7L), 2), 2)))
  expect_match(conditionMessage(w), "(the first: 7 at element 4)", fixed = TRUE)
  # The attribute that carries the finding is gone from the result.
  expect_null(attributes(suppressWarnings(cluster_sizes(c(5L, 1L), 1))))
  expect_no_warning(cluster_sizes(c(NA, 1, NaN, 2), 2))
  expect_no_warning(cluster_sizes(factor(c("a", NA))))
})

test_that("a wrong count shows: the comparison can fail", {
  x <- matrix(c(1L, 2L, 2L, 3L), 2)
  expect_false(identical(cluster_sizes(x, 3), tabulated(x[, c(2, 1)], 3)))
})
