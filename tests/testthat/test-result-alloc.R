# A large result is allocated once (src/result_alloc.*): a vector that
# came back through R's tryCatch kept references from its frames, so that
# setting its dim copied every label, doubling the peak memory of a call.
# R's own count of the vector cells in use at the peak (gc()'s "max used",
# 8-byte cells) shows it, whatever the machine.
test_that("a call's peak memory holds its large result once", {
  local_rng_restore()
  peak_cells <- function(call) {
    invisible(gc(reset = TRUE))
    base <- gc()["Vcells", "used"]
    invisible(gc(reset = TRUE))
    x <- call()
    gc()["Vcells", "max used"] - base
  }
  labels <- 2e6  # 1e6 cells of 8 bytes, past the size whose failure is caught
  ones <- matrix(1L, 20, labels / 20)  # the repair's input, in use before
  calls <- list(
    fast = function() random_partitions(20, 5, labels / 20, 2, rng = "fast", method = "complete"),
    R = function() random_partitions(20, 5, labels / 20, 2, method = "complete"),
    rand = function() random_partitions(20, 5, labels / 20, 2, method = "complete", rng = "rand"),
    uniform = function() random_partitions(20, 5, labels / 20, 2, rng = "fast"),
    repair = function() repair_min_size(ones, 5, 2))
  for (what in names(calls)) {
    cells <- peak_cells(calls[[what]])
    expect_lt(cells, 1.25 * labels / 2, label = paste(what, "peak cells"))
  }
})
