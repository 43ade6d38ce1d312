# Group randomisation: the items of a group share one label. A call with
# `groups` partitions the groups with the call's sampler (its size rules
# count groups) and then gives every item its group's label in one native
# pass (src/core/groups/expand.h).

# groups: a vector or factor of n_items values, no NA, as the items' groups.
# Returns list(of = each item's group as an integer in 1..n, n = the number
# of distinct groups, items = the number of items); the groups are numbered
# by increasing value (a factor: by its levels, the unused ones left out),
# character values in the order they first occur.
check_groups <- function(groups, n_items) {
  if (!is.atomic(groups) || is.null(groups) || length(dim(groups)) > 1L || length(groups) == 0L ||
      is.object(groups) && !is.factor(groups))
    arg_error("groups", "'groups' must be a vector or factor with one value per item, not %s", show_value(groups))
  if (!is.null(n_items)) {
    n_items <- check_whole(n_items, "n_items", 0)
    if (n_items != length(groups))
      arg_error("groups", "'groups' must hold one value per item, length n_items = %.0f, not %.0f",
                n_items, length(groups))
  }
  if ((is.integer(groups) || is.double(groups)) && !is.factor(groups)) {
    # Whole numbers in a short range (the common case: ids, codes) are
    # numbered natively, by increasing value, in the pass that also finds
    # NA (it leaves them to R), as the rest is numbered below.
    run <- native_runner(length(groups) <= quiet_labels)
    index <- run(.Call("group_index_native", groups, PACKAGE = "varnokel"))
    if (!is.null(index)) return(list(of = index[[1L]], n = index[[2L]], items = length(groups)))
  }
  if (anyNA(groups)) {
    arg_error("groups", "'groups' must not hold NA, as element %.0f does", which(is.na(groups))[1L])
  }
  if (is.factor(groups)) {
    # A factor's codes number its groups already, unless a level is unused.
    of <- as.integer(groups)
    if (all(tabulate(of, nlevels(groups)) > 0L)) return(list(of = of, n = nlevels(groups), items = length(of)))
  } else if (is.numeric(groups) || is.logical(groups)) {
    of <- match(groups, sort(unique(groups)))
    return(list(of = of, n = max(of), items = length(of)))
  } else {
    of <- groups
  }
  of <- match(of, unique(of))
  list(of = of, n = max(of), items = length(of))
}

# The fit of the groups to the clusters, worded for groups: the rules of
# check_items_fit() and check_max_size() with the groups as the units.
check_group_fit <- function(grp, n_clusters, min_size, max_size, method) {
  n_clusters <- check_whole(n_clusters, "n_clusters", 1, 2147483646)
  need <- if (method == "uniform") n_clusters * max(min_size, 1)
          else if (min_size >= 1) n_clusters * min_size else n_clusters - 1
  if (grp$n < need)
    arg_error("groups", "'groups' holds %s, fewer than the %.0f that %s", count_text(grp$n, "group"), need,
              if (method == "uniform") "n_clusters * max(min_size, 1) need" else "the method needs")
  if (is_plain_number(max_size) && is.finite(max_size) && max_size >= min_size && max_size >= 1 &&
      grp$n > n_clusters * floor(max_size))
    arg_error("groups", "'groups' holds %.0f groups, more than n_clusters * max_size = %.0f",
              grp$n, n_clusters * floor(max_size))
  n_clusters
}

# sizes with groups: they count groups.
check_group_sizes <- function(grp, sizes) {
  if (sum(sizes) != grp$n)
    arg_error("sizes", "'sizes' must sum to the number of groups, %.0f, not %.0f", grp$n, sum(sizes))
}

# The labels x (n_partitions partitions of the groups, partition-major)
# given to the items: a new integer vector of grp$items * n_partitions
# labels.
expand_groups <- function(x, grp, n_partitions) {
  .Call("expand_groups_native", x, grp$of, as.double(n_partitions), PACKAGE = "varnokel")
}

# With strata: the stratum of every group, as a factor over the groups with
# the levels of strata (a factor over the items), when each group lies
# within one stratum; else an error naming a group that straddles two.
group_strata <- function(grp, strata, groups) {
  codes <- as.integer(strata)
  of_group <- integer(grp$n)
  of_group[grp$of] <- codes  # the last item of each group decides; checked next
  bad <- which(of_group[grp$of] != codes)
  if (length(bad)) {
    i <- bad[1L]
    quoted <- function(v) if (is.numeric(v)) format(v, digits = 15L) else sprintf("\"%s\"", as.character(v))
    arg_error("groups", "every group must lie within one stratum, but group %s has items in strata %s and %s",
              quoted(groups[[i]]), quoted(levels(strata)[codes[i]]), quoted(levels(strata)[of_group[grp$of[i]]]))
  }
  structure(of_group, levels = levels(strata), class = "factor")
}
