# The package against the plain R rules of helper-plain-rules.R: the same
# labels and the same generator state afterwards (so the same number of
# draws), under set.seed, with either sample.kind.

test_that("the plain rules give the documented results under scripted draws", {
  gen <- list(
    list(n = 5, k = 2, r = 1, draws = 0:4, want = c(1, 2, 1, 2, 1), used = 5),
    list(n = 6, k = 3, r = 1, draws = c(0, 1, 2, 0, 7, 3), want = c(1, 2, 3, 1, 2, 1), used = 6),
    list(n = 4, k = 3, r = 1, draws = c(0, 0, 5), want = c(1, 1, 2, 3), used = 3),
    list(n = 5, k = 5, r = 1, draws = c(2, 0, 1, 2), want = c(3, 1, 2, 4, 5), used = 4),
    list(n = 4, k = 5, r = 1, draws = 0:2, want = 1:4, used = 3),
    list(n = 3, k = 3, r = 2, draws = c(1, 0, 2, 0), want = c(2, 1, 3, 3, 1, 2), used = 4),
    list(n = 6, k = 5, r = 1, draws = c(2, 2, 0, 0, 0), want = c(3, 3, 1, 2, 4, 5), used = 5),
    # Stage 12 passes with (2, 2, 4, 4, ..., 12, 12); the draw 3 picks entry 3.
    list(n = 19, k = 13, r = 1, draws = c(seq(0, 12, 2), 3, rep(0, 11)),
         want = c(1, 3, 5, 7, 9, 11, 13, 4), used = NA),
    # Stage 12's first range (labels 1, 2) is full: the fallback draws 25.
    list(n = 14, k = 13, r = 1, draws = c(0, 1, 25, rep(0, 11)), want = c(1, 2, 13), used = NA),
    # 15 clusters, no prefix: every stage takes its smallest absent label.
    list(n = 14, k = 15, r = 1, draws = rep(0, 13), want = 1:14, used = 13)
  )
  for (case in gen) {
    src <- scripted_below(case$draws)
    got <- plain_generate(case$n, case$k, case$r, src$below)
    label <- sprintf("generate n %d k %d", case$n, case$k)
    expect_identical(head(as.vector(got), length(case$want)), as.integer(case$want), label = label)
    if (!is.na(case$used)) expect_identical(src$used(), as.integer(case$used), label = label)
  }

  rep_cases <- list(
    list(x = c(1, 1, 1, 1, 1, 2), k = 2, s = 2, draws = 3, want = c(1, 1, 1, 2, 1, 2)),
    list(x = c(2, 1, 2, 1, 2, 1), k = 3, s = 1, draws = 0, want = c(2, 3, 2, 1, 2, 1)),
    list(x = c(1, 2, 1, 1, 2, 1, 2), k = 3, s = 1, draws = 2, want = c(1, 2, 1, 3, 2, 1, 2)),
    list(x = c(1, 2, 1, 1, 2, 1, 2), k = 3, s = 1, draws = 4, want = c(3, 2, 1, 1, 2, 1, 2)),
    list(x = c(0, 1, 1, 1, 1, 9), k = 2, s = 2, draws = c(0, 0), want = c(0, 2, 2, 1, 1, 9)),
    list(x = cbind(c(1, 1, 1, 2), c(3, 3, 3, 3)), k = 3, s = 1, draws = 0:2,
         want = c(3, 1, 1, 2, 3, 1, 3, 2)),
    # Too few items: cluster 1 gives an item back at the turn of cluster 2.
    list(x = c(1, 1, 2, 2, 2), k = 2, s = 3, draws = c(0, 0), want = c(2, 1, 1, 2, 2)),
    # The donor is the cluster being filled: its turn ends without a draw.
    list(x = c(1, 1, 0), k = 2, s = 3, draws = c(0, 0), want = c(2, 2, 0)),
    # No label in 1..k: nothing to draw from.
    list(x = c(0, 5, -1), k = 2, s = 1, draws = numeric(0), want = c(0, 5, -1))
  )
  for (case in rep_cases) {
    src <- scripted_below(case$draws)
    x <- matrix(as.integer(case$x), ncol = NCOL(case$x))
    got <- plain_repair(x, case$k, case$s, src$below)
    label <- paste("repair", paste(case$x, collapse = " "))
    expect_identical(as.vector(got), as.integer(case$want), label = label)
    expect_identical(src$used(), length(case$draws), label = label)
  }
})

# Runs f under each sample.kind from the same seed and checks that the
# package (got) and the plain rules (want) agree, generator state included.
expect_same_as_plain <- function(label, got, want, seed) {
  local_rng_restore()
  for (kind in c("Rejection", "Rounding")) {
    suppressWarnings(RNGkind("Mersenne-Twister", "Inversion", kind))
    set.seed(seed)
    a <- got()
    after <- rng_state()
    set.seed(seed)
    b <- want()
    expect_identical(a, b, label = paste(label, kind))
    expect_identical(after, rng_state(), label = paste(label, kind, "generator state"))
  }
}

test_that("random_partitions(rng = 'R') follows the plain rules exactly", {
  cases <- list(
    c(9, 2, 6, 0), c(20, 3, 5, 2), c(12, 5, 4, 0), c(30, 6, 10, 5), c(5, 1, 3, 4),
    c(0, 1, 3, 0), c(10, 3, 0, 2),
    c(13, 13, 6, 0), c(12, 13, 6, 0), c(14, 13, 4, 0), c(40, 13, 3, 3),
    c(14, 14, 4, 0), c(13, 14, 4, 0), c(40, 20, 3, 2), c(19, 20, 2, 0),
    c(24, 24, 2, 1), c(80, 25, 2, 3), c(62, 62, 2, 0), c(63, 63, 2, 0), c(100, 64, 2, 1),
    c(600, 150, 2, 3), c(700, 700, 1, 0), c(699, 700, 1, 0)
  )
  for (p in cases) {
    expect_same_as_plain(
      sprintf("n %d k %d r %d s %d", p[1], p[2], p[3], p[4]),
      # n_items < n_clusters warns that a label stays empty; not the point here.
      function() suppressWarnings(
        random_partitions(p[1], p[2], p[3], p[4], method = "complete", rng = "R", drop = FALSE)),
      function() plain_repair(plain_generate(p[1], p[2], p[3]), p[2], p[4]),
      seed = sum(p))
  }
})

test_that("repair_min_size(rng = 'R') follows the plain rules exactly", {
  local_rng_restore()
  set.seed(17)
  few <- function(n, used) used[sample.int(length(used), n, replace = TRUE)]
  cases <- list(
    list(x = c(1, 1, 1, 1, 1, 2), k = 2, s = 2),
    list(x = c(0, 1, 1, NA, 1, 1, 9, 1, -3, 1), k = 2, s = 2),
    list(x = matrix(c(few(60, 1:2), few(60, 3), few(60, c(1, 1, 4, NA, 0, 7))), 60), k = 4, s = 5),
    list(x = matrix(few(300, 1:3), 30), k = 13, s = 2),
    list(x = matrix(few(400, c(1:5, NA)), 100), k = 14, s = 5),
    list(x = few(500, c(1, 2, 30, 0)), k = 33, s = 10),
    # 130 and 250 clusters: scratch between 1 and 2 KiB, hundreds of moves.
    list(x = few(1000, c(1:40, NA)), k = 130, s = 3),
    list(x = matrix(few(3000, 1:100), 1500), k = 250, s = 2),
    list(x = few(3000, c(1:7, 300)), k = 100, s = 20)
  )
  for (case in cases) {
    expect_same_as_plain(
      sprintf("k %d s %d", case$k, case$s),
      # Some cases hold labels outside 1..k, on purpose: they warn.
      function() suppressWarnings(repair_min_size(case$x, case$k, case$s, rng = "R")),
      function() {
        out <- plain_repair(matrix(as.integer(case$x), NROW(case$x)), case$k, case$s)
        attributes(out) <- attributes(case$x)
        out
      },
      seed = case$k + case$s)
  }
})

test_that("outside the repair's precondition the .Call repair still follows the plain rules", {
  call <- function(x, k, s) {
    .Call("repair_min_size_R", as.integer(x), c(length(x), k, 1, s), PACKAGE = "varnokel")
  }
  cases <- list(
    list(x = c(1, 1, 2, 2, 2), k = 2, s = 3),            # a cluster gives back
    list(x = c(1, 1, 0), k = 2, s = 3),                  # the donor is cluster j
    list(x = c(0, 5, -1, NA), k = 2, s = 1),             # no label in 1..k
    list(x = rep(c(1, 2, 2, 3, NA), 30), k = 40, s = 6),  # far too few items
    list(x = c(1, 1, 1, 0, 2, 9), k = 200, s = 1),
    # Far more clusters than items: every turn moves an item on.
    list(x = c(rep(1:5, 10), 0, NA), k = 2000, s = 1),
    list(x = rep(c(3, 7, 7, 2500), 40), k = 3000, s = 2)
  )
  for (case in cases) {
    expect_same_as_plain(
      paste("k", case$k, "s", case$s, "labels", paste(head(case$x, 6), collapse = " ")),
      function() call(case$x, case$k, case$s),
      function() as.vector(plain_repair(matrix(as.integer(case$x)), case$k, case$s)),
      seed = case$k * 7 + case$s)
  }
})
