# Argument checks for the exported functions. Each one stops with a message
# that names the argument and shows the value it was given, before anything
# reaches native code.

arg_error <- function(fmt, ...) stop(sprintf(fmt, ...), call. = FALSE)

# A short, readable rendering of a bad argument value.
show_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.object(x)) return(sprintf("an object of class \"%s\"", class(x)[1L]))
  if (!is.atomic(x)) return(sprintf("a %s", typeof(x)))
  if (length(x) == 0L) return(sprintf("%s(0)", typeof(x)))
  if (length(x) > 3L)
    return(sprintf("%s %s vector of length %.0f", if (is.integer(x)) "an" else "a", typeof(x), length(x)))
  x <- unname(x)
  if (length(x) == 1L && is.numeric(x)) return(format(x, digits = 15L))
  paste(deparse(x), collapse = " ")
}

# One whole number, not NA, finite, within the 32-bit range and >= lowest;
# returned as a double (products of two of them stay exact).
check_whole <- function(x, name, lowest) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x != trunc(x))
    arg_error("'%s' must be a single whole number, not %s", name, show_value(x))
  if (x > .Machine$integer.max)
    arg_error("'%s' must be at most 2147483647, not %s", name, show_value(x))
  if (x < lowest)
    arg_error("'%s' must be >= %d, not %s", name, lowest, show_value(x))
  as.double(x)
}

# "R" unless the caller chose "C"; match.arg's own message names no argument.
check_rng <- function(rng) {
  tryCatch(match.arg(rng, c("R", "C")), error = function(e) {
    arg_error("'rng' must be \"R\" or \"C\", not %s", show_value(rng))
  })
}

# n_items must be able to fill the clusters: at least one item short of one
# per cluster (the generator completes the rest), and n_clusters * min_size
# when a minimum size is asked for.
check_items_fit <- function(n_items, n_clusters, min_size) {
  if (n_items < n_clusters - 1)
    arg_error("'n_items' must be at least n_clusters - 1 = %.0f, not %.0f",
              n_clusters - 1, n_items)
  if (min_size >= 1 && n_items < n_clusters * min_size)
    arg_error("'n_items' must be at least n_clusters * min_size = %.0f when min_size >= 1, not %.0f",
              n_clusters * min_size, n_items)
}

check_label_count <- function(n_items, n_partitions) {
  if (n_items * n_partitions > .Machine$integer.max)
    arg_error("'n_items' * 'n_partitions' must be at most 2147483647, not %.0f (n_items = %.0f, n_partitions = %.0f)",
              n_items * n_partitions, n_items, n_partitions)
}
