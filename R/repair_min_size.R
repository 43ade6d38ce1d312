#' Enforce a minimum cluster size on given labels
#'
#' Brings every cluster of every partition in `labels` up to `min_size`
#' items, with the same repair that [random_partitions()] applies: the
#' clusters are taken in turn, 1 first, and a cluster below `min_size`
#' receives randomly chosen items of whichever cluster is largest at that
#' moment until it holds `min_size`.
#'
#' Values outside `1..n_clusters`, `NA` included, belong to no cluster: they
#' are never counted, moved or overwritten. When `min_size >= 1` and a value
#' other than `NA` lies outside (0-based labels, say), a warning of class
#' `varnokel_warning_labels_outside` says how many and shows the first, as
#' [cluster_sizes()] does. The object passed as `labels` is not modified; a
#' repaired copy is returned.
#'
#' A factor is repaired through its codes: level i is cluster i, `n_clusters`
#' defaults to `nlevels(labels)` (and may not exceed it), `NA` stays `NA`,
#' and the result is a factor with the same levels and attributes (`ordered`
#' and `names` included). A level that is empty, in any partition, when
#' `min_size >= 1` is filled like any other small cluster; a warning of
#' class `varnokel_warning_empty_levels` names those levels, since a level
#' left unused on purpose (a subset of a data set) is then filled too: drop
#' it first with [droplevels()] if it should stay empty.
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
  # A left-out argument takes its default without its check.
  if (missing(labels)) stop_missing("labels", "the labels to repair")
  if (missing(min_size)) stop_missing("min_size", "the smallest cluster size to enforce (0 for none)")
  rng <- if (missing(rng)) "R" else check_choice(rng, c("R", "fast", "rand"), "rng")
  if (missing(n_clusters)) n_clusters <- default_n_clusters(labels, "labels")
  # The cheap test leaves threads out: when it passes, the check of threads
  # below is the only one that can fail; when it fails, check_repair_args()
  # raises the first error, threads in its place. Arguments that pass keep
  # their type.
  if (!repair_args_pass(labels, n_clusters, min_size))
    check_repair_args(labels, n_clusters, min_size, threads, rng)
  threads <- if (missing(threads)) 1 else check_threads(threads, rng)
  par <- labels_par(labels, n_clusters, min_size)
  # Calling handlers give an interrupt or a time limit the user's call, but
  # cost about as much as a small call's native work; a call that cannot
  # reach a poll of the native code (below one poll budget) goes without.
  # The .Call is written in this body, so R's own errors raised inside it (a
  # broken generator state) name the user's call either way.
  small <- below_one_poll(par, threads)
  if (min_size >= 1 || is.double(labels)) {
    # The native scan: NULL, or the first double that is not a whole number
    # in the integer range (or NA) and, for min_size >= 1, the first
    # partition with fewer than n_clusters * min_size labels in
    # 1..n_clusters, refused before anything is drawn.
    found <- if (small) .Call("scan_labels_native", labels, par, PACKAGE = "varnokel")
             else withCallingHandlers(.Call("scan_labels_native", labels, par, PACKAGE = "varnokel"),
                                      error = native_error, interrupt = native_interrupt)
    if (!is.null(found)) {
      if (found[1L] > 0 || found[2L] > 0) refuse_labels(found, labels, par, "labels")
      if (min_size >= 1 && found[4L] > 0) warn_labels_outside(found[4:5], labels, n_clusters, "labels")
    }
    if (min_size >= 1 && is.object(labels) && is.factor(labels)) warn_empty_levels(labels, par)
  }
  # A new integer vector with every attribute of labels (a factor stays a
  # factor); labels itself is not written.
  entry <- switch(rng, R = "repair_min_size_R", fast = "fast_repair", rand = "repair_min_size_rand")
  if (small) {
    if (rng == "fast") .Call(entry, labels, par, 1L, PACKAGE = "varnokel")
    else .Call(entry, labels, par, PACKAGE = "varnokel")
  } else {
    withCallingHandlers(
      if (rng == "fast") .Call(entry, labels, par, as.integer(threads), PACKAGE = "varnokel")
      else .Call(entry, labels, par, PACKAGE = "varnokel"),
      error = native_error, interrupt = native_interrupt)
  }
}

# Warns, naming them, when levels 1..n_clusters of the factor labels are
# empty in some partition: the repair will fill them, which a level left
# unused by design (a subset of a data set) may not be meant for.
warn_empty_levels <- function(labels, par) {
  sizes <- withCallingHandlers(.Call("cluster_sizes_native", labels, c(par[1:3], 0), PACKAGE = "varnokel"),
                               error = native_error, interrupt = native_interrupt)
  empty <- if (is.null(dim(sizes))) sizes == 0L else rowSums(sizes == 0L) > 0
  if (!any(empty)) return(invisible())
  shown <- levels(labels)[seq_len(par[2L])][empty]
  warn_classed("empty_levels", "%s of 'labels' with no items, filled to min_size = %.0f: %s",
               if (length(shown) == 1L) "level" else "levels", par[4L], paste0("\"", shown, "\"", collapse = ", "))
}
