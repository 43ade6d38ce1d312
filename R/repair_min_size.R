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
#' With `rng = "R"` (the default) the draws come from R's generator, so
#' [set.seed()] makes the result reproducible. With `rng = "C"` they come from
#' the C library's `rand()`, which continues from wherever it stands (it is
#' reseeded only by `random_partitions(rng = "C")`).
#'
#' @section Errors:
#' `labels` must be a numeric vector or matrix of whole numbers (or `NA`)
#' within the integer range. `n_clusters` must be a single whole number of at
#' least 1 and `min_size` one of at least 0. When `min_size >= 1`, every
#' partition must hold at least `n_clusters * min_size` labels in
#' `1..n_clusters`, or the minimum could not be reached; the first partition
#' that falls short is named. A refused call changes nothing, R's generator
#' state included.
#'
#' @param labels An integer or whole-valued numeric vector (one partition) or
#'   matrix (one partition per column).
#' @inheritParams random_partitions
#' @param rng Which generator draws: `"R"` for R's own, `"C"` for the C
#'   library's `rand()`.
#' @return The repaired labels as an integer vector or matrix, with the
#'   shape, dimnames and other attributes of `labels`.
#' @seealso [random_partitions()]
#' @examples
#' set.seed(2)
#' x <- c(1, 1, 1, 1, 1, 1, 2, 3)
#' repair_min_size(x, n_clusters = 3, min_size = 2)
#'
#' # One partition per column; 0 and NA stay where they are.
#' m <- cbind(a = c(1, 1, 1, 1, 2, 0), b = c(2, 2, 2, 2, NA, 1))
#' repair_min_size(m, n_clusters = 2, min_size = 2)
#' @export
repair_min_size <- function(labels, n_clusters, min_size, rng = c("R", "C")) {
  rng <- check_rng(rng)
  n_clusters <- check_whole(n_clusters, "n_clusters", 1L)
  min_size <- check_whole(min_size, "min_size", 0L)
  x <- as_labels(labels)
  dims <- label_shape(x)
  if (min_size >= 1) check_enough_labels(x, dims, n_clusters, min_size)

  par <- c(dims[1L], n_clusters, dims[2L], min_size)
  if (rng == "R") {
    return(.Call("repair_min_size_R", x, par, PACKAGE = "varnokel"))
  }
  out <- .C("f_clust_in_adj", x, as.integer(par), NAOK = TRUE, PACKAGE = "varnokel")[[1L]]
  attributes(out) <- attributes(x)
  out
}

# labels with integer storage and every attribute kept; refuses anything that
# is not numeric, not whole or beyond the integer range.
as_labels <- function(labels) {
  if (!is.numeric(labels))
    arg_error("'labels' must be a numeric vector or matrix, not %s", show_value(labels))
  if (!is.null(dim(labels)) && length(dim(labels)) != 2L)
    arg_error("'labels' must be a vector or a matrix, not an array of %d dimensions",
              length(dim(labels)))
  if (length(labels) > .Machine$integer.max)
    arg_error("'labels' may hold at most 2147483647 values, not %.0f", length(labels))
  if (is.double(labels)) {
    bad <- which(labels != trunc(labels) | abs(labels) > .Machine$integer.max)
    if (length(bad))
      arg_error("'labels' must hold whole numbers within the integer range (or NA), not %s at element %.0f",
                show_value(labels[[bad[1L]]]), bad[1L])
    storage.mode(labels) <- "integer"
  }
  labels
}

# c(n_items, n_partitions): rows and columns of a matrix, a vector is one
# partition.
label_shape <- function(x) {
  d <- dim(x)
  if (is.null(d)) c(length(x), 1) else as.double(d)
}

check_enough_labels <- function(x, dims, n_clusters, min_size) {
  in_range <- x >= 1L & x <= n_clusters
  held <- .colSums(in_range, dims[1L], dims[2L], na.rm = TRUE)
  need <- n_clusters * min_size
  short <- which(held < need)
  if (!length(short)) return(invisible())
  where <- if (is.null(dim(x))) "'labels'" else sprintf("column %d of 'labels'", short[1L])
  arg_error("%s holds %.0f labels in 1..n_clusters, fewer than n_clusters * min_size = %.0f",
            where, held[short[1L]], need)
}
