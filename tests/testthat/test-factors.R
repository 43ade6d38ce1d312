# repair_min_size() on factors: the repair runs on the codes, and the result
# is a factor with the same levels and attributes.
test_that("a factor is repaired like its codes and keeps levels, attributes and NA", {
  local_rng_restore()
  f <- factor(c("b", "b", "b", "b", "b", NA, "a", "c", "b"), levels = c("b", "a", "c", "d"))
  attr(f, "note") <- "kept"
  names(f) <- letters[1:9]
  for (rng in c("R", "rand")) {
    set.seed(3)
    got <- repair_min_size(f, 3, min_size = 2, rng = rng)
    expect_s3_class(got, "factor")
    expect_identical(levels(got), levels(f))
    expect_identical(attributes(got)[c("names", "note")], attributes(f)[c("names", "note")])
    expect_true(is.na(got[[6]]))
    expect_true(all(table(got)[c("b", "a", "c")] >= 2), label = rng)
    if (rng == "R") {
      set.seed(3)
      codes <- repair_min_size(as.integer(f), 3, min_size = 2)
      expect_identical(as.integer(got), codes)
    }
  }
})

test_that("n_clusters defaults to the levels of a factor", {
  local_rng_restore()
  f <- factor(rep(c("p", "q", "r"), c(8, 1, 1)))
  set.seed(4)
  got <- repair_min_size(f, min_size = 3)
  expect_identical(as.vector(table(got)), c(4L, 3L, 3L))
  set.seed(4)
  expect_identical(repair_min_size(f, 3, 3), got)
})
