# Labels as the native code reads them: integer storage (a factor's codes
# included) or doubles, one partition per column. The native passes read
# doubles themselves, a block at a time, so no R-level copy of the labels
# is made.

# label_shape(labels) and the label count of that shape pass (the cheap
# forms of check_args.R): a factor (an object: is.factor() is a function
# call, left to objects), or integer or double storage without a class; no
# dim or two; and at most 2147483647 labels, the product of the two dims of
# a matrix.
labels_test <- function(labels) {
  bquote((if (is.object(.(labels))) is.factor(.(labels)) else is.double(.(labels)) || is.integer(.(labels))) &&
           (is.null(attributes(.(labels))) || is.null(dim(.(labels))) || length(dim(.(labels))) == 2L) &&
           .(label_count_test(bquote(length(.(labels))), 1)))
}

# The checks of cluster_sizes(x, n_clusters), in the order of their errors.
check_count_args <- function(x, n_clusters) {
  n_clusters <- check_whole(n_clusters, "n_clusters", 1)
  dims <- label_shape(x, "x")
  check_label_count(dims[1L], dims[2L])
}

# TRUE exactly when check_count_args() passes.
count_args_pass <- eval(bquote(function(x, n_clusters) {
  .(whole_test(quote(n_clusters), 1)) && .(labels_test(quote(x)))
}))

# The checks of repair_min_size(), in the order of their errors.
check_repair_args <- function(labels, n_clusters, min_size, threads, rng) {
  n_clusters <- check_whole(n_clusters, "n_clusters", 1)
  min_size <- check_whole(min_size, "min_size", 0)
  check_threads(threads, rng)
  if (is.factor(labels) && n_clusters > nlevels(labels))
    arg_error("n_clusters", "'n_clusters' must be at most nlevels(labels) = %d for a factor, not %.0f",
              nlevels(labels), n_clusters)
  dims <- label_shape(labels, "labels")
  check_label_count(dims[1L], dims[2L])
}

# TRUE exactly when check_repair_args() passes but for its check of
# threads (the same with threads = 1).
repair_args_pass <- eval(bquote(function(labels, n_clusters, min_size) {
  .(whole_test(quote(n_clusters), 1)) && .(whole_test(quote(min_size), 0)) &&
    (!is.object(labels) || !is.factor(labels) || n_clusters <= nlevels(labels)) && .(labels_test(quote(labels)))
}))

# The parameter block of labels that passed their checks: c(n_items,
# n_clusters, n_partitions, min_size) as doubles, n_items and n_partitions
# the rows and columns of a matrix; a vector is one partition.
labels_par <- function(labels, n_clusters, min_size) {
  d <- dim(labels)
  if (is.null(d)) c(length(labels), n_clusters, 1, min_size) else as.double(c(d[1L], n_clusters, d[2L], min_size))
}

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
    arg_error(name, "'%s' must be a vector or a matrix, not an array of %s", name,
              count_text(length(d), "dimension"))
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
  arg_error(name, "%s holds %s in 1..n_clusters, fewer than n_clusters * min_size = %.0f",
            where, count_text(found[3L], "label"), par[2L] * par[4L])
}

# The warning for labels other than NA outside 1..n_clusters: outside is
# c(how many, the 1-based index of the first), as the native passes report
# them (the attribute of cluster_sizes_native, the last two fields of
# scan_labels_native); name is the argument's.
warn_labels_outside <- function(outside, labels, n_clusters, name) {
  first <- labels[[outside[2L]]]
  if (is.factor(first)) first <- as.character(first)
  verbs <- if (outside[1L] == 1) c("lies", "counts") else c("lie", "count")
  warn_classed("labels_outside", "%s of '%s' %s outside 1..n_clusters = %.0f and %s for no cluster (the first: %s at element %.0f%s)",
               count_text(outside[1L], "label"), name, verbs[1L], n_clusters, verbs[2L], show_value(first),
               outside[2L], if (isTRUE(first == 0)) "; labels count from 1" else "")
}

# TRUE when a native pass over these labels stays below one poll budget, so
# that no interrupt or time limit can arise in it: at most quiet_labels
# labels and as many clusters, on one thread.
below_one_poll <- function(par, threads) {
  threads == 1 && par[1L] * par[3L] <= quiet_labels && par[2L] <= quiet_labels
}
