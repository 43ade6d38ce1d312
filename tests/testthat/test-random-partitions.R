test_that("results are integer matrices with every label and the sizes asked for", {
  cases <- list(
    list(n = 20, k = 5, r = 40, s = 2),
    list(n = 7, k = 7, r = 30, s = 1),
    list(n = 13, k = 13, r = 20, s = 0),
    list(n = 60, k = 20, r = 15, s = 3),
    list(n = 5, k = 1, r = 3, s = 4),
    list(n = 30, k = 6, r = 10, s = 5)
  )
  for (rng in c("R", "rand")) for (case in cases) {
    label <- sprintf("rng %s, n %d, k %d, r %d, s %d", rng, case$n, case$k, case$r, case$s)
    x <- random_partitions(case$n, case$k, case$r, case$s, rng = rng)
    expect_true(is.matrix(x) && is.integer(x), label = label)
    expect_identical(dim(x), as.integer(c(case$n, case$r)), label = label)
    sizes <- apply(x, 2, tabulate, nbins = case$k)
    expect_true(all(x >= 1 & x <= case$k), label = label)
    expect_true(all(sizes >= max(1, case$s)), label = label)
  }
})

test_that("edge shapes: no partitions, no items, one item short of the clusters", {
  expect_identical(random_partitions(10, 3, 0), matrix(integer(0), 10, 0))
  expect_identical(random_partitions(10, 3, 0, rng = "rand"), matrix(integer(0), 10, 0))
  expect_warning(x <- random_partitions(0, 1, 3), class = "varnokel_warning_empty_cluster")
  expect_identical(x, matrix(integer(0), 0, 3))
})

test_that("one item short of the clusters: distinct labels, label n_clusters missing, a classed warning", {
  for (rng in c("R", "rand")) {
    w <- NULL
    x <- withCallingHandlers(random_partitions(4, 5, 50, rng = rng), warning = function(cond) {
      w <<- cond
      invokeRestart("muffleWarning")
    })
    expect_s3_class(w, "varnokel_warning_empty_cluster")
    expect_s3_class(w, "varnokel_warning")
    expect_match(conditionMessage(w), "n_items = 4 is below n_clusters = 5: label 5 stays empty")
    expect_identical(conditionCall(w)[[1]], quote(random_partitions))
    expect_true(all(apply(x, 2, function(col) identical(sort(col), 1:4))), label = rng)
  }
  x <- suppressWarnings(random_partitions(29, 30, 20))
  expect_true(all(x != 30L))
  expect_silent(random_partitions(5, 5))
})

test_that("every draw comes from R's generator, in order, and its state is saved", {
  local_rng_restore()
  for (kind in c("Rejection", "Rounding")) {
    suppressWarnings(RNGkind("Mersenne-Twister", "Inversion", kind))
    set.seed(42)
    got <- random_partitions(9, 2, 6)
    after <- rng_state()
    set.seed(42)
    expect_identical(got, plain_generate(9, 2, 6), label = kind)
    expect_identical(after, rng_state(), label = kind)
  }
  # sample.kind changes the draws, so it must change the result too.
  suppressWarnings(RNGkind(sample.kind = "Rounding"))
  set.seed(7)
  rounding <- random_partitions(50, 3, 4)
  RNGkind(sample.kind = "Rejection")
  set.seed(7)
  expect_false(identical(random_partitions(50, 3, 4), rounding))
})

test_that("set.seed reproduces results, and rng = 'rand' leaves R's generator alone", {
  local_rng_restore()
  set.seed(123)
  a <- random_partitions(40, 6, 25, 4)
  set.seed(123)
  expect_identical(random_partitions(40, 6, 25, 4), a)
  set.seed(124)
  expect_false(identical(random_partitions(40, 6, 25, 4), a))

  set.seed(5)
  before <- rng_state()
  random_partitions(40, 6, 25, 4, rng = "rand")
  expect_identical(rng_state(), before)
})

test_that("rng = 'rand' is seeded from the clock: equal results within one second", {
  pair <- twice_in_one_second(function() random_partitions(50, 6, 20, 3, rng = "rand"))
  expect_identical(pair[[1]], pair[[2]])
})
