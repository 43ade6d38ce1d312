# The fast generator's entry points, called as the R functions call them.
fast_generate <- function(n, k, r, s = 0, threads = 1L, method = 0L, first = 1) {
  .Call("fast_partitions", as.double(c(n, k, r, s)), as.integer(method), as.integer(threads),
        as.double(first), NULL, PACKAGE = "varnokel")
}
fast_repair_call <- function(labels, n, k, r, s, threads = 1L) {
  .Call("fast_repair", labels, as.double(c(n, k, r, s)), as.integer(threads), PACKAGE = "varnokel")
}

# Thread counts to compare: at most 2 under R CMD check, more under make test
# (which sets NOT_CRAN).
test_thread_counts <- function() {
  if (identical(Sys.getenv("NOT_CRAN"), "true")) c(1L, 2L, 3L, 7L) else c(1L, 2L)
}
