#' varnokel: random partitions with every cluster present
#'
#' [random_partitions()] draws random partitions in which every cluster is
#' present and, optionally, holds at least a given number of items;
#' [repair_min_size()] enforces such a minimum on labels of your own. Both
#' draw from R's generator by default, so [set.seed()] reproduces them.
#'
#' The native entry points are found by name in the package's shared
#' library: `random_cluster_C` and `random_partitions_R` through `.Call`,
#' `f_clust_in_adj` through `.C` and `repair_min_size_R` through `.Call`.
#' @keywords internal
#' @useDynLib varnokel
"_PACKAGE"
