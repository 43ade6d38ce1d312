# The argument rules of the exported functions, each written once with its
# message at the check. A check stops with arg_error() (conditions.R), which
# names the argument, shows the value it was given and carries the user's
# call, before anything reaches native code; the native code checks again
# only as a safety net. ?random_partitions lists the rules.

# A short, readable rendering of a bad argument value.
show_value <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.object(x)) return(sprintf("an object of class \"%s\"", class(x)[1L]))
  if (!is.atomic(x)) return(sprintf("a %s", typeof(x)))
  if (!is.null(dim(x)))
    return(sprintf("a %s %s %s", paste(dim(x), collapse = " x "), typeof(x),
                   if (length(dim(x)) == 2L) "matrix" else "array"))
  if (length(x) == 0L) return(sprintf("%s(0)", typeof(x)))
  if (length(x) > 3L)
    return(sprintf("%s %s vector of length %.0f", if (is.integer(x)) "an" else "a", typeof(x), length(x)))
  x <- unname(x)
  if (length(x) == 1L && is.numeric(x)) return(show_number(x))
  paste(deparse(x), collapse = " ")
}

# A plain number: numeric, one element, no class (a factor, a Date, an S4
# number or a class whose comparisons give NA is refused before any
# arithmetic dispatches to its methods) and no dim.
is_plain_number <- function(x) {
  is.numeric(x) && length(x) == 1L && !is.object(x) && is.null(dim(x))
}

# --- Cheap forms of the checks ------------------------------------------------
# A call whose arguments are fine should cost little more than its draws,
# while a check that fails must say what is wrong. So a check's test for
# passing is written once below, as an expression of primitive tests (no
# call of the package's functions, no message) that the functions here
# splice in; each *_pass() function is TRUE exactly when the checks it
# names pass, and the exported functions run those checks only when it is
# FALSE. test-check-pass.R pins every equivalence over the bad-input table.

# check_whole(x, name, lowest, highest) passes: is_plain_number() in a
# cheaper form (numeric storage, one element, and no attributes at all or
# else no class and no dim: an object has a class, and only an object is
# numeric by a method), then finite, within the bounds and whole (floor()
# and trunc() agree on that for every finite number).
whole_test <- function(x, lowest, highest = 2147483647) {
  bquote((is.double(.(x)) || is.integer(.(x))) && length(.(x)) == 1L &&
           (is.null(attributes(.(x))) || !is.object(.(x)) && is.null(dim(.(x)))) &&
           is.finite(.(x)) && .(x) >= .(lowest) && .(x) <= .(highest) && .(x) == floor(.(x)))
}

# check_label_count(n_items, n_partitions) passes.
label_count_test <- function(n_items, n_partitions) bquote(.(n_items) * .(n_partitions) <= 2147483647)

# One whole number, not NA, finite, lowest <= x <= highest; returned as a
# double (products of two of them stay exact).
check_whole <- eval(bquote(function(x, name, lowest, highest = 2147483647) {
  if (.(whole_test(quote(x), quote(lowest), quote(highest)))) return(as.double(x))
  if (!is_plain_number(x) || !is.finite(x) || x != trunc(x))
    arg_error(name, "'%s' must be a single whole number, not %s", name, show_value(x))
  if (x > highest) arg_error(name, "'%s' must be at most %.0f, not %s", name, highest, show_value(x))
  if (x < lowest) arg_error(name, "'%s' must be >= %.0f, not %s", name, lowest, show_value(x))
  as.double(x)
}))

# One of choices, exactly (no partial matching: "r" is neither "R" nor
# "rand"), as a plain string; the whole default vector means its first
# element.
check_choice <- function(x, choices, name) {
  if (is.character(x) && length(x) == 1L && !is.object(x) && is.null(dim(x)) && !is.na(x) &&
      any(x == choices)) return(x)
  if (identical(x, choices)) return(choices[1L])
  quoted <- sprintf("\"%s\"", choices)
  listed <- if (length(quoted) == 2L) paste(quoted, collapse = " or ")
            else paste0(paste(quoted[-length(quoted)], collapse = ", "), " or ", quoted[length(quoted)])
  arg_error(name, "'%s' must be %s, not %s", name, listed, show_value(x))
}

# threads is a whole number >= 1; more than one needs the fast generator,
# the only one whose streams can be split between threads.
check_threads <- function(threads, rng) {
  threads <- check_whole(threads, "threads", 1)
  if (threads > 1 && rng != "fast")
    arg_error("threads", "'threads' above 1 needs rng = \"fast\", not threads = %.0f with rng = \"%s\"",
              threads, rng)
  threads
}

# The limit on the labels of a call (label_count_test()).
check_label_count <- eval(bquote(function(n_items, n_partitions) {
  if (!.(label_count_test(quote(n_items), quote(n_partitions))))
    arg_error("n_items", paste("'n_items' * 'n_partitions' must be at most 2147483647, not %.0f",
                               "(n_items = %.0f, n_partitions = %.0f)"),
              n_items * n_partitions, n_items, n_partitions)
}))

# A required argument left out: the package's classed error with the user's
# call, where R's own would name an internal function that first used it;
# what says what the argument gives.
stop_missing <- function(name, what) {
  arg_error(name, "'%s' is missing, with no default: give %s", name, what)
}

# n_clusters of labels when the caller left it out: the levels of a factor.
default_n_clusters <- function(labels, name) {
  if (!is.factor(labels))
    arg_error("n_clusters", "'n_clusters' is missing; it may be left out only when '%s' is a factor", name)
  nlevels(labels)
}

# --- random_partitions() ------------------------------------------------------

# n_items or n_clusters left out: allowed only when sizes gives it.
stop_missing_count <- function(name) {
  arg_error(name, "'%s' is missing; it may be left out only when 'sizes' is given", name)
}

# sizes: NULL, or whole numbers >= 1 (a plain numeric vector or a table of
# counts) for method "uniform", with no min_size or max_size beside them.
# Returned as an integer vector without attributes.
check_sizes <- function(sizes, method, min_size, max_size) {
  if (!is.numeric(sizes) || (is.object(sizes) && !inherits(sizes, "table")) ||
      length(dim(sizes)) > 1L || length(sizes) == 0L)
    arg_error("sizes", "'sizes' must be a numeric vector of cluster sizes, not %s", show_value(sizes))
  counts <- as.vector(unclass(sizes))
  bad <- which(is.na(counts) | !is.finite(counts) | counts != trunc(counts) | counts < 1)
  if (length(bad)) refuse_size(sizes, counts, bad[1L])
  sizes <- counts
  if (method != "uniform")
    arg_error("sizes", "'sizes' needs method = \"uniform\", not method = \"%s\"", method)
  if (!identical(min_size, 0))
    arg_error("min_size", "'min_size' cannot be given with 'sizes', which fix every cluster's size")
  if (!is.null(max_size))
    arg_error("max_size", "'max_size' cannot be given with 'sizes', which fix every cluster's size")
  total <- sum(sizes)
  if (total > 2147483647)
    arg_error("sizes", "'sizes' must sum to at most 2147483647, not %s", show_number(total))
  as.integer(sizes)
}

# The error for element i of sizes, which is not a whole number >= 1; a
# name shows which cluster it is, and a table's empty level (a factor's
# unused level, as when data were subset) how to drop it.
refuse_size <- function(sizes, counts, i) {
  name <- names(sizes)[i]
  where <- if (is.null(name) || is.na(name) || !nzchar(name)) ""
           else if (inherits(sizes, "table") && isTRUE(counts[[i]] == 0))
             sprintf(": level \"%s\" has no items (drop unused levels first: table(droplevels(x)))", name)
           else sprintf(" (\"%s\")", name)
  arg_error("sizes", "'sizes' must hold whole numbers >= 1, not %s at element %.0f%s",
            show_value(counts[[i]]), i, where)
}


# sizes alone, n_items and n_clusters left out: check_sizes(), then the
# limit on the labels of the call, n_partitions times sum(sizes).
check_sizes_alone <- function(sizes, n_partitions, method, min_size, max_size) {
  sizes <- check_sizes(sizes, method, min_size, max_size)
  check_label_count(sum(sizes), n_partitions)
  sizes
}

# TRUE exactly when check_sizes_alone() passes, for n_partitions, method and
# min_size that passed their checks: a vector of doubles or integers (no
# attributes at all, the plain case, tested first; else no class but
# "table" and at most one dimension), no NA, each at least 1 and whole, summing (beside a double 0, so that integers add up
# without overflow) to at most 2147483647, which also refuses Inf; method
# "uniform", neither min_size nor max_size; and the labels within the
# limit (label_count_test()). Few primitive calls: a small call with sizes
# should cost about what it costs without.
sizes_pass <- eval(bquote(function(sizes, n_partitions, method, min_size, max_size) {
  (is.double(sizes) || is.integer(sizes)) &&
    (is.null(attributes(sizes)) || (!is.object(sizes) || inherits(sizes, "table")) && length(dim(sizes)) <= 1L) &&
    length(sizes) >= 1L &&
    !anyNA(sizes) && min(sizes) >= 1 && (is.integer(sizes) || all(sizes == trunc(sizes))) &&
    method == "uniform" && min_size == 0 && is.null(max_size) &&
    (total <- sum(sizes, 0)) <= 2147483647 && .(label_count_test(quote(total), quote(n_partitions)))
}))

# n_items and n_clusters given beside sizes must agree with them.
check_sizes_agree <- function(sizes, n_items, n_clusters) {
  if (n_items != sum(sizes))
    arg_error("n_items", "'n_items' must be sum(sizes) = %.0f, not %.0f", sum(sizes), n_items)
  if (n_clusters != length(sizes))
    arg_error("n_clusters", "'n_clusters' must be length(sizes) = %.0f, not %.0f", length(sizes), n_clusters)
}

# n_items must be able to fill the clusters. Method "complete": at least one
# item short of one per cluster (the generator completes the rest), and
# n_clusters * min_size when a minimum size is asked for. Method "uniform":
# n_clusters * max(min_size, 1), since every cluster must be non-empty. And
# the result must fit in one vector.
check_items_fit <- function(n_items, n_clusters, n_partitions, min_size, method) {
  if (method == "uniform") {
    need <- n_clusters * (if (min_size > 1) min_size else 1)
    if (n_items < need)
      arg_error("n_items", paste("'n_items' must be at least n_clusters * max(min_size, 1) = %.0f",
                                 "for method \"uniform\", not %.0f"), need, n_items)
  } else {
    if (n_items < n_clusters - 1)
      arg_error("n_items", "'n_items' must be at least n_clusters - 1 = %.0f, not %.0f", n_clusters - 1, n_items)
    if (min_size >= 1 && n_items < n_clusters * min_size)
      arg_error("n_items", paste("'n_items' must be at least n_clusters * min_size = %.0f when",
                                 "min_size >= 1, not %.0f"), n_clusters * min_size, n_items)
  }
  check_label_count(n_items, n_partitions)
}

# n_items and n_clusters of a call without sizes, and their fit, in the
# order random_partitions() raises their errors.
check_counts <- function(n_items, n_clusters, n_partitions, min_size, method) {
  n_items <- check_whole(n_items, "n_items", 0)
  n_clusters <- check_whole(n_clusters, "n_clusters", 1, 2147483646)
  check_items_fit(n_items, n_clusters, n_partitions, min_size, method)
}

# TRUE exactly when check_counts() passes, for n_partitions and min_size
# that passed their checks. The fit of check_items_fit() is one comparison:
# with min_size >= 1, method "complete" needs n_clusters * min_size, which
# is at least n_clusters - 1.
counts_pass <- eval(bquote(function(n_items, n_clusters, n_partitions, min_size, method) {
  .(whole_test(quote(n_items), 0)) && .(whole_test(quote(n_clusters), 1, 2147483646)) &&
    n_items >= (if (method == "uniform") n_clusters * (if (min_size > 1) min_size else 1)
                else if (min_size >= 1) n_clusters * min_size else n_clusters - 1) &&
    .(label_count_test(quote(n_items), quote(n_partitions)))
}))

# max_size: NULL (no bound), or for method "uniform" a whole number of at
# least max(min_size, 1) that leaves room for every item.
check_max_size <- function(max_size, n_items, n_clusters, min_size, method) {
  if (method != "uniform")
    arg_error("max_size", "'max_size' needs method = \"uniform\", not method = \"%s\"", method)
  max_size <- check_whole(max_size, "max_size", 1)
  if (max_size < min_size)
    arg_error("max_size", "'max_size' must be at least min_size = %.0f, not %.0f", min_size, max_size)
  if (n_items > n_clusters * max_size)
    arg_error("n_items", "'n_items' must be at most n_clusters * max_size = %.0f, not %.0f",
              n_clusters * max_size, n_items)
  max_size
}

# balanced: TRUE or FALSE; TRUE sets min_size and max_size to n_items %/%
# n_clusters and ceiling(n_items / n_clusters), so it takes none of the
# size arguments beside it, and needs method "uniform", which serves bounds.
check_balanced <- function(balanced, min_size_given, max_size, sizes, method) {
  balanced <- check_flag(balanced, "balanced")
  if (!balanced) return(FALSE)
  for (given in c(if (min_size_given) "min_size", if (!is.null(max_size)) "max_size",
                  if (!is.null(sizes)) "sizes"))
    arg_error(given, "'%s' cannot be given with balanced = TRUE, which sets every cluster's size", given)
  if (method != "uniform")
    arg_error("balanced", "'balanced = TRUE' needs method = \"uniform\", not method = \"%s\"", method)
  TRUE
}

# strata: a vector or factor of n_items stratum values, without NA. Returned
# as a factor (the levels of a factor kept, unused ones included, else the
# sorted distinct values).
check_strata <- function(strata, n_items, method) {
  if (!is.atomic(strata) || !is.null(dim(strata)) || (is.object(strata) && !is.factor(strata)))
    arg_error("strata", "'strata' must be a vector or factor of stratum values, not %s", show_value(strata))
  if (length(strata) != n_items)
    arg_error("strata", "'strata' must have length n_items = %.0f, not %.0f", n_items, length(strata))
  if (anyNA(strata))
    arg_error("strata", "'strata' must not hold NA, as at element %.0f", which(is.na(strata))[1L])
  if (method != "uniform")
    arg_error("strata", "'strata' needs method = \"uniform\", not method = \"%s\"", method)
  if (is.factor(strata)) return(strata)
  # factor() as it would be, without its conversion of every value to a
  # string (1.6 ms for 1e5 numbers, against 0.5 ms).
  values <- sort(unique(strata))
  structure(match(strata, values), levels = as.character(values), class = "factor")
}

# sizes beside strata: a matrix of exact counts, a row per stratum and a
# column per cluster, whole numbers >= 0; no min_size or max_size with it.
check_strata_counts <- function(sizes, method, min_size_given, max_size) {
  if (!is.numeric(sizes) || length(dim(sizes)) != 2L || (is.object(sizes) && !inherits(sizes, "table")))
    arg_error("sizes", paste("'sizes' with 'strata' must be a matrix of counts, a row per stratum and",
                             "a column per cluster, not %s"), show_value(sizes))
  bad <- which(is.na(sizes) | !is.finite(sizes) | sizes != trunc(sizes) | sizes < 0)
  if (length(bad))
    arg_error("sizes", "'sizes' must hold whole numbers >= 0, not %s at element %.0f",
              show_value(as.vector(sizes)[[bad[1L]]]), bad[1L])
  if (method != "uniform")
    arg_error("sizes", "'sizes' needs method = \"uniform\", not method = \"%s\"", method)
  if (min_size_given)
    arg_error("min_size", "'min_size' cannot be given with 'sizes', which fix every cluster's size")
  if (!is.null(max_size))
    arg_error("max_size", "'max_size' cannot be given with 'sizes', which fix every cluster's size")
  if (sum(sizes) > 2147483647)
    arg_error("sizes", "'sizes' must sum to at most 2147483647, not %.0f", sum(sizes))
  sizes
}

# The counts matrix against the strata: a row per level (in the order of
# the levels, or matched by the row names), each row summing to its
# stratum's size, a column per cluster, every cluster non-empty. Returned
# stratum-major as an integer vector.
check_counts_fit_strata <- function(counts, strata, in_strata, n_clusters) {
  levels <- levels(strata)
  if (nrow(counts) != length(levels))
    arg_error("sizes", "'sizes' must have a row per stratum, %.0f, not %.0f", length(levels), nrow(counts))
  if (!is.null(rownames(counts))) {
    at <- match(levels, rownames(counts))
    if (anyNA(at))
      arg_error("sizes", "'sizes' has no row named for the stratum \"%s\"", levels[which(is.na(at))[1L]])
    counts <- counts[at, , drop = FALSE]
  }
  if (ncol(counts) != n_clusters)
    arg_error("n_clusters", "'n_clusters' must be ncol(sizes) = %.0f, not %.0f", ncol(counts), n_clusters)
  if (sum(counts) != length(strata))
    arg_error("n_items", "'n_items' must be sum(sizes) = %.0f, not %.0f", sum(counts), length(strata))
  off <- which(rowSums(counts) != in_strata)
  if (length(off))
    arg_error("sizes", "row \"%s\" of 'sizes' sums to %.0f, but the stratum holds %s",
              levels[off[1L]], sum(counts[off[1L], ]), count_text(in_strata[off[1L]], "item"))
  empty <- which(colSums(counts) == 0)
  if (length(empty))
    arg_error("sizes", "column %.0f of 'sizes' is 0 in every stratum: every cluster must hold an item",
              empty[1L])
  as.integer(t(counts))
}

# first_partition: the index of the call's first partition in the stream of
# rng = "fast"; other generators have no such stream and take only 1.
check_first_partition <- function(first_partition, n_partitions, rng) {
  first_partition <- check_whole(first_partition, "first_partition", 1, Inf)
  if (first_partition != 1 && rng != "fast")
    arg_error("first_partition", "'first_partition' other than 1 needs rng = \"fast\", not rng = \"%s\"", rng)
  # Stream indices are exact in a double up to 2^53.
  highest <- 2^53 - max(n_partitions, 1) + 1
  if (first_partition > highest)
    arg_error("first_partition", "'first_partition' must be at most 2^53 - n_partitions + 1 = %.0f, not %s",
              highest, show_number(first_partition))
  first_partition
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x) || is.object(x) || !is.null(dim(x)))
    arg_error(name, "'%s' must be TRUE or FALSE, not %s", name, show_value(x))
  x
}
