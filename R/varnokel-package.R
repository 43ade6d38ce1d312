#' varnokel: random partitions with every cluster present
#'
#' The native entry points `random_cluster_C` (through `.Call`) and
#' `f_clust_in_adj` (through `.C`) are found by name in the package's
#' shared library.
#' @keywords internal
"_PACKAGE"
