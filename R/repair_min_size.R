#' Enforce a minimum cluster size on given labels
#'
#' Brings every cluster of every partition in `labels` up to `min_size`
#' items, with the same repair that [random_partitions()] applies: the
#' clusters are taken in turn, 1 first, and a cluster below `min_size`
#' receives randomly chosen items of whichever cluster is largest at that
#' moment until it holds `min_size`.
#'
#' Values outside `1..n_clusters`, `NA` included, belong to no cluster: they
#' are never counted, moved or overwritten. The object passed as `labels` is
#' not modified; a repaired copy is returned.
#'
#' A factor is repaired through its codes: level i is cluster i, `n_clusters`
#' defaults to `nlevels(labels)` (and may not exceed it), `NA` stays `NA`,
#' and the result is a factor with the same levels and attributes.
#'
#' With `rng = "R"` (the default) the draws come from R's generator, so
#' [set.seed()] makes the result reproducible. With `rng = "fast"` they come
#' from the package's fast generator, keyed by four draws of R's generator,
#' so [set.seed()] makes that reproducible too; every partition (column)
#' draws from a stream of its own, `threads` partitions are repaired at the
#' same time, and the result does not depend on `threads` (see the section
#' *Fast generator and threads* of [random_partitions()]; CRAN-style checks
#' allow at most 2 threads).
#' With `rng = "rand"` they come from the C library's `rand()`, which
#' continues from wherever it stands (it is reseeded only by
#' `random_partitions(rng = "rand")`); on Windows it picks only among the
#' first 32768 members of a cluster.
#'
#' @section Errors:
#' `labels` must be a factor, or a numeric vector or matrix of whole numbers
#' (or `NA`) within the integer range; `n_clusters` may be left out only for
#' a factor. `n_clusters` must be a single whole number of at
#' least 1, `min_size` one of at least 0 and `threads` one of at least 1
#' (above 1 only with `rng = "fast"`). Errors have class
#' `varnokel_error_argument`. When `min_size >= 1`, every
#' partition must hold at least `n_clusters * min_size` labels in
#' `1..n_clusters`, or the minimum could not be reached; the first partition
#' that falls short is named. A refused call changes nothing, R's generator
#' state included.
#'
#' @param labels An integer or whole-valued numeric vector (one partition),
#'   matrix (one partition per column), or a factor.
#' @param n_clusters Number of clusters; the labels are `1..n_clusters`. For
#'   a factor it defaults to the number of levels.
#' @param min_size Smallest cluster size to enforce; 0 enforces none.
#' @inheritParams random_partitions
#' @param rng Which generator draws: `"R"` for R's own, `"fast"` for the
#'   package's fast generator keyed from R's, `"rand"` for the C library's
#'   `rand()`.
#' @return The repaired labels as an integer vector or matrix (a factor for
#'   a factor), with the shape, dimnames and other attributes of `labels`.
#' @seealso [random_partitions()]
#' @examples
#' set.seed(2)
#' x <- c(1, 1, 1, 1, 1, 1, 2, 3)
#' repair_min_size(x, n_clusters = 3, min_size = 2)
#'
#' # One partition per column; 0 and NA stay where they are.
#' m <- cbind(a = c(1, 1, 1, 1, 2, 0), b = c(2, 2, 2, 2, NA, 1))
#' repair_min_size(m, n_clusters = 2, min_size = 2)
#'
#' # A factor keeps its levels.
#' f <- factor(c("a", "a", "a", "a", "b", NA, "c"))
#' repair_min_size(f, min_size = 2)
#' @export
repair_min_size <- function(labels, n_clusters, min_size, rng = c("R", "fast", "rand"),
                            threads = 1) {
  rng <- check_choice(rng, c("R", "fast", "rand"), "rng")
  if (missing(n_clusters)) n_clusters <- default_n_clusters(labels, "labels")
  n_clusters <- check_whole(n_clusters, "n_clusters", 1)
  min_size <- check_whole(min_size, "min_size", 0)
  threads <- check_threads(threads, rng)
  if (is.factor(labels) && n_clusters > nlevels(labels))
    arg_error("n_clusters", "'n_clusters' must be at most nlevels(labels) = %d for a factor, not %.0f",
              nlevels(labels), n_clusters)
  x <- as_labels(labels)
  dims <- label_shape(x)
  check_label_count(dims[1L], dims[2L])
  if (min_size >= 1) check_enough_labels(x, dims, n_clusters, min_size)

  par <- c(dims[1L], n_clusters, dims[2L], min_size)
  out <- withCallingHandlers(repair_labels(x, par, rng, threads),
                             error = native_error, interrupt = native_interrupt)
  if (is.factor(labels)) oldClass(out) <- oldClass(labels)
  out
}

# The native repair for each generator; the result keeps the attributes of x.
repair_labels <- function(x, par, rng, threads) {
  switch(rng,
    R = .Call("repair_min_size_R", x, par, PACKAGE = "varnokel"),
    fast = .Call("fast_repair", x, par, as.integer(threads), PACKAGE = "varnokel"),
    rand = {
      out <- .C("f_clust_in_adj", x, as.integer(par), NAOK = TRUE, PACKAGE = "varnokel")[[1L]]
      attributes(out) <- attributes(x)
      out
    })
}

check_enough_labels <- function(x, dims, n_clusters, min_size) {
  in_range <- x >= 1L & x <= n_clusters
  held <- .colSums(in_range, dims[1L], dims[2L], na.rm = TRUE)
  need <- n_clusters * min_size
  short <- which(held < need)
  if (!length(short)) return(invisible())
  where <- if (is.null(dim(x))) "'labels'" else sprintf("column %d of 'labels'", short[1L])
  arg_error("labels", "%s holds %.0f labels in 1..n_clusters, fewer than n_clusters * min_size = %.0f",
            where, held[short[1L]], need)
}
