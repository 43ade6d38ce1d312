# future.apply with future.seed = TRUE gives every element its own
# L'Ecuyer-CMRG stream, fixed by the seed alone: the result must not depend
# on how many workers share the elements.
test_that("future_lapply draws the same partitions on one process and on two workers", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("future")
  local_rng_restore()
  chunk <- function(i) varnokel::random_partitions(30, 4, 6, min_size = 3)
  run <- function(seed) {
    set.seed(seed)
    future.apply::future_lapply(1:4, chunk, future.seed = TRUE)
  }
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  one <- run(11)
  future::plan(future::multisession, workers = 2)
  two <- run(11)
  pids <- unlist(future.apply::future_lapply(1:4, function(i) Sys.getpid(), future.seed = TRUE))
  expect_length(setdiff(unique(pids), Sys.getpid()), 2L)  # really two other processes
  expect_identical(two, one)
  expect_false(identical(one[[1]], one[[2]]))
  expect_false(identical(run(12), one))
})
