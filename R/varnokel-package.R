#' varnokel: random partitions with every cluster present
#'
#' Draws random partitions of items into a given number of clusters, every
#' cluster non-empty and, optionally, holding at least and at most a given
#' number of items, or exactly given numbers; one call returns many
#' partitions as the columns of an integer matrix. R's own generator draws
#' by default, so [set.seed()] reproduces every result.
#'
#' @section Functions:
#' * [random_partitions()]: draw partitions, every admissible labelling
#'   equally likely (method "uniform", the default) or by the "complete"
#'   method, with minimum, maximum or fixed cluster sizes, from R's
#'   generator, a fast one or `rand()`.
#' * [repair_min_size()]: enforce a minimum cluster size on labels of your
#'   own (vectors, matrices or factors).
#' * [cluster_sizes()]: the size of every cluster of every partition.
#'
#' `vignette("varnokel")` works through the jobs the package is for: random
#' assignment, balanced folds, a permutation test and a valid null model.
#'
#' @examples
#' set.seed(1)
#' x <- random_partitions(12, 3, n_partitions = 5, min_size = 3)
#' cluster_sizes(x, 3)
#' @useDynLib varnokel
"_PACKAGE"
