# The native entry points, called by name exactly as R code calls them.
native_generate <- function(par) .Call("random_cluster_C", par, PACKAGE = "varnokel")
native_repair <- function(labels, par) {
  .C("f_clust_in_adj", labels, as.integer(par), NAOK = TRUE, PACKAGE = "varnokel")[[1]]
}

# Cluster sizes of each partition (columns), labels 1..k.
tabulate_sizes <- function(labels, n, k) {
  apply(matrix(labels, nrow = n), 2, tabulate, nbins = k)
}

# The second that rand() would be seeded from now, read from the clock the
# seed reads (C's time(), which can lag Sys.time() by a few ms).
seed_clock_second <- function() .Call("seed_clock_second_native", PACKAGE = "varnokel")

# Runs f twice with rand() seeded from one clock second: a pair counts only
# when the seed's clock reads the same second before the first call and
# after the second, and a boundary in between makes it try again. A warning
# that a call reuses the previous call's second is what pairing on purpose
# asks for, so it is muffled.
twice_in_one_second <- function(f) {
  same_second <- function(w) {
    if (inherits(w, "varnokel_warning_clock_second")) invokeRestart("muffleWarning")
  }
  for (attempt in 1:20) {
    t0 <- seed_clock_second()
    pair <- withCallingHandlers(list(f(), f()), warning = same_second)
    if (seed_clock_second() == t0) return(pair)
  }
  stop("could not make two calls within one second of the seed's clock")
}
