test_that("generated partitions have the promised properties", {
  cases <- list(
    list(label = "small k with repair", par = c(20, 5, 40, 2)),
    list(label = "n = k is a permutation", par = c(7, 7, 30, 1)),
    list(label = "k 13 at its limit", par = c(13, 13, 20, 0)),
    list(label = "more than 13 clusters", par = c(40, 20, 15, 2)),
    list(label = "one cluster", par = c(5, 1, 3, 4)),
    list(label = "exactly balanced", par = c(30, 6, 10, 5))
  )
  for (case in cases) {
    p <- case$par
    x <- native_generate(p)
    expect_type(x, "integer")
    expect_length(x, p[1] * p[3])
    expect_true(all(x >= 1 & x <= p[2]), label = case$label)
    sizes <- tabulate_sizes(x, p[1], p[2])
    expect_true(all(sizes >= max(1, p[4])), label = case$label)
  }
})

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

test_that("every call seeds rand() anew: calls in different seconds differ", {
  # 2000 labels of 13 clusters: two seeds agree on them by chance with
  # probability about 13^-1988.
  par <- c(2000, 13, 1, 0)
  a <- native_generate(par)
  seeded_by <- floor(as.numeric(Sys.time()))  # a's seed is this second or an earlier one
  while (floor(as.numeric(Sys.time())) <= seeded_by) Sys.sleep(0.02)
  Sys.sleep(0.05)  # time() may read a coarser clock that trails by a few milliseconds
  b <- native_generate(par)
  expect_false(identical(a, b))
})

test_that("many clusters complete every label", {
  x <- native_generate(c(30000, 30000, 1, 0))
  expect_setequal(x, 1:30000)
  y <- native_generate(c(2000, 100, 3, 15))
  expect_true(all(tabulate_sizes(y, 2000, 100) >= 15))
})
