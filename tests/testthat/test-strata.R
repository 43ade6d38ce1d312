# Stratified partitions: every labelling that meets the balance within the
# strata and the bounds on the totals (or the exact counts per stratum)
# equally likely, checked by full enumeration under every generator and with
# threads, at a strict fixed level with fixed seeds; the by-hand loop
# (uniform within each stratum, no overall balance) as the control that the
# same test rejects.

# The keys (labelling_keys()) of every labelling of the items with strata
# st into k clusters that ok(tab) accepts, tab the strata x clusters counts.
strata_keys <- function(st, k, ok) {
  all <- as.matrix(expand.grid(rep(list(seq_len(k)), length(st))))
  keep <- apply(all, 1, function(x) ok(table(factor(st), factor(x, levels = seq_len(k)))))
  labelling_keys(t(all[keep, , drop = FALSE]), k)
}
within_balance <- function(tab) {
  m <- rowSums(tab)
  all(tab >= m %/% ncol(tab) & tab <= ceiling(m / ncol(tab)))
}

# Shapes: strata (with the items of a stratum apart), k, the call's other
# arguments, and what the counts must meet.
strata_shapes <- list(
  balanced = list(st = c(1, 2, 1, 3, 2, 1, 3), k = 2, args = list(balanced = TRUE),
                  ok = function(tab) within_balance(tab) && all(colSums(tab) %in% 3:4)),
  bounds = list(st = c("a", "d", "b", "d", "c"), k = 3, args = list(max_size = 2),
                ok = function(tab) within_balance(tab) && all(colSums(tab) %in% 1:2)),
  none = list(st = c(1, 1, 2, 2, 2, 3), k = 2, args = list(),
              ok = function(tab) within_balance(tab) && all(colSums(tab) >= 1)),
  counts = list(st = c(1, 2, 1, 2, 1, 2), k = 3,
                args = list(sizes = matrix(c(1, 0, 2, 1, 0, 2), 2)),
                ok = function(tab) all(tab == matrix(c(1, 0, 2, 1, 0, 2), 2)))
)
draw_shape <- function(shape, draws, rng, ...) {
  do.call(random_partitions, c(list(length(shape$st), shape$k, draws), shape$args,
                              list(strata = shape$st, rng = rng, ...)))
}

test_that("every admissible labelling is equally likely, under every generator and with threads", {
  local_rng_restore()
  for (name in names(strata_shapes)) {
    shape <- strata_shapes[[name]]
    keys <- strata_keys(shape$st, shape$k, shape$ok)
    draws <- 80 * length(keys)
    set.seed(20270105)
    runs <- list(R = draw_shape(shape, draws, "R"),
                 fast = draw_shape(shape, draws, "fast", threads = 3),
                 rand = draw_shape(shape, draws, "rand"))
    for (rng in names(runs))
      expect_gt(uniform_fit(runs[[rng]], keys, shape$k), 1e-4, label = paste(name, rng))
  }
})

test_that("the by-hand loop, uniform within each stratum, fails the same test when balance is asked overall", {
  local_rng_restore()
  shape <- strata_shapes$balanced
  keys <- strata_keys(shape$st, shape$k, shape$ok)
  set.seed(20270105)
  by_hand <- replicate(80 * length(keys), {
    x <- integer(length(shape$st))
    for (s in unique(shape$st)) {
      at <- which(shape$st == s)
      x[at] <- sample(rep_len(seq_len(shape$k), length(at)))
    }
    x
  })
  expect_false(isTRUE(uniform_fit(by_hand, keys, shape$k) > 1e-4))
})

test_that("the fast streams: the same partitions for every thread count and in chunks", {
  local_rng_restore()
  st <- rep(1:7, c(13, 40, 7, 22, 9, 31, 3))
  call <- function(...) random_partitions(125, 4, balanced = TRUE, strata = st, rng = "fast", ...)
  set.seed(3)
  whole <- call(n_partitions = 60, threads = 1)
  set.seed(3)
  expect_identical(call(n_partitions = 60, threads = 4), whole)
  set.seed(3)
  expect_identical(call(n_partitions = 20, first_partition = 41), whole[, 41:60])
})

test_that("large shapes keep both balances in every partition", {
  local_rng_restore()
  set.seed(11)
  # 20 strata into 7 clusters; 3 strata into 25 clusters (beyond the sets
  # that the proposal draws as masks).
  shapes <- list(list(st = factor(sample(letters[1:20], 5003, TRUE)), k = 7),
                 list(st = sample(3, 1000, TRUE), k = 25))
  for (shape in shapes) for (rng in c("R", "fast", "rand")) {
    n <- length(shape$st)
    x <- random_partitions(n, shape$k, 5, balanced = TRUE, strata = shape$st, rng = rng)
    for (p in 1:5) {
      tab <- table(shape$st, factor(x[, p], levels = seq_len(shape$k)))
      expect_true(within_balance(tab))
      expect_true(all(colSums(tab) %in% c(n %/% shape$k, ceiling(n / shape$k))))
    }
  }
})

test_that("a shape the exact sampler cannot serve is refused with a reason, R's generator untouched", {
  # 200 strata of 17 items into 20 clusters, balanced: every cluster must get
  # exactly 170 of the strata's one-item remainders, which redrawing the
  # remainders' clusters meets too rarely (and 20 clusters are beyond the
  # table).
  st <- rep(1:200, each = 17)
  for (rng in c("R", "fast", "rand")) {
    set.seed(1)
    before <- .Random.seed
    expect_error(random_partitions(3400, 20, balanced = TRUE, strata = st, rng = rng),
                 class = "varnokel_error_argument", "the exact sampler cannot serve this shape")
    expect_identical(.Random.seed, before)
  }
})
