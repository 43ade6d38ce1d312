# Labels as the native code reads them: integer storage (a factor's codes
# included) or doubles, one partition per column. The native passes read
# doubles themselves, a block at a time, so no R-level copy of the labels
# is made.

# c(n_items, n_partitions) of labels: rows and columns of a matrix, a vector
# is one partition. Refuses labels that are neither numeric nor a factor, or
# an array of more than two dimensions; name is the argument's name in
# messages.
label_shape <- function(labels, name) {
  if (!is.numeric(labels) && !is.factor(labels)) arg_error("labels_type", name, show_value(labels))
  d <- dim(labels)
  if (is.null(d)) return(c(length(labels), 1))
  if (length(d) != 2L) arg_error("labels_dims", name, length(d))
  as.double(d)
}

# One native pass over labels (par as the native calls take it) that finds
# the first double that is not a whole number in the integer range (or NA),
# and, when min_size >= 1, the first partition with fewer than n_clusters *
# min_size labels in 1..n_clusters: NULL when there is neither, else what
# refuse_labels() reports. Call it within native(), the refusal outside.
scan_labels <- function(labels, par) {
  .Call("scan_labels_native", labels, par, PACKAGE = "varnokel")
}

# The argument error for what scan_labels() found; name is the argument's.
refuse_labels <- function(found, labels, par, name) {
  if (found[1L] > 0)
    arg_error("labels_whole", name, show_value(labels[[found[1L]]]), found[1L])
  where <- if (is.null(dim(labels))) sprintf("'%s'", name)
           else sprintf("column %.0f of '%s'", found[2L], name)
  arg_error("too_few_labels", where, found[3L], par[2L] * par[4L])
}
