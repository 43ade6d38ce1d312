# The workers of rng = "fast" stay parked between calls: they must serve
# forked children (which inherit none of them), keep serving calls of other
# sizes, and be joined when the package's library is unloaded.

pool_calls <- function(threads) {
  set.seed(11)
  list(fast_generate(20, 5, 3000, 2, threads),
       fast_generate(150, 70, 200, 2, threads),
       fast_fix(rep(1L, 40L * 300L), 40, 6, 300, 5, threads))
}

test_that("threaded calls in forked children and in the parent equal one thread", {
  skip_on_os("windows")
  local_rng_restore()
  one <- pool_calls(1L)
  threads <- max(test_thread_counts())
  expect_identical(pool_calls(threads), one)  # the parent's workers now exist
  in_children <- parallel::mclapply(1:2, function(i) {
    list(pool_calls(threads), pool_calls(2L))
  }, mc.cores = 2)
  for (child in in_children) {
    expect_type(child, "list")  # not a try-error
    expect_identical(child[[1]], one)
    expect_identical(child[[2]], one)
  }
  expect_identical(pool_calls(threads), one)
})

test_that("workers are made once, reused, and joined when the library is unloaded", {
  skip_if_not(file.exists("/proc/self/status"), "counts threads through /proc")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    'threads <- function() as.integer(sub("Threads:", "",',
    '  grep("^Threads:", readLines("/proc/self/status"), value = TRUE)))',
    'settled <- function(want) {',
    '  for (i in 1:500) if (threads() == want) break else Sys.sleep(0.01)',
    '  threads()',
    '}',
    'library(varnokel)',
    'base <- threads()',
    'draw <- function(threads) {',
    '  set.seed(1)',
    '  random_partitions(50, 5, 2000, 2, rng = "fast", threads = threads)',
    '}',
    'one <- draw(1)',
    'first <- draw(2)',
    'made <- threads()',
    'second <- repair_min_size(rep(1L, 900), 3, 100, rng = "fast", threads = 2)',
    'kept <- threads()',
    'library.dynam.unload("varnokel", system.file(package = "varnokel"))',
    'unloaded <- settled(base)',
    'library.dynam("varnokel", "varnokel", dirname(system.file(package = "varnokel")))',
    'again <- draw(2)',
    'cat(made - base, kept - base, unloaded - base, threads() - base,',
    '    identical(first, one), identical(again, one), "\\n")'
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE,
                 env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep))))
  expect_identical(tail(out, 1), "2 2 0 2 TRUE TRUE ", label = paste(out, collapse = "\n"))
})
