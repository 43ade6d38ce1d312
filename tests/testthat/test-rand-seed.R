# rng = "rand" seeds rand() from the clock's whole second: a call that reuses
# the previous such call's second warns, with the user's call; the first call
# of a process and a call in a later second do not.

rand_call <- function(method) varnokel::random_partitions(10, 3, 4, method = method, rng = "rand")

# Runs f() in a second of the seed's clock after the one it is called in.
in_next_second <- function(f) {
  t0 <- seed_clock_second()
  while (seed_clock_second() == t0) Sys.sleep(0.01)
  f()
}

test_that("a rand() call in the previous call's second warns, one in a later second does not", {
  op <- options(varnokel.warn_clock_second = TRUE)
  on.exit(options(op), add = TRUE)
  for (method in c("uniform", "complete")) {
    for (attempt in 1:20) {
      t0 <- seed_clock_second()
      a <- suppressWarnings(rand_call(method))
      w <- tryCatch(rand_call(method), varnokel_warning_clock_second = function(w) w)
      if (seed_clock_second() == t0) break
    }
    expect_s3_class(w, "varnokel_warning_clock_second")
    expect_identical(w$call, quote(varnokel::random_partitions(10, 3, 4, method = method, rng = "rand")))
    expect_match(conditionMessage(w), "same clock second", fixed = TRUE)
    expect_no_warning(in_next_second(function() rand_call(method)))
  }
})

test_that("the first rand() call of a process does not warn, the next in its second does", {
  cl <- parallel::makePSOCKcluster(1)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
  got <- parallel::clusterCall(cl, function() {
    clock <- function() .Call("seed_clock_second_native", PACKAGE = "varnokel")
    classes <- function(f) tryCatch({ f(); "none" }, warning = function(w) class(w)[1])
    first <- classes(function() varnokel::random_partitions(5, 2, rng = "rand"))
    repeat {
      t0 <- clock()
      suppressWarnings(varnokel::random_partitions(5, 2, rng = "rand"))
      second <- classes(function() varnokel::random_partitions(5, 2, rng = "rand"))
      if (clock() == t0) break
    }
    c(first, second)
  })[[1]]
  expect_identical(got, c("none", "varnokel_warning_clock_second"))
})

test_that("the option varnokel.warn_clock_second = FALSE silences the warning", {
  op <- options(varnokel.warn_clock_second = FALSE)
  on.exit(options(op), add = TRUE)
  for (attempt in 1:20) {
    t0 <- seed_clock_second()
    expect_no_warning(for (i in 1:3) rand_call("uniform"))
    if (seed_clock_second() == t0) break
  }
})

test_that("two rand() calls in one clock second agree whatever rand() drew before them", {
  # The first call of each pair follows one of method complete, which leaves
  # rand() far from a fresh seed, the second follows the first: a call that
  # took its key from rand() before seeding it would differ.
  complete <- function() varnokel::random_partitions(12, 3, 5, method = "complete", rng = "rand")
  calls <- list(
    two_level = function() varnokel::random_partitions(20, 6, 50, min_size = 3, max_size = 4, rng = "rand"),
    strata = function() varnokel::random_partitions(12, 3, 5, strata = factor(rep(1:2, 6)), rng = "rand"),
    complete = complete
  )
  for (name in names(calls)) {
    for (attempt in 1:20) {
      t0 <- seed_clock_second()
      complete()
      a <- calls[[name]]()
      b <- calls[[name]]()
      if (seed_clock_second() == t0) break
    }
    expect_identical(a, b, label = name)
  }
})
