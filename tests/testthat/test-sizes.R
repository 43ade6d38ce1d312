# max_size and sizes through random_partitions(): the arguments reach the
# entry points as the agreed interface says, and under the fast generator on
# two threads every admissible labelling is equally likely (exact
# enumeration, fixed seed, level 1e-4), each law with a negative control that
# a plausible fault fails. The law under R's generator and rand() through the
# entry points themselves: test-uniform-box.R.

# Wrong samplers of the kind a fault would make. Sizes drawn uniformly over
# the admissible size vectors (not by their share of the labellings), then
# shuffled:
sizes_uniform_over_vectors <- function(n, k, t, m, r) {
  vectors <- as.matrix(expand.grid(rep(list(t:m), k)))
  vectors <- vectors[rowSums(vectors) == n, , drop = FALSE]
  vapply(seq_len(r), function(i) sample(rep(seq_len(k), vectors[sample.int(nrow(vectors), 1), ])),
         integer(n))
}
# A shuffle that never leaves an item where it is (Sattolo's algorithm, the
# classic off-by-one of Fisher-Yates):
sattolo_shuffles <- function(sizes, r) {
  vapply(seq_len(r), function(i) {
    x <- rep(seq_along(sizes), sizes)
    for (j in rev(seq_along(x))[-length(x)]) {
      s <- sample.int(j - 1, 1)
      x[c(j, s)] <- x[c(s, j)]
    }
    x
  }, integer(sum(sizes)))
}

test_that("max_size and sizes reach the entry points: the same draws as the raw calls", {
  local_rng_restore()
  same <- function(label, wrapped, raw) {
    set.seed(41)
    a <- wrapped()
    set.seed(41)
    expect_identical(as.vector(a), raw(), label = label)
  }
  same("R, max_size", function() random_partitions(30, 4, 20, 5, max_size = 9),
       function() .Call("uniform_partitions_R", c(30, 4, 20, 5, 9), NULL, PACKAGE = "varnokel"))
  same("R, sizes", function() random_partitions(sizes = c(4, 1, 5), n_partitions = 20),
       function() .Call("uniform_partitions_R", c(10, 3, 20, 0), c(4L, 1L, 5L), PACKAGE = "varnokel"))
  same("fast, max_size, first_partition", function() {
    random_partitions(30, 4, 20, 5, max_size = 9, rng = "fast", threads = 2, first_partition = 7)
  }, function() .Call("fast_partitions", c(30, 4, 20, 5, 9), 1L, 2L, 7, NULL, PACKAGE = "varnokel"))
  same("fast, sizes", function() random_partitions(sizes = c(4, 1, 5), n_partitions = 20, rng = "fast"),
       function() .Call("fast_partitions", c(10, 3, 20, 0), 1L, 1L, 1, c(4L, 1L, 5L), PACKAGE = "varnokel"))
})

test_that("fast generator: every labelling with sizes in [max(min_size, 1), max_size] is equally likely", {
  local_rng_restore()
  cases <- list(c(n = 6, k = 3, s = 0, m = 2), c(n = 7, k = 3, s = 1, m = 3), c(n = 6, k = 2, s = 2, m = 4),
                c(n = 7, k = 4, s = 0, m = 2))
  for (cs in cases) {
    keys <- valid_keys(cs[["n"]], cs[["k"]], max(cs[["s"]], 1), cs[["m"]])
    set.seed(20261225)
    x <- random_partitions(cs[["n"]], cs[["k"]], 60 * length(keys), cs[["s"]], max_size = cs[["m"]],
                           rng = "fast", threads = 2)
    p <- uniform_fit(x, keys, cs[["k"]])
    expect(isTRUE(p > 1e-4), sprintf("n %g k %g s %g m %g: p = %g", cs[["n"]], cs[["k"]], cs[["s"]], cs[["m"]], p))
  }
  # Negative control: sizes uniform over the size vectors fail the same test.
  keys <- valid_keys(7, 3, 1, 3)
  set.seed(20261225)
  expect_lt(uniform_fit(sizes_uniform_over_vectors(7, 3, 1, 3, 60 * length(keys)), keys, 3), 1e-4)
})

test_that("fast generator: every labelling with cluster j of exactly sizes[j] items is equally likely", {
  local_rng_restore()
  for (sizes in list(c(1, 2, 3), c(2, 2), c(3, 1, 1, 2))) {
    keys <- valid_keys(sum(sizes), length(sizes), 1, sizes = sizes)
    set.seed(20261225)
    x <- random_partitions(sizes = sizes, n_partitions = 60 * length(keys), rng = "fast", threads = 2)
    p <- uniform_fit(x, keys, length(sizes))
    expect(isTRUE(p > 1e-4), sprintf("sizes %s: p = %g", paste(sizes, collapse = " "), p))
  }
  # Negative control: Sattolo's shuffle fails the same test.
  keys <- valid_keys(6, 3, 1, sizes = c(1, 2, 3))
  set.seed(20261225)
  expect_lt(uniform_fit(sattolo_shuffles(c(1, 2, 3), 60 * length(keys)), keys, 3), 1e-4)
})

test_that("sizes: exact sizes under every generator, from a vector or a table of counts", {
  feed <- table(datasets::chickwts$feed)
  for (rng in c("R", "fast", "rand")) {
    x <- random_partitions(sizes = feed, n_partitions = 999, rng = rng)
    expect_identical(dim(x), c(71L, 999L), label = rng)
    expect_true(all(apply(x, 2, tabulate, nbins = 6) == as.vector(feed)), label = rng)
    # n_items and n_clusters may be given when they agree.
    y <- random_partitions(20, 4, 3, sizes = c(2, 8, 5, 5), rng = rng)
    expect_true(all(apply(y, 2, tabulate, nbins = 4) == c(2, 8, 5, 5)), label = rng)
    expect_identical(random_partitions(sizes = 3, rng = rng), c(1L, 1L, 1L), label = rng)
  }
})

test_that("very unequal sizes of large shapes are met exactly under every generator", {
  local_rng_restore()
  # 8192 items or more, so the transport step: one cluster of nearly all
  # items beside 36 singletons (37 clusters, a partial last word of 32),
  # sizes doubling from 1, two giants beside many pairs, and singletons at
  # the end of 40 or 45 clusters, so that few clusters give and those at
  # the end (the sparse scan, its last word partial).
  cases <- list(c(9000, rep(1, 36)), 2^(0:13), c(rep(2, 40), 6000, 3000, 1),
                c(rep(330, 35), rep(1, 5)), c(rep(330, 40), rep(1, 5)))
  for (sizes in cases) for (rng in c("R", "fast", "rand")) for (threads in if (rng == "fast") 1:2 else 1) {
    set.seed(12)
    x <- random_partitions(sizes = sizes, n_partitions = 20, rng = rng, threads = threads)
    expect_true(all(cluster_sizes(x, length(sizes)) == sizes),
                label = sprintf("%s, %d threads, %d clusters", rng, threads, length(sizes)))
  }
})

test_that("a shape where every size is fixed by min_size = max_size is a valid call", {
  # (n, k, size): n = k * size, so every labelling has the same sizes.
  cases <- list(c(6, 3, 2), c(10, 5, 2), c(4, 4, 1), c(9, 3, 3), c(1, 1, 1))
  for (cs in cases) for (rng in c("R", "fast", "rand")) {
    x <- random_partitions(cs[1], cs[2], 50, min_size = cs[3], max_size = cs[3], rng = rng, drop = FALSE)
    expect_true(all(cluster_sizes(x, cs[2]) == cs[3]), label = paste(c(cs, rng), collapse = " "))
  }
})

# Balanced folds: n %/% k and ceiling(n / k) items; which folds get the
# larger size is uniform: each of the k folds in 3 of 10 partitions.
test_that("balanced folds with the fast generator: sizes n %/% k or ceiling(n / k), the larger ones on random folds", {
  local_rng_restore()
  larger_fit <- function(x) {
    sizes <- apply(x, 2, tabulate, nbins = 10)
    if (!all(sizes == 100 | sizes == 101) || !all(colSums(sizes == 101) == 3)) return(NA)
    chisq.test(rowSums(sizes == 101))$p.value
  }
  set.seed(99)
  x <- random_partitions(1003, 10, 2000, min_size = 1003 %/% 10, max_size = ceiling(1003 / 10),
                         rng = "fast", threads = 2)
  p <- larger_fit(x)
  expect(isTRUE(p > 1e-4), sprintf("p = %g", p))
  # Negative control: the larger sizes on folds 1 to 3 in a fifth of the
  # partitions, on random folds in the others, fail.
  set.seed(99)
  biased <- vapply(1:2000, function(i) {
    big <- if (runif(1) < 0.2) 1:3 else sample.int(10, 3)
    sample(rep(1:10, 100 + tabulate(big, 10)))
  }, integer(1003))
  expect_lt(larger_fit(biased), 1e-4)
})
