# The repair's rules: tests/cpp/reference.h.
test_that(".C repair changes R's copy as the repair's rules say", {
  cases <- list(
    list(label = "already big enough", labels = c(1L, 2L, 1L, 2L), par = c(4, 2, 1, 2),
         sizes = c(2, 2)),
    list(label = "one move", labels = c(1L, 1L, 1L, 1L, 1L, 2L), par = c(6, 2, 1, 2),
         sizes = c(4, 2)),
    list(label = "min_size 0", labels = c(1L, 1L, 1L), par = c(3, 2, 1, 0), sizes = c(3, 0)),
    list(label = "too few items still ends", labels = c(1L, 1L, 2L, 2L, 2L), par = c(5, 2, 1, 3),
         sizes = c(2, 3)),
    list(label = "largest cluster below min_size ends", labels = c(1L, 1L, 0L), par = c(3, 2, 1, 3),
         sizes = c(0, 2))
  )
  for (case in cases) {
    before <- case$labels
    out <- native_repair(before, case$par)
    expect_identical(before, case$labels)
    expect_equal(tabulate(out[out >= 1 & out <= case$par[2]], case$par[2]), case$sizes,
                 label = case$label)
  }
  expect_identical(native_repair(c(1L, 2L, 1L, 2L), c(4, 2, 1, 2)), c(1L, 2L, 1L, 2L))
})

test_that("values outside 1..k stay where they are", {
  labels <- c(0L, 1L, 1L, 1L, 1L, 9L, NA, -3L, 1L, 1L, 1L, 1L)
  out <- native_repair(labels, c(6, 2, 2, 2))
  keep <- !(labels %in% 1:2)
  expect_identical(out[keep], labels[keep])
  expect_equal(tabulate_sizes(replace(out, keep, 0L), 6, 2), matrix(c(2, 2, 2, 2), 2))
})

test_that("repair over many partitions reaches the minimum everywhere", {
  labels <- rep(c(rep(1L, 20), 2L, 3L), 50)
  out <- native_repair(labels, c(22, 3, 50, 5))
  expect_true(all(tabulate_sizes(out, 22, 3) >= 5))
})
