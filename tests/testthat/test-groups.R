# groups: the items of a group share one label, the size rules count
# groups, and every admissible labelling of the groups is equally likely.

# Group labels of x (items by partitions): the label of each group's first
# item, after checking that every item has its group's label.
group_labels_of <- function(x, groups) {
  x <- as.matrix(x)
  first <- match(unique(groups), groups)
  expect_true(all(x == x[first[match(groups, unique(groups))], , drop = FALSE]))
  x[first, , drop = FALSE]
}

test_that("groups share a label, the sizes count groups, under every generator and with threads", {
  groups <- c(3, 3, 1, 7, 7, 7, 2, 1, 9, 9, 4)  # 6 groups of 1 to 3 items, interleaved
  cases <- list(list(rng = "R"), list(rng = "rand"), list(rng = "fast"), list(rng = "fast", threads = 3))
  for (cs in cases) {
    set.seed(5)
    x <- do.call(random_partitions, c(list(n_clusters = 3, n_partitions = 200, groups = groups,
                                           min_size = 2, max_size = 2), cs))
    expect_identical(dim(x), c(11L, 200L))
    g <- group_labels_of(x, groups)
    expect_true(all(apply(g, 2, tabulate, nbins = 3) == 2), label = cs$rng)
    # Fixed sizes count groups too.
    y <- do.call(random_partitions, c(list(sizes = c(1, 2, 3), n_partitions = 50, groups = factor(groups)), cs))
    expect_true(all(apply(group_labels_of(y, groups), 2, tabulate, nbins = 3) == c(1, 2, 3)), label = cs$rng)
  }
  # One partition is a vector; n_items may be given when it agrees.
  expect_length(random_partitions(11, 2, groups = groups), 11L)
  # A factor's unused levels are not groups; its level order is not the law's.
  f <- factor(groups, levels = c(0, 1, 2, 3, 4, 7, 9, 10))
  expect_true(all(apply(group_labels_of(random_partitions(n_clusters = 6, groups = f, n_partitions = 20), groups),
                        2, sort) == 1:6))
})

test_that("groups are numbered by increasing value, however the values are read", {
  # The same draws for groups that sort alike: codes, ids with gaps, a wide
  # range (numbered in R), doubles, a factor; strings by first occurrence.
  forms <- list(c(2L, 2L, 1L, 3L, 1L), c(20L, 20L, -5L, 99L, -5L), c(2e9, 2e9, 1, 3e9, 1),
                c(0.5, 0.5, 0.25, 7, 0.25), factor(c("b", "b", "a", "c", "a")), c("y", "y", "x", "z", "x"))
  draws <- lapply(forms, function(g) {
    set.seed(8)
    random_partitions(n_clusters = 2, n_partitions = 5, groups = g)
  })
  for (i in 2:5) expect_identical(draws[[i]], draws[[1]], label = deparse(forms[[i]]))
  set.seed(8)
  expect_identical(draws[[6]], random_partitions(n_clusters = 2, n_partitions = 5, groups = c(1, 1, 2, 3, 2)))
})

test_that("groups: every labelling of the groups is equally likely, by full enumeration", {
  local_rng_restore()
  # 5 groups of 1, 3, 2, 1 and 4 items in 3 clusters of 1 or 2 groups: the
  # fit is on the groups' labels.
  groups <- rep(c(5, 1, 4, 2, 3), c(1, 3, 2, 1, 4))
  keys <- valid_keys(5, 3, 1, 2)
  runs <- list(list(rng = "R"), list(rng = "rand"), list(rng = "fast"), list(rng = "fast", threads = 4),
               list(method = "uniform", rng = "fast", first_partition = 99))
  for (cs in runs) {
    set.seed(20270105)
    x <- do.call(random_partitions, c(list(n_clusters = 3, n_partitions = 60 * length(keys), groups = groups,
                                           max_size = 2), cs))
    p <- uniform_fit(group_labels_of(x, groups), keys, 3)
    expect(isTRUE(p > 1e-4), sprintf("%s: p = %g", paste(unlist(cs), collapse = " "), p))
  }
  # Negative control: each group in turn takes a cluster with room left,
  # uniformly among them (labellings that fill a cluster early come out
  # more often), and fails the same test.
  set.seed(20270105)
  greedy <- replicate(60 * length(keys), {
    room <- c(2, 2, 2)
    vapply(1:5, function(i) {
      open <- which(room > 0)
      j <- open[sample.int(length(open), 1L)]
      room[j] <<- room[j] - 1
      j
    }, 0)
  })
  expect_lt(uniform_fit(greedy, keys, 3), 1e-4)
})

test_that("labels and the names of sizes name the clusters", {
  set.seed(2)
  arm <- random_partitions(sizes = c(control = 20, treatment = 20))
  expect_s3_class(arm, "factor")
  expect_identical(levels(arm), c("control", "treatment"))
  expect_identical(as.vector(table(arm)), c(20L, 20L))
  # The same draws as without the names.
  set.seed(2)
  expect_identical(as.integer(arm), random_partitions(sizes = c(20, 20)))
  # A data frame column; a table of counts names its levels.
  d <- data.frame(feed = datasets::chickwts$feed)
  d$arm <- random_partitions(sizes = table(d$feed))
  expect_identical(levels(d$arm), levels(d$feed))
  # Several partitions: the integer matrix, the names as its attribute.
  m <- random_partitions(9, 3, 4, labels = c("a", "b", "c"))
  expect_true(is.integer(m) && identical(dim(m), c(9L, 4L)))
  expect_identical(attr(m, "labels"), c("a", "b", "c"))
  one <- random_partitions(9, 3, labels = c("a", "b", "c"), drop = FALSE)
  expect_identical(attr(one, "labels"), c("a", "b", "c"))
  # labels wins over the names of sizes; names in part name nothing.
  expect_identical(levels(random_partitions(sizes = c(a = 1, b = 2), labels = c("x", "y"))), c("x", "y"))
  expect_true(is.integer(random_partitions(sizes = c(a = 1, 2))))
  # With groups, the items carry the names of their group's cluster.
  classes <- rep(1:6, each = 3)
  arms <- random_partitions(sizes = c(control = 3, treatment = 3), groups = classes)
  expect_identical(levels(arms), c("control", "treatment"))
  expect_identical(as.vector(table(arms)), c(9L, 9L))
})

test_that("strata with groups: every labelling of the groups balanced in each stratum and overall is equally likely", {
  local_rng_restore()
  # 7 groups of 1 to 3 items; groups 1-3 in stratum "a", 4-6 in "b", 7 in
  # "c"; 2 clusters: 1 or 2 groups of a and of b each, 0 or 1 of c, and 3
  # or 4 groups a cluster overall.
  sizes <- c(2, 1, 3, 1, 2, 3, 1)
  groups <- rep(c(4, 1, 7, 2, 5, 3, 6), sizes)  # a group's rows apart, numbered by value
  stratum_of <- c("a", "a", "a", "b", "b", "b", "c")
  strata <- stratum_of[groups]
  all <- as.matrix(expand.grid(rep(list(1:2), 7)))
  meets <- apply(all, 1, function(g) {
    all(tabulate(g[1:3], 2) %in% 1:2) && all(tabulate(g[4:6], 2) %in% 1:2) && all(tabulate(g, 2) %in% 3:4)
  })
  keys <- labelling_keys(t(all[meets, ]), 2)
  runs <- list(list(rng = "R"), list(rng = "rand"), list(rng = "fast"), list(rng = "fast", threads = 3))
  for (cs in runs) {
    set.seed(20270105)
    x <- do.call(random_partitions, c(list(n_clusters = 2, n_partitions = 80 * length(keys), groups = groups,
                                           strata = strata, balanced = TRUE), cs))
    g <- group_labels_of(x, groups)[order(unique(groups)), ]
    p <- uniform_fit(g, keys, 2)
    expect(isTRUE(p > 1e-4), sprintf("%s: p = %g", paste(unlist(cs), collapse = " "), p))
  }
  # Negative control: the by-hand loop, balanced within each stratum and
  # blind to the totals, fails the same test.
  set.seed(20270105)
  by_hand <- replicate(80 * length(keys), c(sample(c(1:2, sample.int(2, 1))), sample(c(1:2, sample.int(2, 1))),
                                            sample.int(2, 1)))
  expect_false(isTRUE(uniform_fit(by_hand, keys, 2) > 1e-4))
  # Exact counts per stratum count groups too.
  counts <- matrix(c(0, 3, 2, 1, 1, 0), 3, byrow = TRUE, dimnames = list(c("a", "b", "c"), c("ctl", "trt")))
  y <- random_partitions(groups = groups, strata = strata, sizes = counts, n_partitions = 50)
  gy <- group_labels_of(y, groups)[order(unique(groups)), ]
  expect_true(all(gy[1:3, ] == 2) && all(gy[7, ] == 1))
  expect_true(all(apply(gy[4:6, ], 2, tabulate, nbins = 2) == c(2, 1)))
  expect_identical(attr(y, "labels"), c("ctl", "trt"))
})
