# Shapes of partitions that every generating entry point must draw right:
# (n_items, n_clusters, n_partitions, min_size).
shapes <- list(
  "small k with repair" = c(20, 5, 40, 2),
  "n = k is a permutation" = c(7, 7, 30, 1),
  "k 13, every cluster one item" = c(13, 13, 20, 0),
  "more than 13 clusters, sizes fixed at min_size" = c(60, 20, 15, 3),
  "one cluster" = c(5, 1, 3, 4),
  "exactly balanced" = c(30, 6, 10, 5)
)

# Each entry point as a function of a shape, giving its labels as a vector.
generating_entries <- list(
  "random_cluster_C" = function(p) native_generate(p),
  "random_partitions_R" = function(p) .Call("random_partitions_R", p, PACKAGE = "varnokel"),
  "fast_partitions, 2 threads" = function(p) fast_generate(p[1], p[2], p[3], p[4], threads = 2L)
)
for (rng in c("R", "fast", "rand")) for (method in c("uniform", "complete")) {
  generating_entries[[sprintf("random_partitions(method = \"%s\", rng = \"%s\")", method, rng)]] <-
    local({
      m <- method
      g <- rng
      function(p) as.vector(random_partitions(p[1], p[2], p[3], p[4], method = m, rng = g))
    })
}

test_that("every entry point gives integer labels, every cluster present and at least min_size", {
  for (entry in names(generating_entries)) for (shape in names(shapes)) {
    p <- shapes[[shape]]
    x <- generating_entries[[entry]](p)
    expect(partitions_ok(p[1], p[2], p[3], p[4])(x), paste0(entry, ", ", shape))
  }
})

test_that("one partition is a vector unless drop = FALSE; more or none are matrices", {
  x <- random_partitions(60, 4, min_size = 15)
  expect_true(is.integer(x) && is.null(dim(x)) && length(x) == 60)
  expect_identical(tabulate(x, 4), rep(15L, 4))
  df <- data.frame(id = 1:60)
  df$group <- random_partitions(60, 4, min_size = 15)
  expect_null(dim(df$group))
  for (rng in c("R", "fast", "rand")) {
    expect_identical(dim(random_partitions(10, 3, rng = rng, drop = FALSE)), c(10L, 1L), label = rng)
    expect_null(dim(random_partitions(10, 3, rng = rng, method = "complete")), label = rng)
    expect_identical(dim(random_partitions(10, 3, 2, rng = rng)), c(10L, 2L), label = rng)
  }
  expect_identical(random_partitions(10, 3, 0), matrix(integer(0), 10, 0))
  expect_identical(random_partitions(10, 3, 0, rng = "rand", drop = FALSE), matrix(integer(0), 10, 0))
  # The same labels either way.
  local_rng_restore()
  set.seed(8)
  a <- random_partitions(12, 3)
  set.seed(8)
  expect_identical(random_partitions(12, 3, drop = FALSE), matrix(a, ncol = 1))
})

test_that("the default method is uniform, from R's generator", {
  local_rng_restore()
  set.seed(31)
  a <- random_partitions(40, 6, 25, 4)
  set.seed(31)
  expect_identical(as.vector(a), .Call("uniform_partitions_R", c(40, 6, 25, 4), NULL, PACKAGE = "varnokel"))
  set.seed(31)
  expect_identical(random_partitions(40, 6, 25, 4, method = "uniform", rng = "R"), a)
})

test_that("method complete, one item short of the clusters: distinct labels, label n_clusters missing, a classed warning", {
  for (rng in c("R", "rand")) {
    w <- NULL
    x <- withCallingHandlers(random_partitions(4, 5, 50, method = "complete", rng = rng), warning = function(cond) {
      w <<- cond
      invokeRestart("muffleWarning")
    })
    expect_s3_class(w, "varnokel_warning_empty_cluster")
    expect_s3_class(w, "varnokel_warning")
    expect_match(conditionMessage(w), "n_items = 4 is below n_clusters = 5: label 5 stays empty")
    expect_identical(conditionCall(w)[[1]], quote(random_partitions))
    expect_true(all(apply(x, 2, function(col) identical(sort(col), 1:4))), label = rng)
  }
  x <- suppressWarnings(random_partitions(29, 30, 20, method = "complete"))
  expect_true(all(x != 30L))
  expect_silent(random_partitions(5, 5))
  expect_silent(random_partitions(5, 5, method = "complete"))
  # No items: the one label stays empty.
  expect_warning(x <- random_partitions(0, 1, 3, method = "complete"), class = "varnokel_warning_empty_cluster")
  expect_identical(x, matrix(integer(0), 0, 3))
  # The warning is about the arguments: it comes with no partitions too.
  expect_warning(x <- random_partitions(4, 5, 0, method = "complete"), class = "varnokel_warning_empty_cluster")
  expect_identical(x, matrix(integer(0), 4, 0))
})

test_that("method complete: every draw comes from R's generator, in order, and its state is saved", {
  local_rng_restore()
  for (kind in c("Rejection", "Rounding")) {
    suppressWarnings(RNGkind("Mersenne-Twister", "Inversion", kind))
    set.seed(42)
    got <- random_partitions(9, 2, 6, method = "complete")
    after <- rng_state()
    set.seed(42)
    expect_identical(got, plain_generate(9, 2, 6), label = kind)
    expect_identical(after, rng_state(), label = kind)
  }
  # sample.kind changes the draws, so it must change the result too.
  suppressWarnings(RNGkind(sample.kind = "Rounding"))
  set.seed(7)
  rounding <- random_partitions(50, 3, 4, method = "complete")
  RNGkind(sample.kind = "Rejection")
  set.seed(7)
  expect_false(identical(random_partitions(50, 3, 4, method = "complete"), rounding))
})

test_that("set.seed reproduces results, and rng = 'rand' leaves R's generator alone", {
  local_rng_restore()
  for (method in c("uniform", "complete")) {
    set.seed(123)
    a <- random_partitions(40, 6, 25, 4, method = method)
    set.seed(123)
    expect_identical(random_partitions(40, 6, 25, 4, method = method), a)
    set.seed(124)
    expect_false(identical(random_partitions(40, 6, 25, 4, method = method), a))

    set.seed(5)
    before <- rng_state()
    random_partitions(40, 6, 25, 4, method = method, rng = "rand")
    expect_identical(rng_state(), before)
  }
})

test_that("rng = 'rand' is seeded from the clock: equal results within one second", {
  for (method in c("uniform", "complete")) {
    pair <- twice_in_one_second(function() random_partitions(50, 6, 20, 3, method = method, rng = "rand"))
    expect_identical(pair[[1]], pair[[2]], label = method)
  }
})
