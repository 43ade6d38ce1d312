# The workers of rng = "fast" stay parked between calls: they must serve
# forked children (which inherit none of them), keep serving calls of other
# sizes, and be joined when the package's library is unloaded.

pool_calls <- function(threads) {
  set.seed(11)
  list(fast_generate(20, 5, 3000, 2, threads),
       fast_generate(150, 70, 200, 2, threads),
       fast_repair_call(rep(1L, 40L * 300L), 40, 6, 300, 5, threads))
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

# Runs lines in a fresh Rscript with the package's library path; its output.
run_child <- function(lines) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    'threads <- function() as.integer(sub("Threads:", "",',
    '  grep("^Threads:", readLines("/proc/self/status"), value = TRUE)))',
    '# A joined thread leaves the count a moment later: wait for it, 5 s at most.',
    'settled <- function(want) {',
    '  for (i in 1:500) if (threads() == want) break else Sys.sleep(0.01)',
    '  threads()',
    '}',
    'library(varnokel)',
    'lib <- system.file(package = "varnokel")',
    'base <- threads()',
    lines), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = TRUE, stderr = TRUE,
          env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep))))
}

test_that("workers are made once, reused, and joined when the library is unloaded", {
  skip_if_not(file.exists("/proc/self/status"), "counts threads through /proc")
  out <- run_child(c(
    'draw <- function(threads) {',
    '  set.seed(1)',
    '  random_partitions(50, 5, 2000, 2, rng = "fast", threads = threads)',
    '}',
    'one <- draw(1)',
    'first <- draw(2)',
    'made <- threads()',
    'second <- repair_min_size(rep(1L, 900), 3, 100, rng = "fast", threads = 2)',
    'kept <- threads()',
    'library.dynam.unload("varnokel", lib)',
    'unloaded <- settled(base)',
    'library.dynam("varnokel", "varnokel", dirname(lib))',
    'again <- draw(2)',
    'cat(made - base, kept - base, unloaded - base, threads() - base,',
    '    identical(first, one), identical(again, one), "\\n")'
  ))
  expect_identical(tail(out, 1), "2 2 0 2 TRUE TRUE ", label = paste(out, collapse = "\n"))
})

# An interrupt pending when a threaded call starts fires at the call's first
# poll, where the calling handler unloads the library: the unload must stop
# the call and join its workers, and R must go on. The handler knows it ran
# inside the call by the workers that exist then (the previous attempt
# joined them all); an interrupt taken before the call starts is tried again.
test_that("unloading from a handler inside a threaded call stops it, and R goes on", {
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/status"), "counts threads through /proc")
  out <- run_child(c(
    'set.seed(2)',
    'one <- random_partitions(2000, 50, 400, 2, rng = "fast")',
    'inside <- FALSE',
    'unload <- function(c) {',
    '  inside <<- !after && threads() > base',
    '  library.dynam.unload("varnokel", lib)',
    '}',
    'for (attempt in 1:10) {',
    '  if (!is.loaded("fast_partitions")) library.dynam("varnokel", "varnokel", dirname(lib))',
    '  after <- FALSE',
    '  got <- tryCatch(withCallingHandlers({',
    '    tools::pskill(Sys.getpid(), tools::SIGINT)',
    '    .Call("fast_partitions", c(2000, 50, 4000, 2), 0L, 4L, 1, NULL, PACKAGE = "varnokel")',
    '    after <- TRUE',
    '  }, interrupt = unload), interrupt = function(e) "interrupted")',
    '  if (inside) break',
    '}',
    'joined <- settled(base) == base',
    'library.dynam("varnokel", "varnokel", dirname(lib))',
    'set.seed(2)',
    'again <- random_partitions(2000, 50, 400, 2, rng = "fast", threads = 4)',
    'cat(inside, got, joined, identical(again, one), "\\n")'
  ))
  expect_identical(tail(out, 1), "TRUE interrupted TRUE TRUE ", label = paste(out, collapse = "\n"))
})

test_that("unloading the namespace unloads the library and joins the workers", {
  skip_if_not(file.exists("/proc/self/status"), "counts threads through /proc")
  out <- run_child(c(
    'set.seed(3)',
    'one <- random_partitions(50, 5, 2000, 2, rng = "fast", threads = 3)',
    'made <- threads() - base',
    'unloadNamespace("varnokel")',
    'gone <- !is.loaded("fast_partitions") && !"varnokel" %in% names(getLoadedDLLs())',
    'joined <- settled(base) == base',
    'library(varnokel)',
    'set.seed(3)',
    'again <- random_partitions(50, 5, 2000, 2, rng = "fast", threads = 2)',
    'cat(made, gone, joined, identical(again, one), "\\n")'
  ))
  expect_identical(tail(out, 1), "3 TRUE TRUE TRUE ", label = paste(out, collapse = "\n"))
})
