# random_cluster_C, the entry point seeded from the clock; the shapes every
# generating entry point draws are in test-random-partitions.R.
test_that("n = k - 1 leaves exactly one label out, with distinct labels", {
  x <- matrix(native_generate(c(4, 5, 50, 0)), nrow = 4)
  expect_true(all(apply(x, 2, function(col) length(unique(col)) == 4)))
})

test_that("parameters are truncated toward zero", {
  pair <- twice_in_one_second(function() {
    list(native_generate(c(5.9, 2.7, 3.5, 0.9)), native_generate(c(5, 2, 3, 0)))
  })
  expect_identical(pair[[1]][[1]], pair[[1]][[2]])
  expect_identical(native_generate(c(-0.5, 1, 1, 0)), integer(0))
})

test_that("empty results: zero partitions or zero items", {
  expect_identical(native_generate(c(10, 3, 0, 2)), integer(0))
  expect_identical(native_generate(c(0, 1, 5, 0)), integer(0))
  expect_identical(native_generate(c(5, 2, 1, 0, 99, 99)), native_generate(c(5, 2, 1, 0))[0:5])
})

test_that("a NaN or infinite min_size switches the repair off", {
  expect_length(native_generate(c(6, 3, 4, NaN)), 24)
  expect_length(native_generate(c(6, 3, 4, -Inf)), 24)
})

test_that("two calls within one calendar second return equal vectors", {
  pair <- twice_in_one_second(function() native_generate(c(50, 6, 20, 3)))
  expect_identical(pair[[1]], pair[[2]])
})

test_that("every call seeds rand() anew: a call in a later second differs", {
  # 2000 labels of 13 clusters: two seeds agree on them by chance with
  # probability about 13^-1988. Calls repeat until one differs, which must
  # happen once the clock's second has moved on; 10 s bound the wait.
  par <- c(2000, 13, 1, 0)
  a <- native_generate(par)
  started <- proc.time()[["elapsed"]]
  repeat {
    b <- native_generate(par)
    if (!identical(a, b) || proc.time()[["elapsed"]] - started > 10) break
    Sys.sleep(0.01)
  }
  expect_false(identical(a, b))
})

test_that("many clusters complete every label", {
  x <- native_generate(c(30000, 30000, 1, 0))
  expect_setequal(x, 1:30000)
  y <- native_generate(c(2000, 100, 3, 15))
  expect_true(all(tabulate_sizes(y, 2000, 100) >= 15))
})
