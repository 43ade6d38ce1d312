# Labels as the native code reads them: integer storage, one partition per
# column.

# labels with integer storage and every attribute kept; refuses anything that
# is not numeric, not whole or beyond the integer range. A factor gives its
# codes 1..nlevels (NA stays NA), its levels kept as an attribute. name is
# the argument's name in messages.
as_labels <- function(labels, name = "labels") {
  if (is.factor(labels)) return(unclass(labels))
  # A classed number is refused too: its comparisons would dispatch to methods
  # of its class, which may give NA.
  if (!is.numeric(labels) || is.object(labels))
    arg_error(name, "'%s' must be a numeric vector, matrix or factor, not %s", name, show_value(labels))
  if (!is.null(dim(labels)) && length(dim(labels)) != 2L)
    arg_error(name, "'%s' must be a vector or a matrix, not an array of %d dimensions", name,
              length(dim(labels)))
  if (is.double(labels)) {
    bad <- which(labels != trunc(labels) | abs(labels) > .Machine$integer.max)
    if (length(bad))
      arg_error(name, "'%s' must hold whole numbers within the integer range (or NA), not %s at element %.0f",
                name, show_value(labels[[bad[1L]]]), bad[1L])
    storage.mode(labels) <- "integer"
  }
  labels
}

# c(n_items, n_partitions): rows and columns of a matrix, a vector is one
# partition.
label_shape <- function(x) {
  d <- dim(x)
  if (is.null(d)) c(length(x), 1) else as.double(d)
}

