# rng = "fast" draws partition i of the stream its key defines wherever it
# is drawn: chunks of any sizes, drawn with first_partition on other
# processes, with any thread count, bind to one call; any partition can be
# drawn again by its index. Both methods.

chunk_starts <- c(1, 2, 9, 10, 31)  # chunks of 1, 7, 1, 21 and 10 partitions
chunk_ends <- c(chunk_starts[-1] - 1, 40)

# Partitions first .. last of the stream of seed, as a matrix.
stream_slice <- function(seed, first, last, method, threads = 1) {
  set.seed(seed)
  varnokel::random_partitions(12, 4, last - first + 1, min_size = 2, method = method, rng = "fast",
                              threads = threads, first_partition = first, drop = FALSE)
}

test_that("chunks of unequal sizes and single partitions equal one call, for both methods and threads", {
  local_rng_restore()
  for (method in c("uniform", "complete")) {
    whole <- stream_slice(5, 1, 40, method)
    bound <- do.call(cbind, lapply(seq_along(chunk_starts), function(i) {
      stream_slice(5, chunk_starts[i], chunk_ends[i], method, threads = i %% 3 + 1)
    }))
    expect_identical(bound, whole, label = method)
    for (i in c(1, 17, 40)) {
      set.seed(5)
      one <- random_partitions(12, 4, min_size = 2, method = method, rng = "fast", first_partition = i)
      expect_identical(one, whole[, i], label = paste(method, "partition", i))
    }
    # Far along the stream, up to its last index.
    far <- stream_slice(5, 2^53 - 2, 2^53, method)
    expect_identical(far[, 3], stream_slice(5, 2^53, 2^53, method)[, 1], label = method)
    expect_false(identical(far[, 1], whole[, 1]))
  }
})

test_that("chunks drawn by two PSOCK workers bind to the call of one process", {
  local_rng_restore()
  cl <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
  pids <- unlist(parallel::clusterCall(cl, Sys.getpid))
  expect_length(setdiff(unique(pids), Sys.getpid()), 2L)
  chunks <- lapply(seq_along(chunk_starts), function(i) c(chunk_starts[i], chunk_ends[i]))
  for (method in c("uniform", "complete")) {
    drawn <- parallel::clusterApplyLB(cl, chunks, function(chunk, slice, method) {
      slice(5, chunk[1], chunk[2], method, threads = 2)
    }, slice = stream_slice, method = method)
    expect_identical(do.call(cbind, drawn), stream_slice(5, 1, 40, method), label = method)
  }
})
