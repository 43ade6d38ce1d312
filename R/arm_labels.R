# Names for the clusters (`labels`, or the names of `sizes`) and the results
# that carry them: one partition as a factor with those levels, several as
# the integer matrix with the names in its attribute "labels".

# labels: NULL, or n_clusters distinct strings, no NA. Returned as a plain
# character vector.
check_labels <- function(labels, n_clusters) {
  if (is.null(labels)) return(NULL)
  if (!is.character(labels) || is.object(labels) || !is.null(dim(labels)))
    arg_error("labels", "'labels' must be a character vector of cluster names, not %s", show_value(labels))
  if (length(labels) != n_clusters)
    arg_error("labels", "'labels' must hold n_clusters = %.0f names, not %.0f", n_clusters, length(labels))
  bad <- which(is.na(labels))
  if (length(bad)) arg_error("labels", "'labels' must not hold NA, as element %.0f does", bad[1L])
  dup <- which(duplicated(labels))
  if (length(dup))
    arg_error("labels", "'labels' must be distinct, but \"%s\" occurs twice", labels[[dup[1L]]])
  as.vector(labels)
}

# The names of sizes, when every cluster has one and they are distinct;
# else NULL (sizes without names, or a vector named in part, stay unnamed).
size_labels <- function(sizes) {
  n <- names(sizes)
  if (is.null(n) || anyNA(n) || any(n == "") || anyDuplicated(n)) return(NULL)
  n
}

# x (labels 1..k) with the cluster names: a factor for one partition, else
# the matrix with attribute "labels".
with_labels <- function(x, labels) {
  if (is.null(dim(x))) {
    attributes(x) <- list(levels = labels, class = "factor")
  } else {
    attr(x, "labels") <- labels
  }
  x
}
