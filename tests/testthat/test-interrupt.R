# Long calls stop on a time limit or Ctrl-C, save the draws made so far,
# leave their input alone and leave R usable. One row per family of entry
# points (R's generator, rand(), the fast generator on threads), each with a
# fixed size whose work is bound to run far past the limit on any machine;
# only "it stopped" is asserted, never how fast. That every loop polls
# often enough is proven by counting polls in tests/cpp/test_polls.cpp.

# What call() gives under an elapsed time limit: its value or its error.
under_time_limit <- function(call, limit) {
  setTimeLimit(elapsed = limit, transient = TRUE)
  on.exit(setTimeLimit())
  tryCatch(call(), error = identity)
}

# R still works, and the native code still gives sound partitions.
expect_r_usable <- function() {
  x <- random_partitions(20, 4, 3, 2, method = "complete")
  expect_true(all(apply(x, 2, tabulate, nbins = 4) >= 2))
}

expect_time_limit_error <- function(err, call = NULL) {
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), "time limit")
  expect_false(inherits(err, "varnokel_error"))
  if (!is.null(call)) expect_identical(conditionCall(err), call)
}

# Six labels and 2^31 - 1 clusters: every empty cluster takes an item in its
# turn, at least one draw each, so the call makes over two billion draws on
# a few bytes of memory. The repair's rules: tests/cpp/reference.h.
six <- rep(1L, 6)
huge_k <- 2147483647
# Two partitions of 4096 such labels: one chunk of work each, so two threads.
two_chunks <- rep(1L, 2 * 4096)

test_that("R's generator: a time limit stops a long generation and a long repair, with the user's call and R's state saved", {
  local_rng_restore()
  set.seed(1)
  # 2^25 labels, each of more than 2^16 clusters, so two uniform draws of
  # R's generator each. Its fresh pages are made present first, between
  # polls, so the stop may come before any draw.
  err <- under_time_limit(function() {
    random_partitions(2^25, 2^16 + 1, 1, method = "complete")
  }, limit = 0.1)
  expect_time_limit_error(err, quote(random_partitions(2^25, 2^16 + 1, 1, method = "complete")))
  # The repair of six labels (through its entry point: repair_min_size()
  # refuses so many clusters) draws at once: the draws before the stop are
  # saved.
  before <- rng_state()
  err <- under_time_limit(function() {
    .Call("repair_min_size_R", six, c(6, huge_k, 1, 1), PACKAGE = "varnokel")
  }, limit = 0.1)
  expect_time_limit_error(err)
  expect_false(identical(rng_state(), before))
  expect_r_usable()
})

test_that("rand(): a time limit stops the .C repair, its input untouched", {
  labels <- six
  err <- under_time_limit(function() native_repair(labels, c(6, huge_k, 1, 1)), limit = 0.2)
  expect_time_limit_error(err)
  expect_identical(labels, six)
  expect_r_usable()
})

test_that("the fast generator on two threads: a time limit stops it; R's stream moved by its 4 draws", {
  local_rng_restore()
  set.seed(6)
  reference <- runif(5)
  set.seed(6)
  labels <- two_chunks
  err <- under_time_limit(function() fast_repair_call(labels, 4096, huge_k, 2, 1, threads = 2L), limit = 0.2)
  expect_time_limit_error(err)
  expect_identical(runif(1), reference[5])
  expect_identical(labels, two_chunks)
  expect_r_usable()
})

# Clock ticks of CPU time this process has used (Linux).
cpu_ticks <- function(pid) {
  fields <- strsplit(sub(".*\\) ", "", readLines(sprintf("/proc/%d/stat", pid))), " ")[[1]]
  sum(as.numeric(fields[12:13]))  # utime and stime
}

# Runs call() while a forked child sends SIGINT once this process has used
# 20 more clock ticks (0.2 s on Linux) of CPU time than when the call began,
# so that the signal arrives inside the long native call and not before it.
# The child gives up after 60 s (a call that ended). Returns what call()
# gave: "interrupt" with the condition, or "finished".
interrupt_by_sigint <- function(call) {
  parent <- Sys.getpid()
  start <- cpu_ticks(parent)
  child <- parallel::mcparallel({
    waited <- 0
    while (cpu_ticks(parent) < start + 20 && waited < 60) {
      Sys.sleep(0.01)
      waited <- waited + 0.01
    }
    if (waited < 60) tools::pskill(parent, tools::SIGINT)
  })
  got <- tryCatch({
    call()
    list(what = "finished")
  }, interrupt = function(cnd) list(what = "interrupt", cnd = cnd))
  parallel::mccollect(child, wait = TRUE)
  got
}

test_that("Ctrl-C (SIGINT) stops a long call as an interrupt that carries the user's call", {
  skip_on_os("windows")
  skip_if_not(file.exists(sprintf("/proc/%d/stat", Sys.getpid())), "reads CPU time from /proc")
  local_rng_restore()
  set.seed(3)
  got <- interrupt_by_sigint(function() random_partitions(2^25, 2^16 + 1, 1, method = "complete"))
  expect_identical(got$what, "interrupt")
  expect_identical(conditionCall(got$cnd), quote(random_partitions(2^25, 2^16 + 1, 1, method = "complete")))
  # R's state saved: a repair that draws at once (a generation may stop
  # while its fresh pages are made present, before its first draw).
  before <- rng_state()
  got <- interrupt_by_sigint(function() .Call("repair_min_size_R", six, c(6, huge_k, 1, 1), PACKAGE = "varnokel"))
  expect_identical(got$what, "interrupt")
  expect_false(identical(rng_state(), before))
  expect_r_usable()

  # The fast generator on two threads: the main thread stops the workers.
  got <- interrupt_by_sigint(function() fast_repair_call(two_chunks, 4096, huge_k, 2, 1, threads = 2L))
  expect_identical(got$what, "interrupt")
  expect_true(partitions_ok(30, 5, 40, 3)(fast_generate(30, 5, 40, 3, threads = 2L)))
})
