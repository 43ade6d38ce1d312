# repair_min_size() and cluster_sizes() from R: their conditions (class,
# message, the call they name), what a factor keeps, the native passes over
# the labels (stopped by a time limit, balanced in their protections), and
# the rand() repair through .Call against the .C entry it replaces.

test_that("conditions: class, the user's call and the message, in one table", {
  f <- factor(c("a", "a", "a", "b"), levels = c("a", "b", "c"))
  rows <- list(
    list(quote(repair_min_size(c(1, 1, 1), 2, 2)), "varnokel_error_argument",
         "'labels' holds 3 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    list(quote(repair_min_size(cbind(c(1, 2, 1, 2), c(1, 1, 1, 0)), 2, 2)), "varnokel_error_argument",
         "column 2 of 'labels' holds 3 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    # The bad element wins over a short partition before it.
    list(quote(repair_min_size(c(1, 1, 1, 2.5), 2, 2)), "varnokel_error_argument",
         "'labels' must hold whole numbers within the integer range (or NA), not 2.5 at element 4"),
    list(quote(repair_min_size(c(1, 2, 2^31), 2, 0)), "varnokel_error_argument",
         "'labels' must hold whole numbers within the integer range (or NA), not 2147483648 at element 3"),
    list(quote(repair_min_size(c(1, 2, -Inf), 2, 0, rng = "fast")), "varnokel_error_argument",
         "not -Inf at element 3"),
    list(quote(repair_min_size(f, 4, 1)), "varnokel_error_argument",
         "'n_clusters' must be at most nlevels(labels) = 3 for a factor, not 4"),
    list(quote(repair_min_size(array(1, c(2, 2, 2)), 2, 1)), "varnokel_error_argument",
         "'labels' must be a vector or a matrix, not an array of 3 dimensions"),
    list(quote(cluster_sizes(c(1, NA, 3.5), 3)), "varnokel_error_argument",
         "'x' must hold whole numbers within the integer range (or NA), not 3.5 at element 3"),
    list(quote(repair_min_size(f, min_size = 1)), "varnokel_warning_empty_levels",
         "level of 'labels' with no items, filled to min_size = 1: \"c\""),
    list(quote(repair_min_size(factor(c("x", "x", "x"), levels = c("w", "x", "y")), min_size = 1)),
         "varnokel_warning_empty_levels",
         "levels of 'labels' with no items, filled to min_size = 1: \"w\", \"y\""),
    list(quote(cluster_sizes(c(0, 1, 2, 0, NA), 2)), "varnokel_warning_labels_outside",
         "2 labels of 'x' lie outside 1..n_clusters = 2 and count for no cluster (the first: 0 at element 1; labels count from 1)"),
    list(quote(cluster_sizes(factor(c("a", "c", "b")), 2)), "varnokel_warning_labels_outside",
         "(the first: \"c\" at element 2)")
  )
  wrapper <- function(expr) eval(expr)  # the call named is the exported one, not this
  for (row in rows) {
    got <- tryCatch(wrapper(row[[1]]), condition = identity)
    label <- deparse(row[[1]])
    expect_s3_class(got, row[[2]])
    expect_true(grepl(row[[3]], conditionMessage(got), fixed = TRUE), label = label)
    expect_identical(conditionCall(got), row[[1]], label = label)
  }
  # A native refusal is an internal error: the R functions check first.
  for (refused in list(quote(.Call("scan_labels_native", 1:3, c(2, 2, 1, 0), PACKAGE = "varnokel")),
                       quote(.Call("repair_min_size_rand", c(1, 2.5), c(2, 2, 1, 1), PACKAGE = "varnokel")),
                       quote(.C("f_clust_in_adj", 1:3, c(-3L, 2L, 1L, 1L), PACKAGE = "varnokel")))) {
    got <- tryCatch(eval(refused), error = identity)
    expect_s3_class(got, "varnokel_error_internal")
  }
  # A factor with no empty level, or no minimum to reach, does not warn.
  expect_no_warning(repair_min_size(factor(c("a", "b", "a")), min_size = 1))
  expect_no_warning(repair_min_size(f, min_size = 0))
})

test_that("the raw label scan: what it finds, and the blocks it refuses", {
  scan <- function(labels, par) .Call("scan_labels_native", labels, par, PACKAGE = "varnokel")
  expect_null(scan(c(1L, 2L, 1L, 2L), c(2, 2, 2, 1)))
  expect_null(scan(c(1, NA, NaN, 2), c(4, 2, 1, 0)))    # NA and NaN lie outside no cluster
  expect_identical(scan(c(1, NA, NaN, 7), c(4, 2, 1, 0)), c(0, 0, 0, 1, 4))  # min_size 0: nothing is short
  expect_identical(scan(c(1L, 2L, 1L, 0L), c(2, 2, 2, 1)), c(0, 2, 1, 1, 4))
  expect_identical(scan(c(1, 0, 2.5, 1), c(2, 2, 2, 1)), c(3, 1, 1, 1, 2))
  expect_identical(scan(c(1, 2, 2.5, 1), c(2, 2, 2, 1)), c(3, 0, 0, 0, 0))
  expect_identical(scan(numeric(0), c(0, 3, 1, 1)), c(0, 1, 0, 0, 0))
  expect_null(scan(integer(0), c(0, 3, 0, 1)))
  for (bad in list(list("x", c(1, 1, 1, 0)), list(1:2, c(2, 1, 2, 0)), list(1:2, c(2, 1, 1)),
                   list(1:2, c(2, 1, 1, NA)), list(1:2, c(2, 0, 1, 0)))) {
    expect_s3_class(tryCatch(scan(bad[[1]], bad[[2]]), error = identity), "varnokel_error_internal")
  }
})

test_that("a repaired factor keeps class, levels, ordering, names and other attributes", {
  local_rng_restore()
  plain <- factor(c("p", "p", "p", "p", NA, "q"), levels = c("p", "q", "r"))
  ordered <- factor(c("lo", "lo", "lo", "hi", "lo"), levels = c("lo", "mid", "hi"), ordered = TRUE)
  names(ordered) <- letters[1:5]
  attr(ordered, "note") <- "kept"
  in_matrix <- structure(factor(c("u", "u", "u", "v", "u", "u", "u", "u")), dim = c(4L, 2L))
  for (x in list(plain, ordered, in_matrix)) {
    for (rng in c("R", "fast", "rand")) {
      set.seed(4)
      got <- suppressWarnings(repair_min_size(x, min_size = 1, rng = rng))
      label <- paste(rng, class(x)[1])
      expect_identical(attributes(got), attributes(x), label = label)
      expect_identical(is.na(got), is.na(x), label = label)
      sizes <- cluster_sizes(got)
      expect_true(all(sizes >= 1), label = label)
    }
  }
  # Default n_clusters of a factor: its levels, the unused one and NA aside.
  set.seed(4)
  by_default <- suppressWarnings(repair_min_size(plain, min_size = 1))
  set.seed(4)
  expect_identical(by_default, suppressWarnings(repair_min_size(plain, 3, 1)))
  expect_identical(cluster_sizes(suppressWarnings(repair_min_size(plain, min_size = 1))),
                   c(p = 3L, q = 1L, r = 1L))
  # The factor itself is not written.
  expect_identical(as.vector(table(plain, useNA = "always")), c(4L, 1L, 0L, 1L))
})

test_that("the rand() repair through .Call draws exactly as the .C entry", {
  lab <- c(rep(1L, 30), 2L, 0L, NA, rep(3L, 4))
  par <- c(37, 5, 1, 3)
  seeded_repair <- function(run) {
    .Call("random_cluster_C", c(1, 1, 1, 0), PACKAGE = "varnokel")  # seeds rand() from the clock
    run()
  }
  got <- twice_in_one_second(function() {
    list(call = seeded_repair(function() .Call("repair_min_size_rand", lab, par, PACKAGE = "varnokel")),
         c = seeded_repair(function() native_repair(lab, par)))
  })
  for (pair in got) expect_identical(pair$call, pair$c)
  expect_identical(got[[1]], got[[2]])
  expect_false(identical(got[[1]]$call, lab))
})

test_that("a time limit stops the passes over the labels, input untouched", {
  # Each call runs about half a second here, a hundred times its limit; R
  # reads its clock for the limit only now and then, so the limit is tiny.
  ones <- rep(1, 2^21)          # half of them must move
  more_ones <- rep(1, 2^24)
  columns <- matrix(c(1, 2), 1, 2^24)  # many one-item partitions
  calls <- list(
    "sizes of many partitions of doubles" = function() cluster_sizes(columns, 2),
    "repair of doubles, R" = function() repair_min_size(ones, 2, 2^20),
    "repair of doubles, rand" = function() repair_min_size(ones, 2, 2^20, rng = "rand"),
    "repair of doubles, fast on 2 threads" =
      function() repair_min_size(more_ones, 2, 2^23, rng = "fast", threads = 2)
  )
  for (name in names(calls)) {
    setTimeLimit(elapsed = 0.005, transient = TRUE)
    got <- tryCatch(calls[[name]](), error = identity)
    setTimeLimit()
    expect_s3_class(got, "error")
    expect_match(conditionMessage(got), "elapsed time limit", label = name)
    # The error names the user's call, not an internal helper's.
    expect_identical(deparse(conditionCall(got)), deparse(body(calls[[name]])), label = name)
  }
  expect_identical(range(ones), c(1, 1))
  expect_identical(columns[1, 1:4], c(1, 2, 1, 2))
  expect_identical(cluster_sizes(c(1, 1, 2), 2), c(2L, 1L))
})

test_that("60,000 raw calls of every entry keep R's protection stack balanced", {
  lab <- c(1L, 1L, 1L, 2L)
  f <- factor(c("a", "a", "c"), levels = c("a", "b", "c"))
  calls <- list(
    function() .Call("random_cluster_C", c(4, 2, 1, 1), PACKAGE = "varnokel"),
    function() .Call("random_partitions_R", c(4, 2, 1, 1), PACKAGE = "varnokel"),
    function() .Call("uniform_partitions_R", c(4, 2, 1, 1), NULL, PACKAGE = "varnokel"),
    function() .Call("uniform_partitions_rand", c(4, 2, 1, 1, 3), NULL, PACKAGE = "varnokel"),
    function() .Call("uniform_partitions_R", c(4, 2, 1, 0), c(3L, 1L), PACKAGE = "varnokel"),
    function() .Call("fast_partitions", c(4, 2, 1, 1), 0L, 1L, 1, NULL, PACKAGE = "varnokel"),
    function() .Call("fast_partitions", c(4, 2, 1, 0), 1L, 1L, 7, c(2L, 2L), PACKAGE = "varnokel"),
    function() .Call("fast_repair", lab, c(4, 2, 1, 2), 1L, PACKAGE = "varnokel"),
    function() .Call("repair_min_size_R", c(1, 1, 1, 2), c(4, 2, 1, 2), PACKAGE = "varnokel"),
    function() .Call("repair_min_size_rand", lab, c(4, 2, 1, 2), PACKAGE = "varnokel"),
    function() .Call("cluster_sizes_native", f, c(3, 2, 1, 0), PACKAGE = "varnokel"),
    function() .Call("cluster_sizes_native", matrix(c(1, 0), 1, dimnames = list(NULL, c("u", "v"))),
                     c(1, 2, 2, 0), PACKAGE = "varnokel"),
    function() .Call("scan_labels_native", c(1, 2.5), c(2, 2, 1, 1), PACKAGE = "varnokel"),
    function() .Call("scan_labels_native", lab, c(4, 2, 1, 1), PACKAGE = "varnokel"),
    function() .C("f_clust_in_adj", lab, c(4L, 2L, 1L, 2L), PACKAGE = "varnokel")
  )
  for (i in seq_along(calls)) {
    call <- calls[[i]]
    expect_no_warning(expect_no_error(for (j in 1:60000) call()), message = paste("entry", i))
  }
})
