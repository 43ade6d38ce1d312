# Long calls must stop promptly on a time limit or Ctrl-C, save the draws
# made so far, leave their input alone and leave R usable. How long a call
# runs depends on the machine, so each check doubles the size of the call
# until one outlasts the limit, instead of betting on one size being slow.

# Runs call(size) under an elapsed time limit for growing sizes; returns the
# first error with the seconds it took to arrive.
stop_by_time_limit <- function(call, limit = 0.2, sizes = 2^(20:28)) {
  for (size in sizes) {
    started <- proc.time()[["elapsed"]]
    setTimeLimit(elapsed = limit, transient = TRUE)
    err <- tryCatch({
      call(size)
      NULL
    }, error = identity)
    setTimeLimit()
    if (!is.null(err)) {
      return(list(err = err, secs = proc.time()[["elapsed"]] - started, size = size))
    }
  }
  stop("no call outlasted the time limit")
}

# R still works, and the native code still gives sound partitions.
expect_r_usable <- function() {
  x <- random_partitions(20, 4, 3, 2)
  expect_true(all(apply(x, 2, tabulate, nbins = 4) >= 2))
}

expect_time_limit_error <- function(got) {
  expect_s3_class(got$err, "error")
  expect_match(conditionMessage(got$err), "elapsed time limit")
  expect_lt(got$secs, 20)
}

# Doubles the size until one call runs at least `full` seconds, then runs
# that size under a time limit: the stop must come within half of that run,
# which a loop that polls only at its end (or never) cannot do.
expect_stops_midway <- function(call, sizes = 2^(16:27), full = 1.2, limit = 0.2) {
  for (size in sizes) {
    secs <- system.time(call(size))[["elapsed"]]
    if (secs >= full) break
  }
  expect_gte(secs, full)
  got <- stop_by_time_limit(call, limit, sizes = size)
  expect_time_limit_error(got)
  expect_lt(got$secs, secs / 2)
  expect_r_usable()
}

test_that("every kind of long call stops midway on a time limit", {
  local_rng_restore()
  calls <- list(
    "long prefix" = function(size) random_partitions(size, 10, 1),
    # n = k - 1 warns that label k stays empty.
    "completion stages, n = k - 1" = function(size) suppressWarnings(random_partitions(size, size + 1, 1)),
    "completion stages, rand generator" =
      function(size) suppressWarnings(random_partitions(size, size + 1, 1, rng = "rand")),
    "repair of one big cluster" = function(size) repair_min_size(rep(1L, size), 2, size / 2),
    "repair of one big cluster, rand generator" =
      function(size) repair_min_size(rep(1L, size), 2, size / 2, rng = "rand"),
    "uniform: shuffle" = function(size) random_partitions(size, 3, 1, method = "uniform"),
    "uniform: clusters of 3 items, rand generator" =
      function(size) random_partitions(size, floor(size / 3), 1, method = "uniform", rng = "rand")
  )
  for (name in names(calls)) {
    expect_stops_midway(calls[[name]])
  }
})

test_that("a raw repair with a huge n_clusters on six labels stops midway", {
  # Every empty cluster takes an item in its turn: as many draws as clusters,
  # but scratch for six labels only.
  local_rng_restore()
  six <- rep(1L, 6)
  expect_stops_midway(function(size) {
    .Call("repair_min_size_R", six, c(6, size, 1, 1), PACKAGE = "varnokel")
  }, sizes = 2^(16:31) - 1)
  expect_stops_midway(function(size) native_repair(six, c(6, size, 1, 1)),
                      sizes = 2^(16:31) - 1)
})

test_that("a time limit stops long generation with R's own error, draws saved", {
  local_rng_restore()
  set.seed(1)
  before <- rng_state()
  got <- stop_by_time_limit(function(size) random_partitions(size, 10, 1))
  expect_time_limit_error(got)
  expect_false(identical(rng_state(), before))
  expect_r_usable()
})

test_that("a time limit stops a long repair and leaves its input alone", {
  local_rng_restore()
  set.seed(2)
  before <- rng_state()
  kept <- NULL
  got <- stop_by_time_limit(function(size) {
    kept <<- rep(1L, size)  # every item in cluster 1: half of them must move
    repair_min_size(kept, 2, size / 2)
  }, sizes = 2^(20:27))
  expect_time_limit_error(got)
  expect_identical(kept, rep(1L, got$size))
  expect_false(identical(rng_state(), before))
  expect_r_usable()
})

test_that("the rand() generator path can be stopped too", {
  got <- stop_by_time_limit(function(size) random_partitions(size, 13, 1, rng = "rand"))
  expect_time_limit_error(got)
  expect_r_usable()
})

test_that("the .C repair (rng = \"rand\") can be stopped too", {
  kept <- NULL
  got <- stop_by_time_limit(function(size) {
    kept <<- rep(1L, size)
    repair_min_size(kept, 2, size / 2, rng = "rand")
  }, sizes = 2^(20:27))
  expect_time_limit_error(got)
  expect_identical(kept, rep(1L, got$size))
  expect_r_usable()
})

# Runs call(size) for growing sizes while a forked child sends SIGINT 0.3 s
# in; returns what the first interrupted call gave ("interrupt", or
# "finished" if none was) and the seconds it took.
interrupt_by_sigint <- function(call, sizes) {
  parent <- Sys.getpid()
  for (size in sizes) {
    child <- parallel::mcparallel({
      Sys.sleep(0.3)
      tools::pskill(parent, tools::SIGINT)
    })
    started <- proc.time()[["elapsed"]]
    got <- tryCatch({
      call(size)
      "finished"
    }, interrupt = function(cnd) "interrupt")
    secs <- proc.time()[["elapsed"]] - started
    # A call that finished first: take the late interrupt here, try larger.
    if (identical(got, "finished")) {
      tryCatch(Sys.sleep(5), interrupt = function(cnd) NULL)
    }
    parallel::mccollect(child, wait = TRUE)
    if (identical(got, "interrupt")) break
  }
  list(got = got, secs = secs)
}

test_that("Ctrl-C (SIGINT) stops a long call as an interrupt condition", {
  skip_on_os("windows")
  local_rng_restore()
  set.seed(3)
  before <- rng_state()
  res <- interrupt_by_sigint(function(size) random_partitions(size, 10, 1), 2^(24:28))
  expect_identical(res$got, "interrupt")
  expect_lt(res$secs, 20)
  expect_false(identical(rng_state(), before))
  expect_r_usable()
})

# The fast generator on two threads: the main thread polls R while the
# workers run, stops them and joins them. Each call draws its key (4 draws)
# first, so R's stream stands 4 draws further per call, interrupted or not.
# The repair of one big cluster per partition makes the calls long.
fast_long_repair <- function(size) fast_repair_call(rep(1L, size), size / 8, 2, 8, size / 16, threads = 2L)

test_that("a time limit stops a threaded fast call; R's stream moved 4 draws per call", {
  local_rng_restore()
  set.seed(6)
  reference <- runif(4 * 8 + 1)
  set.seed(6)
  sizes <- 2^(20:27)
  got <- stop_by_time_limit(fast_long_repair, sizes = sizes)
  expect_time_limit_error(got)
  calls <- which(sizes == got$size)
  expect_identical(runif(1), reference[4 * calls + 1])
  expect_r_usable()
})

test_that("Ctrl-C (SIGINT) stops a threaded fast call as an interrupt condition", {
  skip_on_os("windows")
  res <- interrupt_by_sigint(fast_long_repair, 2^(22:28))
  expect_identical(res$got, "interrupt")
  expect_lt(res$secs, 20)
  expect_true(partitions_ok(30, 5, 40, 3)(fast_generate(30, 5, 40, 3, threads = 2L)))
})
