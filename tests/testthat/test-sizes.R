# max_size and sizes (method uniform): every admissible labelling equally
# likely, by exact enumeration, under R's generator and the fast one on two
# threads (fixed seeds, level 1e-4), each with a negative control that a
# plausible fault fails; rand(), seeded from the clock, only for what must
# hold. Balanced folds, tables of counts as sizes.

# The generators whose draws a seed fixes, as random_partitions() arguments.
seeded_generators <- list(R = list(rng = "R"), fast = list(rng = "fast", threads = 2))
draw_with <- function(gen, ...) do.call(random_partitions, c(list(...), gen))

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

test_that("max_size: every labelling with sizes in [max(min_size, 1), max_size] is equally likely", {
  skip_until_native_takes("max_size")
  local_rng_restore()
  cases <- list(c(n = 6, k = 3, s = 0, m = 2), c(n = 7, k = 3, s = 1, m = 3), c(n = 6, k = 2, s = 2, m = 4),
                c(n = 7, k = 4, s = 0, m = 2))
  for (gen in names(seeded_generators)) for (cs in cases) {
    keys <- valid_keys(cs[["n"]], cs[["k"]], max(cs[["s"]], 1), cs[["m"]])
    set.seed(20261225)
    x <- draw_with(seeded_generators[[gen]], cs[["n"]], cs[["k"]], 60 * length(keys), cs[["s"]],
                   max_size = cs[["m"]])
    p <- uniform_fit(x, keys, cs[["k"]])
    expect(isTRUE(p > 1e-4), sprintf("%s, n %g k %g s %g m %g: p = %g", gen, cs[["n"]], cs[["k"]],
                                      cs[["s"]], cs[["m"]], p))
  }
  # Negative control: sizes uniform over the size vectors fail the same test.
  keys <- valid_keys(7, 3, 1, 3)
  set.seed(20261225)
  expect_lt(uniform_fit(sizes_uniform_over_vectors(7, 3, 1, 3, 60 * length(keys)), keys, 3), 1e-4)
})

test_that("sizes: every labelling with cluster j of exactly sizes[j] items is equally likely", {
  skip_until_native_takes("sizes")
  local_rng_restore()
  for (gen in names(seeded_generators)) for (sizes in list(c(1, 2, 3), c(2, 2), c(3, 1, 1, 2))) {
    n <- sum(sizes)
    k <- length(sizes)
    keys <- valid_keys(n, k, 1, sizes = sizes)
    set.seed(20261225)
    x <- draw_with(seeded_generators[[gen]], sizes = sizes, n_partitions = 60 * length(keys))
    p <- uniform_fit(x, keys, k)
    expect(isTRUE(p > 1e-4), sprintf("%s, sizes %s: p = %g", gen, paste(sizes, collapse = " "), p))
  }
  # Negative control: Sattolo's shuffle fails the same test.
  keys <- valid_keys(6, 3, 1, sizes = c(1, 2, 3))
  set.seed(20261225)
  expect_lt(uniform_fit(sattolo_shuffles(c(1, 2, 3), 60 * length(keys)), keys, 3), 1e-4)
})

test_that("sizes: exact sizes under every generator, from a vector or a table of counts", {
  skip_until_native_takes("sizes")
  feed <- table(datasets::chickwts$feed)
  for (rng in c("R", "fast", "rand")) {
    x <- random_partitions(sizes = feed, n_partitions = 999, rng = rng)
    expect_identical(dim(x), c(71L, 999L), label = rng)
    expect_true(all(apply(x, 2, tabulate, nbins = 6) == as.vector(feed)), label = rng)
    # n_items and n_clusters may be given when they agree.
    y <- random_partitions(20, 4, 3, sizes = c(2, 8, 5, 5), rng = rng)
    expect_true(all(apply(y, 2, tabulate, nbins = 4) == c(2, 8, 5, 5)), label = rng)
    expect_identical(tabulate(random_partitions(sizes = 3, rng = rng)), 3L, label = rng)
  }
})

# Balanced folds: n %/% k and ceiling(n / k) items; which folds get the
# larger size is uniform: each of the k folds in 3 of 10 partitions.
test_that("balanced folds: sizes n %/% k or ceiling(n / k), the larger ones on random folds", {
  skip_until_native_takes("max_size")
  local_rng_restore()
  larger_fit <- function(x) {
    sizes <- apply(x, 2, tabulate, nbins = 10)
    if (!all(sizes == 100 | sizes == 101) || !all(colSums(sizes == 101) == 3)) return(NA)
    chisq.test(rowSums(sizes == 101))$p.value
  }
  for (rng in c("R", "fast")) {
    set.seed(99)
    x <- random_partitions(1003, 10, 2000, min_size = 1003 %/% 10, max_size = ceiling(1003 / 10), rng = rng)
    p <- larger_fit(x)
    expect(isTRUE(p > 1e-4), sprintf("%s: p = %g", rng, p))
  }
  x <- random_partitions(1003, 10, 50, min_size = 100, max_size = 101, rng = "rand")
  expect_true(all(apply(x, 2, tabulate, nbins = 10) %in% c(100, 101)))
  # Negative control: the larger sizes on folds 1 to 3 in a fifth of the
  # partitions, on random folds in the others, fail.
  set.seed(99)
  biased <- vapply(1:2000, function(i) {
    big <- if (runif(1) < 0.2) 1:3 else sample.int(10, 3)
    sample(rep(1:10, 100 + tabulate(big, 10)))
  }, integer(1003))
  expect_lt(larger_fit(biased), 1e-4)
})
