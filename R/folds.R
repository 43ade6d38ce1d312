#' Folds as lists of row indices
#'
#' Turns partitions into the lists of row indices that caret's
#' `trainControl(index =, indexOut =)` and mlr3's custom resampling take:
#' for every cluster (fold) of every partition, the rows it holds out
#' (`which = "assessment"`) or the rows it keeps (`which = "analysis"`).
#'
#' The folds are named as caret names them: `Fold1` to `Fold5` for 5 folds,
#' `Fold01` to `Fold10` for 10 (the number padded to the width of the
#' largest); for several partitions `Fold01.Rep1`, `Fold02.Rep1`, ..., all
#' folds of the first partition, then of the second, as
#' `caret::createMultiFolds()` gives them. Fold j is cluster j, whatever the
#' clusters are called (the names of a factor or of the attribute `labels`
#' only fix how many folds there are).
#'
#' @param x One partition (an integer vector of labels 1..k, or a factor, as
#'   [random_partitions()] returns them) or several (a matrix, one partition
#'   per column). The number of folds k is the number of levels of a factor,
#'   the length of the attribute `labels` of a matrix that has one, else the
#'   largest label. Every fold must hold at least one row of every partition.
#' @param which `"assessment"` (the default) for the rows each fold holds
#'   out, `"analysis"` for the rows it keeps.
#' @return A named list of integer vectors of row indices, increasing, one
#'   per fold and partition.
#' @seealso [as_rset()] for the same folds as an rsample resampling object.
#' @examples
#' set.seed(1)
#' folds <- random_partitions(nrow(iris), 5, min_size = 30, max_size = 30)
#' held_out <- fold_indices(folds)
#' lengths(held_out)
#' # caret: trainControl(method = "cv", index = fold_indices(folds, "analysis"),
#' #                     indexOut = held_out)
#'
#' # Three repeats of 5-fold grouped cross-validation over 10 groups.
#' reps <- random_partitions(n_clusters = 5, n_partitions = 3, groups = rep(1:10, 15),
#'                           min_size = 2, max_size = 2)
#' names(fold_indices(reps))
#' @export
fold_indices <- function(x, which = c("assessment", "analysis")) {
  if (missing(x)) stop_missing("x", "the partitions whose folds to list")
  which <- if (missing(which)) "assessment" else check_choice(which, c("assessment", "analysis"), "which")
  k <- check_folds(x)
  held_out <- fold_rows(x, k)
  if (which == "assessment") return(held_out)
  n <- if (is.null(dim(x))) length(x) else nrow(x)
  lapply(held_out, function(rows) seq_len(n)[-rows])
}

#' Folds as an rsample resampling object
#'
#' The folds of [fold_indices()] as an rsample `rset` of the rows of `data`,
#' with the ids and the class that [rsample::vfold_cv()] gives: a column
#' `id` (`Fold01`, ...) for one partition; for several, `id` (`Repeat1`,
#' ...) and `id2` (`Fold01`, ...), class `vfold_cv`, with the attributes `v`
#' (the number of folds) and `repeats`. rsample's [rsample::analysis()] and
#' [rsample::assessment()] then give the rows each fold keeps and holds
#' out, and tune's `fit_resamples()` takes it as it takes `vfold_cv()`'s.
#'
#' @inheritParams fold_indices
#' @param data A data frame with one row per item (`length(x)` rows, or
#'   `nrow(x)` for a matrix).
#' @return An `rset` (a tibble with a column `splits` of `rsplit` objects).
#'   Needs the package rsample; without it the error has class
#'   `varnokel_error_package`.
#' @examples
#' if (requireNamespace("rsample", quietly = TRUE)) {
#'   set.seed(1)
#'   folds <- random_partitions(nrow(mtcars), 4, min_size = 8, max_size = 8)
#'   cv <- as_rset(folds, mtcars)
#'   cv
#'   nrow(rsample::assessment(cv$splits[[1]]))
#' }
#' @export
as_rset <- function(x, data) {
  if (missing(x)) stop_missing("x", "the partitions whose folds to hand to rsample")
  if (missing(data)) stop_missing("data", "the data frame whose rows the folds split")
  need_package("rsample", "as_rset")
  need_package("tibble", "as_rset")
  k <- check_folds(x)
  n <- if (is.null(dim(x))) length(x) else nrow(x)
  if (!is.data.frame(data))
    arg_error("data", "'data' must be a data frame, not %s", show_value(data))
  if (nrow(data) != n)
    arg_error("data", "'data' must have one row per item, %.0f, not %.0f", n, nrow(data))
  held_out <- fold_rows(x, k)
  rows <- seq_len(n)
  splits <- lapply(held_out, function(out) {
    split <- rsample::make_splits(list(analysis = rows[-out], assessment = out), data,
                                  class = "vfold_split")
    split$out_id <- NA  # as vfold_cv(): the assessment rows are the complement
    split
  })
  repeats <- if (is.null(dim(x))) 1L else ncol(x)
  fold_ids <- fold_names(k)
  ids <- if (repeats == 1L) tibble::tibble(id = fold_ids)
         else tibble::tibble(id = rep(pad_names("Repeat", repeats), each = k), id2 = rep(fold_ids, repeats))
  rsample::new_rset(unname(splits), ids, attrib = list(v = k, repeats = repeats, strata = NULL),
                    subclass = c("vfold_cv", "rset"))
}

# "Fold1".."Fold9", "Fold01".."Fold10", ...: the number padded with zeros
# to the width of the largest, as caret and rsample name folds.
pad_names <- function(prefix, n) paste0(prefix, formatC(seq_len(n), width = nchar(n), flag = "0"))
fold_names <- function(k) pad_names("Fold", k)

# The rows held out by each fold of each partition of x (checked), named.
fold_rows <- function(x, k) {
  if (is.null(dim(x))) return(stats::setNames(split_rows(x, k), fold_names(k)))
  reps <- ncol(x)
  out <- vector("list", k * reps)
  for (p in seq_len(reps)) out[(p - 1L) * k + seq_len(k)] <- split_rows(x[, p], k)
  names(out) <- paste0(rep(fold_names(k), reps), ".", rep(pad_names("Rep", reps), each = k))
  out
}

# The row indices of labels 1..k of one partition, in one pass.
split_rows <- function(labels, k) {
  f <- as.integer(labels)
  attributes(f) <- list(levels = as.character(seq_len(k)), class = "factor")
  unname(split.default(seq_along(f), f))
}

# x: a partition (vector or factor) or several (a matrix) of labels 1..k,
# every fold holding a row in every partition. Returns k.
check_folds <- function(x) {
  ok_type <- if (is.factor(x)) is.null(dim(x)) else !is.object(x) && (is.integer(x) || is.double(x)) &&
    length(dim(x)) <= 2L
  if (!ok_type || length(x) == 0L)
    arg_error("x", "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not %s",
              show_value(x))
  bad <- which(is.na(x))
  if (length(bad)) arg_error("x", "'x' must not hold NA, as element %.0f does", bad[1L])
  if (!is.factor(x)) {
    bad <- which(x < 1 | x != trunc(x))
    if (length(bad))
      arg_error("x", "'x' must hold labels 1, 2, ..., not %s at element %.0f", show_value(x[[bad[1L]]]), bad[1L])
  }
  k <- if (is.factor(x)) nlevels(x) else if (!is.null(attr(x, "labels"))) length(attr(x, "labels")) else max(x)
  if (!is.factor(x) && max(x) > k)
    arg_error("x", "'x' holds label %.0f, beyond its %s", max(x), count_text(k, "label"))
  reps <- if (is.null(dim(x))) 1L else ncol(x)
  for (p in seq_len(reps)) {
    held <- tabulate(if (reps == 1L) as.integer(x) else as.integer(x[, p]), k)
    empty <- which(held == 0L)
    if (length(empty))
      arg_error("x", "'x' leaves fold %.0f%s empty%s; every fold must hold a row%s", empty[1L],
                if (is.factor(x)) sprintf(" (level \"%s\")", levels(x)[empty[1L]]) else "",
                if (reps > 1L) sprintf(" in column %.0f", p) else "",
                if (is.factor(x)) " (droplevels() drops unused levels)" else "")
  }
  if (k < 2L) arg_error("x", "'x' must have at least 2 folds, not %.0f", k)
  k
}
