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
