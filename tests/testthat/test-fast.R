# rng = "fast": the same result for every thread count, set.seed() governs it
# through exactly four draws of R's generator, and partition p does not
# depend on how many partitions a call makes.

test_that("every thread count gives the same partitions and repairs", {
  local_rng_restore()
  labels <- local({
    set.seed(5)
    sample.int(6L, 40L * 300L, replace = TRUE, prob = c(20, 1, 1, 1, 1, 1))
  })
  runs <- lapply(test_thread_counts(), function(threads) {
    set.seed(11)
    list(fast_generate(20, 5, 5000, 2, threads),   # labels in one word, repair
         fast_generate(150, 70, 400, 2, threads),  # labels in scratch, repair
         fast_repair_call(labels, 40, 6, 300, 5, threads))
  })
  for (run in runs[-1]) expect_identical(run, runs[[1]])
  expect_true(partitions_ok(20, 5, 5000, 2)(runs[[1]][[1]]))
  expect_true(partitions_ok(150, 70, 400, 2)(runs[[1]][[2]]))
  expect_true(repaired_ok(labels, 40, 6, 5)(runs[[1]][[3]]))
})

test_that("set.seed reproduces, another seed differs, R's stream moves on by 4 draws", {
  local_rng_restore()
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG", "Knuth-TAOCP-2002")) {
    RNGkind(kind)
    set.seed(7)
    reference <- runif(5)
    set.seed(7)
    a <- fast_generate(30, 4, 50, 3)
    expect_identical(runif(1), reference[5], label = kind)
    set.seed(7)
    b <- fast_repair_call(rep(1L, 60), 30, 2, 2, 10)
    expect_identical(runif(1), reference[5], label = kind)
    set.seed(7)
    expect_identical(fast_generate(30, 4, 50, 3, threads = 2L), a, label = kind)
    set.seed(8)
    expect_false(identical(fast_generate(30, 4, 50, 3), a), label = kind)
    set.seed(8)
    expect_false(identical(fast_repair_call(rep(1L, 60), 30, 2, 2, 10), b), label = kind)
  }
})

test_that("chunks from their first stream index bind to one call; first is checked", {
  local_rng_restore()
  for (method in 0:1) {
    set.seed(4)
    whole <- matrix(fast_generate(9, 3, 40, 2, threads = 2L, method = method), nrow = 9)
    starts <- c(1, 6, 19, 26)
    ends <- c(starts[-1] - 1, 40)
    bound <- do.call(cbind, lapply(seq_along(starts), function(i) {
      set.seed(4)
      matrix(fast_generate(9, 3, ends[i] - starts[i] + 1, 2, threads = i %% 2 + 1,
                           method = method, first = starts[i]), nrow = 9)
    }))
    expect_identical(bound, whole, label = paste("method", method))
  }
  last <- 2^53 - 2
  expect_length(fast_generate(9, 3, 3, 2, first = last), 27)
  msg <- function(hi, shown) sprintf("'first' must be a whole number from 1 to %s, not %s", hi, shown)
  expect_error(fast_generate(9, 3, 3, 2, first = last + 2), msg("9007199254740990", "9.00719925474099e+15"),
               fixed = TRUE)
  for (bad in list(0, 1.5, NA, -Inf))
    expect_error(fast_generate(9, 3, 3, 2, first = bad), "'first' must be a whole number from 1 to")
  expect_error(.Call("fast_partitions", c(9, 3, 3, 2), 0L, 1L, c(1, 2), NULL, PACKAGE = "varnokel"),
               "'first' must be a single whole number")
  expect_error(.Call("fast_partitions", c(9, 3, 3, 2), 0L, 1L, 1, 1:3, PACKAGE = "varnokel"),
               "'sizes' must be NULL")
})

test_that("partition p is the same whatever n_partitions is", {
  local_rng_restore()
  set.seed(3)
  few <- fast_generate(30, 4, 10, 3)
  set.seed(3)
  many <- fast_generate(30, 4, 3000, 3, threads = 2L)
  expect_identical(many[seq_along(few)], few)
})

# The prefix labels (the first n - k + 1 of each partition) are independent
# uniform draws: their counts, the pairs of neighbours within a partition and
# the pairs of first labels of neighbouring partitions, each against the
# uniform law with a chi-squared test at 1e-4 (fixed seed). The control
# shows that the same tests catch a 3 % excess of one label and a 5 % chance
# of repeating the previous label.
prefix_p_values <- function(x, n, k) {
  m <- matrix(x, nrow = n)[seq_len(n - k + 1), , drop = FALSE]
  within <- table(factor(m[-nrow(m), ], 1:k), factor(m[-1, ], 1:k))
  across <- table(factor(m[1, -ncol(m)], 1:k), factor(m[1, -1], 1:k))
  c(counts = chisq.test(tabulate(m, k))$p.value,
    within = chisq.test(as.vector(within))$p.value,
    across = chisq.test(as.vector(across))$p.value)
}

test_that("prefix labels pass goodness-of-fit tests; the control fails them", {
  local_rng_restore()
  n <- 40; k <- 7; r <- 6000
  set.seed(2024)
  x <- fast_generate(n, k, r, 0, threads = 2L)
  p <- prefix_p_values(x, n, k)
  expect_true(all(p > 1e-4), label = paste(names(p), signif(p, 3), collapse = ", "))

  m <- matrix(x, nrow = n)
  biased <- m
  extra <- seq(1, length(m), by = 33)
  biased[extra] <- 1L
  expect_lt(prefix_p_values(biased, n, k)[["counts"]], 1e-4)
  sticky <- m
  for (i in 2:(n - k + 1)) {
    repeat_it <- runif(r) < 0.05
    sticky[i, repeat_it] <- sticky[i - 1, repeat_it]
  }
  expect_lt(prefix_p_values(sticky, n, k)[["within"]], 1e-4)
  first <- m
  first[1, -1] <- ifelse(runif(r - 1) < 0.05, first[1, -r], first[1, -1])
  expect_lt(prefix_p_values(first, n, k)[["across"]], 1e-4)
})

test_that("method uniform: the same for every thread count, every labelling equally likely", {
  local_rng_restore()
  runs <- lapply(test_thread_counts(), function(threads) {
    set.seed(12)
    list(fast_generate(7, 3, 3000, 1, threads, method = 1L),
         fast_generate(500, 40, 300, 5, threads, method = 1L))
  })
  for (run in runs[-1]) expect_identical(run, runs[[1]])
  keys <- valid_keys(7, 3, 1)
  set.seed(21)
  fast <- matrix(fast_generate(7, 3, 60 * length(keys), 1, threads = 2L, method = 1L), nrow = 7)
  expect_gt(uniform_fit(fast, keys, 3), 1e-4)
  # Negative control: method complete under the same generator fails it.
  set.seed(21)
  complete <- matrix(fast_generate(7, 3, 60 * length(keys), 1, threads = 2L), nrow = 7)
  expect_lt(uniform_fit(complete, keys, 3), 1e-4)
})

test_that("random_partitions() and repair_min_size() reach the fast entry points", {
  local_rng_restore()
  for (method in c("complete", "uniform")) {
    set.seed(9)
    a <- random_partitions(30, 4, 20, 2, method = method, rng = "fast", threads = 2)
    set.seed(9)
    b <- fast_generate(30, 4, 20, 2, method = as.integer(method == "uniform"))
    expect_identical(as.vector(a), b)
  }
  set.seed(9)
  a <- repair_min_size(rep(1L, 30), 3, 5, rng = "fast", threads = 2)
  set.seed(9)
  expect_identical(as.vector(a), fast_repair_call(rep(1L, 30), 30, 3, 1, 5))
})

test_that("a call of empty partitions returns promptly or stops at a time limit", {
  got <- tryCatch({
    setTimeLimit(elapsed = 1, transient = TRUE)
    dim(random_partitions(0, 1, .Machine$integer.max, rng = "fast"))
  }, error = function(e) "stopped", finally = setTimeLimit())
  expect_true(identical(got, c(0L, .Machine$integer.max)) || identical(got, "stopped"))
})
