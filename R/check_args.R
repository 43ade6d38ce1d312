# Argument checks for the exported functions. Each one stops with a classed
# message (messages.R) that names the argument and shows the value it was
# given, before anything reaches native code.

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
    arg_error("not_whole", name, show_value(x))
  if (x > .Machine$integer.max) arg_error("above_int", name, show_value(x))
  if (x < lowest) arg_error("below_lowest", name, lowest, show_value(x))
  as.double(x)
}

# One of choices, exactly (no partial matching: "r" is neither "R" nor
# "rand"); the whole default vector means its first element.
check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1L])
  if (is.character(x) && length(x) == 1L && !is.na(x) && x %in% choices) return(x)
  quoted <- sprintf("\"%s\"", choices)
  listed <- if (length(quoted) == 2L) paste(quoted, collapse = " or ")
            else paste0(paste(quoted[-length(quoted)], collapse = ", "), " or ", quoted[length(quoted)])
  arg_error("not_choice", name, listed, show_value(x))
}

# threads is a whole number >= 1; more than one needs the fast generator,
# the only one whose streams can be split between threads.
check_threads <- function(threads, rng) {
  threads <- check_whole(threads, "threads", 1L)
  if (threads > 1 && rng != "fast") arg_error("threads_need_fast", threads, rng)
  threads
}

# n_items must be able to fill the clusters. Method "complete": at least one
# item short of one per cluster (the generator completes the rest), and
# n_clusters * min_size when a minimum size is asked for. Method "uniform":
# n_clusters * max(min_size, 1), since every cluster must be non-empty.
check_items_fit <- function(n_items, n_clusters, min_size, method = "complete") {
  if (method == "uniform") {
    need <- n_clusters * max(min_size, 1)
    if (n_items < need) arg_error("too_few_uniform", need, n_items)
    return(invisible())
  }
  if (n_items < n_clusters - 1) arg_error("too_few_items", n_clusters - 1, n_items)
  if (min_size >= 1 && n_items < n_clusters * min_size)
    arg_error("too_few_for_min", n_clusters * min_size, n_items)
}

# The one place on the R side that holds the limit on the labels of a call.
check_label_count <- function(n_items, n_partitions) {
  if (n_items * n_partitions > .Machine$integer.max)
    arg_error("too_many_labels", n_items * n_partitions, n_items, n_partitions)
}
