# Two workers, each drawing under its own L'Ecuyer-CMRG stream.
draw_on_worker <- function(i) varnokel::random_partitions(30, 5, 8, 3)

test_that("PSOCK workers with clusterSetRNGStream: reproducible and distinct", {
  cl <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
  run <- function(seed) {
    parallel::clusterSetRNGStream(cl, seed)
    parallel::parLapply(cl, 1:2, draw_on_worker)
  }
  a <- run(2024)
  expect_identical(run(2024), a)
  expect_false(identical(a[[1]], a[[2]]))
  expect_false(identical(run(2025), a))
})

test_that("mclapply with mc.set.seed: reproducible and distinct", {
  skip_on_os("windows")
  local_rng_restore()
  RNGkind("L'Ecuyer-CMRG")
  run <- function(seed) {
    set.seed(seed)
    parallel::mclapply(1:2, draw_on_worker, mc.cores = 2, mc.set.seed = TRUE)
  }
  a <- run(2024)
  expect_identical(run(2024), a)
  expect_false(identical(a[[1]], a[[2]]))
})
