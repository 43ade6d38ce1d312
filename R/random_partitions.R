#' Random partitions with every cluster present
#'
#' Draws `n_partitions` random partitions of `n_items` items into the
#' clusters `1..n_clusters` and returns them as the columns of an integer
#' matrix.
#'
#' Each partition is built in two steps. The first `n_items - n_clusters + 1`
#' items get uniform random labels. The last `n_clusters - 1` items are then
#' labelled one at a time, picking labels that are still missing whenever
#' that is needed, so that no label is left out: when
#' `n_items >= n_clusters`, every label from 1 to `n_clusters` occurs in
#' every partition. When `n_items == n_clusters - 1` the items get distinct
#' labels and exactly one label is missing.
#'
#' Then every cluster smaller than `min_size` is enlarged, cluster 1 first:
#' randomly chosen items of whichever cluster is largest at that moment are
#' moved into it until it holds `min_size` items. Afterwards every cluster of
#' every partition holds at least `min_size` items.
#'
#' The result is *not* a uniform draw over all partitions of the items: the
#' completion step and the repair favour some partitions over others. Use it
#' where a fast, reproducible partition with every cluster present is what
#' matters, not where every partition must be equally likely.
#'
#' @section Generators:
#' With `rng = "R"` (the default) every draw comes from R's own generator
#' (one `R_unif_index()` call per draw), so [set.seed()], [RNGkind()],
#' including its `sample.kind`, and parallel streams such as
#' [parallel::clusterSetRNGStream()] decide the result. R's generator is
#' never reseeded.
#'
#' With `rng = "C"` the draws come from the C library's `rand()`, seeded
#' from the clock in whole seconds at the start of every call. Two calls
#' within the same second therefore return equal partitions, and parallel
#' workers started within the same second draw identical partitions.
#' `set.seed()` has no effect on this generator.
#'
#' @section Errors:
#' Every argument is checked before anything is drawn, and a refused call
#' leaves R's generator state unchanged. `n_items`, `n_clusters`,
#' `n_partitions` and `min_size` must each be a single whole number (10 and
#' 10L are fine; 5.5, "10", `NULL`, `c(4, 5)`, `NA` and `Inf` are not).
#' `n_clusters` must be at least 1, the others at least 0. `n_items` must be
#' at least `n_clusters - 1`, and at least `n_clusters * min_size` when
#' `min_size >= 1`. The result may hold at most 2,147,483,647 labels.
#'
#' Long calls can be stopped with Ctrl-C or a [setTimeLimit()]; R's
#' generator state is saved even then.
#'
#' @param n_items Number of items in each partition (rows of the result).
#' @param n_clusters Number of clusters; the labels are `1..n_clusters`.
#' @param n_partitions Number of partitions (columns of the result).
#' @param min_size Smallest cluster size to enforce; 0 enforces none.
#' @param rng Which generator draws: `"R"` for R's own, `"C"` for the C
#'   library's `rand()` seeded from the clock.
#' @return An integer matrix with `n_items` rows and `n_partitions` columns;
#'   column p holds the labels of partition p.
#' @seealso [repair_min_size()] to enforce a minimum size on labels of your
#'   own.
#' @examples
#' set.seed(1)
#' x <- random_partitions(10, 3, n_partitions = 4, min_size = 2)
#' x
#' apply(x, 2, tabulate, nbins = 3)   # cluster sizes, all >= 2
#'
#' # The same seed gives the same partitions.
#' set.seed(1)
#' identical(random_partitions(10, 3, n_partitions = 4, min_size = 2), x)
#' @export
random_partitions <- function(n_items, n_clusters, n_partitions = 1, min_size = 0,
                              rng = c("R", "C")) {
  rng <- check_rng(rng)
  n_items <- check_whole(n_items, "n_items", 0L)
  n_clusters <- check_whole(n_clusters, "n_clusters", 1L)
  n_partitions <- check_whole(n_partitions, "n_partitions", 0L)
  min_size <- check_whole(min_size, "min_size", 0L)
  check_items_fit(n_items, n_clusters, min_size)
  check_label_count(n_items, n_partitions)

  par <- c(n_items, n_clusters, n_partitions, min_size)
  x <- if (rng == "R") {
    .Call("random_partitions_R", par, PACKAGE = "varnokel")
  } else {
    .Call("random_cluster_C", par, PACKAGE = "varnokel")
  }
  dim(x) <- as.integer(c(n_items, n_partitions))
  x
}
