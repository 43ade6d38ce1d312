#' Cluster sizes of partitions
#'
#' Counts the items of every cluster in every partition in one pass over
#' the labels.
#'
#' Values outside `1..n_clusters`, `NA` included, count for no cluster. A
#' factor is counted through its codes, so row i is level i; `n_clusters`
#' then defaults to `nlevels(x)`.
#'
#' @param x Labels: an integer or whole-valued numeric vector (one
#'   partition), a matrix (one partition per column), as returned by
#'   [random_partitions()], or a factor.
#' @param n_clusters Number of clusters to count, the labels `1..n_clusters`.
#'   For a factor it defaults to the number of levels.
#' @return An integer matrix with `n_clusters` rows and one column per
#'   partition: entry `[i, p]` is the size of cluster i in partition p. The
#'   columns keep the column names of `x`, and the rows of a factor are named
#'   by its levels.
#' @seealso [random_partitions()], [repair_min_size()]
#' @examples
#' set.seed(3)
#' x <- random_partitions(20, 4, n_partitions = 6, min_size = 3)
#' cluster_sizes(x, 4)
#'
#' cluster_sizes(c(1, 2, 2, NA, 7), 3)   # NA and 7 count for no cluster
#' cluster_sizes(factor(c("b", "a", "b"), levels = c("a", "b", "c")))
#' @export
cluster_sizes <- function(x, n_clusters) {
  if (missing(n_clusters)) n_clusters <- default_n_clusters(x, "x")
  n_clusters <- check_whole(n_clusters, "n_clusters", 1)
  labels <- as_labels(x, name = "x")
  dims <- label_shape(labels)
  check_label_count(dims[1L], dims[2L])
  par <- c(dims[1L], n_clusters, dims[2L], 0)
  sizes <- withCallingHandlers(.Call("cluster_sizes_native", labels, par, PACKAGE = "varnokel"),
                               error = native_error, interrupt = native_interrupt)
  dim(sizes) <- as.integer(c(n_clusters, dims[2L]))
  rows <- if (is.factor(x) && n_clusters <= nlevels(x)) levels(x)[seq_len(n_clusters)]
  cols <- colnames(x)
  if (!is.null(rows) || !is.null(cols)) dimnames(sizes) <- list(rows, cols)
  sizes
}
