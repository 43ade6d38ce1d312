# Labels as the native code reads them: integer storage (a factor's codes
# included) or doubles, one partition per column. The native passes read
# doubles themselves, a block at a time, so no R-level copy of the labels
# is made.

# c(n_items, n_partitions) of labels: rows and columns of a matrix, a vector
# is one partition. Refuses labels that are neither a factor nor an unclassed
# number (the comparisons of a classed number would dispatch to methods of
# its class, which may give NA), or an array of more than two dimensions;
# name is the argument's name in messages.
label_shape <- function(labels, name) {
  if (!is.factor(labels) && (!is.numeric(labels) || is.object(labels)))
    arg_error(name, "'%s' must be a numeric vector, matrix or factor, not %s", name, show_value(labels))
  d <- dim(labels)
  if (is.null(d)) return(c(length(labels), 1))
  if (length(d) != 2L)
    arg_error(name, "'%s' must be a vector or a matrix, not an array of %d dimensions", name, length(d))
  as.double(d)
}

# The argument error for what the native scan found (scan_labels_native,
# see repair_min_size()); name is the argument's.
refuse_labels <- function(found, labels, par, name) {
  if (found[1L] > 0)
    arg_error(name, "'%s' must hold whole numbers within the integer range (or NA), not %s at element %.0f",
              name, show_value(labels[[found[1L]]]), found[1L])
  where <- if (is.null(dim(labels))) sprintf("'%s'", name)
           else sprintf("column %.0f of '%s'", found[2L], name)
  arg_error(name, "%s holds %.0f labels in 1..n_clusters, fewer than n_clusters * min_size = %.0f",
            where, found[3L], par[2L] * par[4L])
}

# TRUE when a native pass over these labels stays below one poll budget, so
# that no interrupt or time limit can arise in it: at most 256 labels and
# 256 clusters, on one thread.
below_one_poll <- function(dims, n_clusters, threads) {
  threads == 1 && dims[1L] * dims[2L] <= 256 && n_clusters <= 256
}
