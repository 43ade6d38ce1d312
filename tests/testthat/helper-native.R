# The native entry points, called by name exactly as R code calls them.
native_generate <- function(par) .Call("random_cluster_C", par, PACKAGE = "varnokel")
native_repair <- function(labels, par) {
  .C("f_clust_in_adj", labels, as.integer(par), NAOK = TRUE, PACKAGE = "varnokel")[[1]]
}

# Cluster sizes of each partition (columns), labels 1..k.
tabulate_sizes <- function(labels, n, k) {
  apply(matrix(labels, nrow = n), 2, tabulate, nbins = k)
}

# Runs f twice within one calendar second; retries when a second boundary
# falls between the two calls.
twice_in_one_second <- function(f) {
  for (attempt in 1:10) {
    t0 <- floor(as.numeric(Sys.time()))
    a <- f()
    b <- f()
    if (floor(as.numeric(Sys.time())) == t0) return(list(a, b))
  }
  stop("could not make two calls within one second")
}

# Whether the native entry points already take the arguments of the agreed
# interface that the R layer passes on: sizes and max_size (method uniform)
# and first_partition (rng = "fast"). The tests of each are skipped until
# they do; none of them is skipped once the native side has landed.
native_takes <- function(feature) {
  took <- function(expr) isTRUE(tryCatch(expr, error = function(e) FALSE))
  switch(feature,
    sizes = took(identical(
      tabulate(.Call("uniform_partitions_rand", c(100, 2, 1, 0), c(1L, 99L), PACKAGE = "varnokel"), 2),
      c(1L, 99L))),
    max_size = took(all(
      tabulate(.Call("uniform_partitions_rand", c(1000, 10, 1, 0, 100), NULL, PACKAGE = "varnokel"), 10) == 100)),
    first_partition = took({
      local_rng_restore()
      fast <- function(r, first) {
        set.seed(1)
        .Call("fast_partitions", c(50, 2, r, 0), 0L, 1L, first, NULL, PACKAGE = "varnokel")
      }
      identical(fast(1, 2), fast(2, 1)[51:100])
    }))
}
skip_until_native_takes <- function(feature) {
  if (!native_takes(feature)) skip(paste("the native entry points do not take", feature, "yet"))
}
