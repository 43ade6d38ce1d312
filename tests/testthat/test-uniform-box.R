# Method uniform with an upper bound (par[5] = max_size) and with fixed
# sizes, through its .Call entry points: every admissible labelling equally
# likely (exact enumeration, R's generator, fixed seed, level 1e-4, with the
# complete method or a wrong law as the control that fails); balanced folds;
# rand() gives admissible labellings; the C safety net refuses bad shapes.

uniform_call <- function(entry, n, k, r, s = 0, max_size = NULL, sizes = NULL) {
  x <- .Call(entry, as.double(c(n, k, r, s, max_size)), sizes, PACKAGE = "varnokel")
  matrix(x, nrow = n)
}

# Keys of every labelling of n items with labels 1..k whose size vector
# passes ok(sizes).
admissible_keys <- function(n, k, ok) {
  all <- as.matrix(expand.grid(rep(list(seq_len(k)), n)))
  keep <- apply(all, 1, function(x) ok(tabulate(x, k)))
  labelling_keys(t(all[keep, , drop = FALSE]), k)
}

test_that("with max_size or fixed sizes every admissible labelling is equally likely", {
  local_rng_restore()
  cases <- list(
    list(n = 6, k = 3, s = 1, max = 3, sizes = NULL),
    list(n = 7, k = 4, s = 0, max = 3, sizes = NULL),
    list(n = 8, k = 3, s = 2, max = 3, sizes = NULL),  # balanced folds
    list(n = 6, k = 3, s = 0, max = NULL, sizes = c(1L, 2L, 3L)),
    list(n = 7, k = 3, s = 0, max = NULL, sizes = c(3, 1, 3))
  )
  for (cs in cases) {
    t <- max(cs$s, 1)
    ok <- if (is.null(cs$sizes)) function(z) all(z >= t & z <= cs$max) else function(z) all(z == cs$sizes)
    keys <- admissible_keys(cs$n, cs$k, ok)
    set.seed(20261225)
    x <- uniform_call("uniform_partitions_R", cs$n, cs$k, 60 * length(keys), cs$s, cs$max, cs$sizes)
    p <- uniform_fit(x, keys, cs$k)
    expect(!is.na(p), sprintf("n %g k %g: a labelling outside the admissible ones", cs$n, cs$k))
    expect(isTRUE(p > 1e-4), sprintf("n %g k %g: p = %g", cs$n, cs$k, p))
  }
  # Negative control: the complete method's law on (6, 3, min_size 1), whose
  # sizes all lie in 1..4, is not uniform and fails the same test.
  keys <- admissible_keys(6, 3, function(z) all(z >= 1 & z <= 4))
  set.seed(20261225)
  x <- matrix(.Call("random_partitions_R", c(6, 3, 60 * length(keys), 1), PACKAGE = "varnokel"), 6)
  expect_false(isTRUE(uniform_fit(x, keys, 3) > 1e-4))
})

test_that("balanced folds hold n %/% k or ceiling(n / k) items, the larger ones at random", {
  local_rng_restore()
  set.seed(5)
  x <- uniform_call("uniform_partitions_R", 1003, 10, 2000, 100, 101)
  sizes <- apply(x, 2, tabulate, nbins = 10)
  expect_true(all(sizes %in% c(100, 101)))
  expect_true(all(colSums(sizes == 101) == 3))
  # Each fold is among the three larger ones with probability 3/10.
  p <- suppressWarnings(chisq.test(rowSums(sizes == 101))$p.value)
  expect_gt(p, 1e-4)
})

test_that("rand() gives admissible labellings, and fixed sizes exactly", {
  x <- uniform_call("uniform_partitions_rand", 69, 6, 50, sizes = c(12L, 10L, 12L, 11L, 14L, 10L))
  expect_true(all(apply(x, 2, tabulate, nbins = 6) == c(12, 10, 12, 11, 14, 10)))
  x <- uniform_call("uniform_partitions_rand", 100, 10, 50, 5, 12)
  sizes <- apply(x, 2, tabulate, nbins = 10)
  expect_true(all(sizes >= 5 & sizes <= 12))
  # max_size at or above n_items, or infinite, is no bound.
  set.seed(1)
  a <- uniform_call("uniform_partitions_R", 30, 3, 20, 2)
  set.seed(1)
  expect_identical(uniform_call("uniform_partitions_R", 30, 3, 20, 2, Inf), a)
  set.seed(1)
  expect_identical(uniform_call("uniform_partitions_R", 30, 3, 20, 2, 30), a)
})

test_that("the C side refuses shapes that break the rules", {
  for (entry in c("uniform_partitions_R", "uniform_partitions_rand")) {
    call <- function(par, sizes = NULL) .Call(entry, par, sizes, PACKAGE = "varnokel")
    expect_error(call(c(10, 2, 1, 3, 2)), "'max_size' must be at least max\\(min_size, 1\\) = 3, not 2")
    expect_error(call(c(10, 2, 1, 0, 4)), "'n_items' must be at most n_clusters \\* max_size = 8, not 10")
    expect_error(call(c(10, 2, 1, 0, NA)), "'max_size' must be a number")
    expect_error(call(c(10, 2, 1, 0), c(5L, 4L)), "'sizes' must sum to n_items = 10")
    expect_error(call(c(10, 2, 1, 0), c(10L, 0L)), "'sizes' must be whole numbers >= 1")
    expect_error(call(c(10, 2, 1, 0), c(5L, NA)), "'sizes' must be whole numbers >= 1")
    expect_error(call(c(10, 2, 1, 0), c(5.5, 4.5)), "'sizes' must be whole numbers >= 1")
    expect_error(call(c(10, 2, 1, 0), 1:3), "'sizes' must be NULL or a numeric vector of length n_clusters (2)", fixed = TRUE)
    expect_error(call(c(10, 2, 1, 0), "a"), "'sizes' must be NULL or a numeric vector")
    # With sizes, min_size plays no part.
    expect_identical(sort(call(c(3, 2, 1, 5), c(1L, 2L))), c(1L, 2L, 2L))
  }
})

test_that("the fast streams honour max_size and fixed sizes, whatever the thread count", {
  local_rng_restore()
  fast <- function(par, threads, sizes = NULL) {
    matrix(.Call("fast_partitions", as.double(par), 1L, as.integer(threads), 1, sizes,
                 PACKAGE = "varnokel"), nrow = par[1])
  }
  for (threads in c(1, 3)) {
    set.seed(2)
    x <- fast(c(1003, 10, 40, 100, 101), threads)
    expect_true(all(apply(x, 2, tabulate, nbins = 10) %in% c(100, 101)))
    set.seed(2)
    y <- fast(c(71, 6, 40, 0), threads, c(12L, 10L, 12L, 11L, 14L, 12L))
    expect_true(all(apply(y, 2, tabulate, nbins = 6) == c(12, 10, 12, 11, 14, 12)))
    if (threads == 1) { x1 <- x; y1 <- y } else { expect_identical(x, x1); expect_identical(y, y1) }
  }
})

# The labels of items 1, 2 and n of a uniform labelling with fixed sizes are
# three draws without replacement from its multiset of labels (of classes of
# labels here, class_of the class of each cluster).
triple_law <- function(sizes, class_of) {
  s <- as.numeric(tapply(sizes, class_of, sum))
  cells <- expand.grid(a = seq_along(s), b = seq_along(s), c = seq_along(s))
  n <- sum(s)
  with(cells, s[a] * (s[b] - (b == a)) * (s[c] - (c == a) - (c == b)) / (n * (n - 1) * (n - 2)))
}
triple_fit <- function(x, class_of, law) {
  m <- length(unique(class_of))
  cls <- matrix(class_of[x[c(1, 2, nrow(x)), ]], nrow = 3)
  counts <- tabulate(cls[1, ] + m * (cls[2, ] - 1) + m^2 * (cls[3, ] - 1), m^3)
  suppressWarnings(chisq.test(counts, p = law)$p.value)
}

test_that("the transport step of large shapes places the labels exactly", {
  local_rng_restore()
  # 8192 items or more with at least 64 a cluster take the transport step:
  # 3 clusters move few items (drawn by position), 100 clusters many (a scan).
  cases <- list(list(sizes = c(4000L, 2500L, 1692L), class_of = 1:3),
                list(sizes = rep(c(62L, 102L), each = 50), class_of = rep(1:2, each = 50)))
  fast <- function(sizes, r) {
    par <- as.double(c(sum(sizes), length(sizes), r, 0))
    matrix(.Call("fast_partitions", par, 1L, 2L, 1, sizes, PACKAGE = "varnokel"), nrow = par[1])
  }
  r_gen <- function(sizes, r) uniform_call("uniform_partitions_R", sum(sizes), length(sizes), r,
                                            sizes = sizes)
  for (cs in cases) {
    law <- triple_law(cs$sizes, cs$class_of)
    for (draw in list(r_gen, fast)) {
      set.seed(31)
      x <- do.call(cbind, lapply(1:15, function(i) draw(cs$sizes, 200)))
      expect_true(all(apply(x, 2, tabulate, nbins = length(cs$sizes)) == cs$sizes))
      p <- triple_fit(x, cs$class_of, law)
      expect(p > 1e-4, sprintf("%d clusters: p = %g", length(cs$sizes), p))
    }
  }
  # Negative control: the law of other sizes fails.
  set.seed(31)
  x <- do.call(cbind, lapply(1:15, function(i) r_gen(cases[[1]]$sizes, 200)))
  expect_lt(triple_fit(x, 1:3, triple_law(c(2500L, 4000L, 1692L), 1:3)), 1e-4)
})
