# Method "uniform" through its .Call entry points: every valid labelling
# equally likely (exact enumeration), the size of cluster 1 against its
# exact law where enumeration is out of reach, and exchangeable items. Each
# statistical check runs at the fixed level 1e-4 with a fixed seed, and its
# negative control (the complete method, or a wrong law) shows it can fail.

uniform_R <- function(n, k, r, s = 0) {
  matrix(.Call("uniform_partitions_R", c(n, k, r, s), NULL, PACKAGE = "varnokel"), nrow = n)
}
complete_R <- function(n, k, r, s = 0) {
  matrix(.Call("random_partitions_R", c(n, k, r, s), PACKAGE = "varnokel"), nrow = n)
}

test_that("every valid labelling is equally likely (exact enumeration)", {
  local_rng_restore()
  cases <- list(c(4, 2, 0), c(6, 3, 2), c(7, 3, 1), c(8, 4, 2), c(5, 5, 0))
  for (cs in cases) {
    n <- cs[1]; k <- cs[2]; s <- cs[3]
    keys <- valid_keys(n, k, max(s, 1))
    set.seed(20261222)
    p <- uniform_fit(uniform_R(n, k, 60 * length(keys), s), keys, k)
    expect(!is.na(p), sprintf("n %g k %g: a labelling outside the valid ones", n, k))
    expect(isTRUE(p > 1e-4), sprintf("n %g k %g s %g: p = %g", n, k, s, p))
  }
  # Negative control: the complete method fails the same test.
  keys <- valid_keys(7, 3, 1)
  set.seed(20261222)
  expect_lt(uniform_fit(complete_R(7, 3, 60 * length(keys), 1), keys, 3), 1e-4)
})

# Exact law of the size of cluster 1: P(c_1 = x) = dbinom(x, n, 1/k)
# B(n - x, k - 1) / B(n, k), with B(N, c) the probability that N uniform
# labels in 1..c give every cluster >= t.
size1_law <- function(n, k, t) {
  B <- matrix(0, n + 1, k)  # B[N + 1, c]
  B[, 1] <- as.numeric(0:n >= t)
  for (c in seq_len(k)[-1]) {
    for (N in 0:n) {
      x <- t:N
      if (N >= t) B[N + 1, c] <- sum(dbinom(x, N, 1 / c) * B[N - x + 1, c - 1])
    }
  }
  x <- 0:n
  p <- dbinom(x, n, 1 / k) * B[n - x + 1, k - 1] / B[n + 1, k]
  p[x < t] <- 0
  p
}

# p-value of the drawn sizes against law (values 0..n), pooling the values
# of small expected counts into their neighbours.
size_fit <- function(sizes, law) {
  expected <- law * length(sizes)
  observed <- tabulate(sizes + 1, length(law))
  bins <- pmin(cumsum(expected) %/% 20, (sum(expected) %/% 20) - 1)
  e <- tapply(expected, bins, sum); o <- tapply(observed, bins, sum)
  if (any(o[e == 0] > 0)) return(0)
  o <- o[e > 0]; e <- e[e > 0]
  stat <- sum((o - e)^2 / e)
  pchisq(stat, length(e) - 1, lower.tail = FALSE)
}

test_that("the size of cluster 1 follows its exact law, whichever sampler runs", {
  local_rng_restore()
  # (n, k, t, partitions per call, calls): shapes whose sizes are drawn
  # (not i.i.d. labels), one of them a partition per call, and the table
  # again for min_size 3.
  cases <- list(c(60, 7, 3, 2000, 1), c(1000, 13, 20, 100, 20), c(300, 30, 1, 1, 1500),
                c(100, 50, 1, 2000, 1))
  for (cs in cases) {
    n <- cs[1]; k <- cs[2]; t <- cs[3]
    set.seed(7)
    sizes <- unlist(lapply(seq_len(cs[5]), function(i) colSums(uniform_R(n, k, cs[4], t) == 1)))
    law <- size1_law(n, k, t)
    expect_true(all(sizes >= t))
    p <- size_fit(sizes, law)
    expect(p > 1e-4, sprintf("n %g k %g t %g: p = %g", n, k, t, p))
  }
  # Negative control: the law of one cluster more fails.
  set.seed(7)
  sizes <- colSums(uniform_R(60, 7, 2000, 3) == 1)
  expect_lt(size_fit(sizes, size1_law(60, 8, 3)), 1e-4)
})

test_that("items are exchangeable: every position has the same label frequencies", {
  local_rng_restore()
  set.seed(11)
  freq <- function(x) t(apply(x, 1, tabulate, nbins = 3))
  p_uniform <- suppressWarnings(chisq.test(freq(uniform_R(8, 3, 1e5, 0)))$p.value)
  expect_gt(p_uniform, 1e-4)
  # Negative control: the complete method's last items differ (see ?random_partitions).
  set.seed(11)
  expect_lt(suppressWarnings(chisq.test(freq(complete_R(8, 3, 1e5, 0)))$p.value), 1e-4)
})

test_that("the same seed gives the same partitions; both generators give valid ones", {
  local_rng_restore()
  set.seed(3)
  a <- uniform_R(50, 6, 20, 4)
  set.seed(3)
  expect_identical(uniform_R(50, 6, 20, 4), a)
  for (x in list(a, matrix(.Call("uniform_partitions_rand", c(50, 6, 20, 4), NULL, PACKAGE = "varnokel"), 50))) {
    expect_true(all(apply(x, 2, function(p) all(tabulate(p, 6) >= 4) && all(p >= 1 & p <= 6))))
  }
  # One cluster, and sizes fixed at t: only the arrangement is random.
  expect_identical(uniform_R(5, 1, 2), matrix(1L, 5, 2))
  x <- uniform_R(12, 4, 30, 3)
  expect_true(all(apply(x, 2, tabulate, nbins = 4) == 3))
  expect_identical(dim(uniform_R(5, 2, 0)), c(5L, 0L))
})

test_that("many clusters of ten items (the block sampler) give surjections, reproducibly", {
  local_rng_restore()
  # 3e5 items in 3e4 clusters: about 1.4 clusters of an i.i.d. labelling
  # are empty, so blocks with one redraw in most partitions. rand() is
  # seeded from the clock's seconds: its two calls fall in one second.
  n <- 3e5
  k <- 3e4
  for (rng in c("R", "rand", "fast")) {
    call <- function(threads = 1) {
      set.seed(8)
      random_partitions(n, k, 2, rng = rng, threads = threads)
    }
    pair <- if (rng == "rand") twice_in_one_second(call) else list(call(), call(if (rng == "fast") 2 else 1))
    expect_identical(pair[[1]], pair[[2]], label = rng)
    expect_true(all(cluster_sizes(pair[[1]], k) >= 1), info = rng)
  }
})
