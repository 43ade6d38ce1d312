# Every message text of the R-side argument checks, by key, as sprintf()
# formats. The checks refer to these keys; the tests spell the texts out.
arg_messages <- c(
  not_whole       = "'%s' must be a single whole number, not %s",
  above_int       = "'%s' must be at most 2147483647, not %s",
  below_lowest    = "'%s' must be >= %d, not %s",
  not_choice      = "'%s' must be %s, not %s",
  threads_need_fast = "'threads' above 1 needs rng = \"fast\", not threads = %.0f with rng = \"%s\"",
  too_few_items   = "'n_items' must be at least n_clusters - 1 = %.0f, not %.0f",
  too_few_for_min = "'n_items' must be at least n_clusters * min_size = %.0f when min_size >= 1, not %.0f",
  too_few_uniform = "'n_items' must be at least n_clusters * max(min_size, 1) = %.0f for method \"uniform\", not %.0f",
  too_many_labels = "'n_items' * 'n_partitions' must be at most 2147483647, not %.0f (n_items = %.0f, n_partitions = %.0f)",
  labels_type     = "'%s' must be a numeric vector, matrix or factor, not %s",
  labels_dims     = "'%s' must be a vector or a matrix, not an array of %d dimensions",
  labels_whole    = "'%s' must hold whole numbers within the integer range (or NA), not %s at element %.0f",
  factor_clusters = "'n_clusters' must be at most nlevels(labels) = %d for a factor, not %.0f",
  n_clusters_missing = "'n_clusters' is missing; it may be left out only when '%s' is a factor",
  too_few_labels  = "%s holds %.0f labels in 1..n_clusters, fewer than n_clusters * min_size = %.0f"
)

# The warnings, by key.
warn_messages <- c(
  empty_cluster = "n_items = %.0f is below n_clusters = %.0f: label %.0f stays empty in every partition",
  labels_outside = "%.0f labels of 'x' lie outside 1..n_clusters = %.0f and count for no cluster (the first: %s at element %.0f)",
  levels_filled = "levels of 'labels' with no items, filled to min_size = %2$.0f: %1$s"
)
