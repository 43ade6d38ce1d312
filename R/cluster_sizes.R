#' Cluster sizes of partitions
#'
#' Counts the items of every cluster in every partition in one pass over
#' the labels.
#'
#' Values outside `1..n_clusters`, `NA` included, count for no cluster; when
#' a value other than `NA` does (0-based labels, say), a warning of class
#' `varnokel_warning_labels_outside` says how many and shows the first. A
#' factor is counted through its codes, so count i is level i (unused levels
#' count 0, `NA` counts for none); `n_clusters` then defaults to
#' `nlevels(x)`.
#'
#' The result holds `n_clusters` counts per partition, which for many
#' clusters can far outgrow the labels; when R cannot allocate it, the call
#' stops before counting with an error of class `varnokel_error_memory` (and
#' `varnokel_error`) that gives its size.
#'
#' @param x Labels: an integer or whole-valued numeric vector (one
#'   partition), a matrix (one partition per column), as returned by
#'   [random_partitions()], or a factor.
#' @param n_clusters Number of clusters to count, the labels `1..n_clusters`.
#'   For a factor it defaults to the number of levels.
#' @return For a vector or factor (one partition), an integer vector of
#'   `n_clusters` counts, named by the levels for a factor (as [table()]
#'   names them). For a matrix, an integer matrix with `n_clusters` rows and
#'   one column per partition: entry `[i, p]` is the size of cluster i in
#'   partition p; the columns keep the column names of `x`, and the rows of
#'   a factor matrix are named by its levels. Level names are given only
#'   when `n_clusters <= nlevels(x)`.
#' @seealso [random_partitions()], [repair_min_size()]
#' @examples
#' set.seed(3)
#' x <- random_partitions(20, 4, n_partitions = 6, min_size = 3)
#' cluster_sizes(x, 4)
#'
#' cluster_sizes(c(1, 2, 2, NA, 7), 3)   # NA and 7 count for no cluster; 7 warns
#' cluster_sizes(factor(c("b", "a", "b"), levels = c("a", "b", "c")))
#' @export
cluster_sizes <- function(x, n_clusters) {
  if (missing(x)) stop_missing("x", "the labels to count")
  if (missing(n_clusters)) n_clusters <- default_n_clusters(x, "x")
  if (!count_args_pass(x, n_clusters)) check_count_args(x, n_clusters)
  par <- labels_par(x, n_clusters, 0)
  # Without calling handlers where no poll can be reached, as in
  # repair_min_size().
  sizes <- if (below_one_poll(par, 1)) count_sizes(x, par)
           else withCallingHandlers(count_sizes(x, par), error = native_error, interrupt = native_interrupt)
  if (is.double(sizes)) refuse_labels(sizes, x, par, "x")
  outside <- attr(sizes, "varnokel_outside", exact = TRUE)
  if (!is.null(outside)) {
    attr(sizes, "varnokel_outside") <- NULL
    warn_labels_outside(outside, x, n_clusters, "x")
  }
  sizes
}

# The native count, or for double labels that fail the native scan (as in
# repair_min_size()) what it found, a double vector. Labels outside
# 1..n_clusters are not refused: the count reports them itself.
count_sizes <- function(x, par) {
  if (is.double(x)) {
    found <- .Call("scan_labels_native", x, par, PACKAGE = "varnokel")
    if (!is.null(found) && found[1L] > 0) return(found)
  }
  .Call("cluster_sizes_native", x, par, PACKAGE = "varnokel")
}
