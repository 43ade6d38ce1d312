# The complete method and the size repair written out plainly in R, slow on
# purpose: every completion stage rescans the partition, every move recounts
# it and walks it from the start. test-plain-rules.R compares the package
# with these functions exactly, so that the check of the installed package
# itself proves that labels and draws follow
# tests/cpp/reference.h and ?random_partitions.
#
# Every function draws through below(m, count), which returns count draws in
# 0 .. m - 1. plain_below is the package's R source: R_unif_index(m) for each
# draw, which is what sample.int(m, count, replace = TRUE) calls, once per
# value, before adding 1 (under either sample.kind).
plain_below <- function(m, count = 1L) sample.int(m, count, replace = TRUE) - 1L

# Draws from a script, reduced modulo m, as the C++ tests' scripted source.
# used() tells how many were taken.
scripted_below <- function(draws) {
  taken <- 0L
  below <- function(m, count = 1L) {
    i <- taken + seq_len(count)
    if (any(i > length(draws))) stop("the script ran out of draws")
    taken <<- taken + length(i)
    as.integer(draws[i] %% m)
  }
  list(below = below, used = function() taken)
}

# Completion stage m of a partition with k labels, given the labels written so
# far. A candidate tuple has m coordinates; coordinate j ranges over
# j .. k - m + j. The first tuple in lexicographic order whose labels are all
# absent takes, in each coordinate, the smallest absent label of its range.
# If such a tuple exists, one draw x picks its entry x mod m (stage 1 takes
# its only entry without a draw); if none does, one draw x gives (x mod k) + 1.
plain_stage <- function(written, k, m, below = plain_below) {
  labels <- seq_len(k)
  absent <- !(labels %in% written)
  smallest_absent_from <- rev(cummin(rev(ifelse(absent, labels, k + 1L))))
  tuple <- smallest_absent_from[seq_len(m)]
  if (all(tuple <= seq_len(m) + k - m)) {
    if (m == 1L) return(tuple[1L])
    return(tuple[below(m) + 1L])
  }
  below(k) + 1L
}

# r partitions of n items (the columns), one after another: positions
# 1 .. n - k + 1 get one uniform label each (none when n < k), then stages
# m = k - 1 down to 1 write positions n - m + 1, in that order.
plain_generate <- function(n, k, r, below = plain_below) {
  n <- as.integer(n); k <- as.integer(k)
  out <- matrix(0L, n, r)
  prefix <- max(0L, n - k + 1L)
  for (p in seq_len(r)) {
    part <- integer(n)
    part[seq_len(prefix)] <- below(k, prefix) + 1L
    for (m in rev(seq_len(k - 1L))) part[n - m + 1L] <- plain_stage(part[seq_len(n - m)], k, m, below)
    out[, p] <- part
  }
  out
}

# The size repair of every column of labels (an integer matrix). Turns
# j = 1 .. k in order; while cluster j holds fewer than s items, the donor is
# the cluster with the largest count (lowest label on ties, cluster j
# included). The turn ends without a draw when the donor is j itself or the
# largest count is 0. Otherwise one draw d in 0 .. largest - 1 moves the
# donor's d-th member, counted in position order from 0, to cluster j, and
# the partition is counted again. Values outside 1..k (NA included) count for
# no cluster and never move.
plain_repair <- function(labels, k, s, below = plain_below) {
  k <- as.integer(k)
  if (s <= 0) return(labels)
  for (p in seq_len(ncol(labels))) {
    part <- labels[, p]
    counts <- tabulate(part, k)
    for (j in seq_len(k)) {
      while (counts[j] < s) {
        donor <- which.max(counts)
        largest <- counts[donor]
        if (largest == 0L || donor == j) break
        d <- below(largest)
        part[which(part == donor)[d + 1L]] <- j  # j is an integer: part stays one
        counts <- tabulate(part, k)
      }
    }
    labels[, p] <- part
  }
  labels
}
