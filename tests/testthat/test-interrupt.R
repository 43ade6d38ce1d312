# A repair that would run for many minutes: all 2e6 items start in cluster 1
# and half of them must move, each move walking the partition. Polls come
# after every move, so a stop is noticed within milliseconds.
long_repair_labels <- function() rep(1L, 2e6)
long_repair <- function(labels) repair_min_size(labels, 2, 1e6)

# What must hold after a long call was stopped: the draws made are saved,
# the input is untouched, and R goes on working normally.
expect_sound_after_stop <- function(before, labels) {
  expect_false(identical(rng_state(), before))
  expect_identical(labels, long_repair_labels())
  x <- random_partitions(20, 4, 3, 2)
  expect_true(all(apply(x, 2, tabulate, nbins = 4) >= 2))
}

test_that("a time limit stops a long call promptly with R's own error", {
  local_rng_restore()
  labels <- long_repair_labels()
  set.seed(1)
  before <- rng_state()
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = 1, transient = TRUE)
  err <- tryCatch(long_repair(labels), error = identity)
  setTimeLimit()
  expect_lt(proc.time()[["elapsed"]] - started, 20)
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), "elapsed time limit")
  expect_sound_after_stop(before, labels)
})

test_that("Ctrl-C (SIGINT) stops a long call as an interrupt condition", {
  skip_on_os("windows")
  local_rng_restore()
  labels <- long_repair_labels()
  set.seed(2)
  before <- rng_state()
  # A forked child sends the interrupt once the call is under way.
  parent <- Sys.getpid()
  child <- parallel::mcparallel({
    Sys.sleep(1)
    tools::pskill(parent, tools::SIGINT)
  })
  on.exit(parallel::mccollect(child, wait = TRUE), add = TRUE)
  started <- proc.time()[["elapsed"]]
  got <- tryCatch(long_repair(labels), interrupt = function(cnd) "interrupt")
  expect_identical(got, "interrupt")
  expect_lt(proc.time()[["elapsed"]] - started, 20)
  expect_sound_after_stop(before, labels)
})

test_that("the C-generator path can be stopped too", {
  # 13 clusters that must end exactly equal: thousands of moves over 1.3e7
  # labels are left to the repair, whatever the clock seed (ending with
  # fewer than a few dozen would take a near-exact balance in 12 dimensions).
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = 0.3, transient = TRUE)
  err <- tryCatch(random_partitions(13e6, 13, 1, 1e6, rng = "C"), error = identity)
  setTimeLimit()
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), "elapsed time limit")
  expect_lt(proc.time()[["elapsed"]] - started, 20)
})
