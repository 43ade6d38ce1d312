#' Random partitions with every cluster present
#'
#' Draws `n_partitions` random partitions of `n_items` items into the
#' clusters `1..n_clusters`, every cluster non-empty, optionally with a
#' minimum and a maximum cluster size or with fixed sizes, and returns them
#' as the columns of an integer matrix; one partition is returned as an
#' integer vector, as [sample()] returns one.
#'
#' @section Methods:
#' With `method = "uniform"` (the default) every labelling of the items with
#' labels `1..n_clusters` whose cluster sizes all lie between
#' `t = max(min_size, 1)` and `max_size` is equally likely, and every item is
#' treated alike (the label of any item, and the labels of any set of items,
#' have the same law as those of any other). It needs
#' `n_clusters * t <= n_items <= n_clusters * max_size`. With `sizes`,
#' cluster j holds exactly `sizes[j]` items and every such labelling is
#' equally likely: the exact test of a permutation test for an unbalanced
#' design, or a random assignment of 20, 20, 10 and 10 subjects. Balanced
#' folds, whose sizes differ by at most one, are `balanced = TRUE`, the same
#' as `min_size = n_items %/% n_clusters` and
#' `max_size = ceiling(n_items / n_clusters)` (the same draws too).
#'
#' The cluster sizes are drawn first, each size vector with the probability
#' of its share of the labellings, then the labels are shuffled. The sizes
#' come from whichever exact sampler is cheapest for the call: sequential
#' draws from tables of the counts of labellings (built once per call, at
#' most 64 MiB), i.i.d. labels redrawn until every cluster is
#' admissible, or truncated Poisson sizes accepted by their sum
#' (probabilistic divide-and-conquer). The sampler changes the time and the
#' draws, never the law. Every probability is realised up to the rounding of
#' doubles (about 1e-15 of its value) and the resolution of the generator's
#' uniform numbers (2^-32 for R's default generator, at least 2^-32 for the
#' others).
#'
#' With `method = "complete"` each partition is built in two steps. The
#' first `n_items - n_clusters + 1` items get uniform random labels. The last
#' `n_clusters - 1` items are then labelled one at a time, picking labels
#' that are still missing whenever that is needed, so that no label is left
#' out: when `n_items >= n_clusters`, every label from 1 to `n_clusters`
#' occurs in every partition. When `n_items == n_clusters - 1` the items get
#' distinct labels and label `n_clusters` is the one missing; a warning of
#' class `varnokel_warning_empty_cluster` says so (also when
#' `n_partitions = 0`). Then every cluster smaller than `min_size` is
#' enlarged, cluster 1 first: randomly chosen items of whichever cluster is
#' largest at that moment are moved into it until it holds `min_size` items.
#' It takes neither `max_size` nor `sizes`.
#'
#' The complete method is *not* a uniform draw over the partitions of the
#' items: the completion step and the repair favour some labellings over
#' others, and the items are not treated alike, the last ones least of all.
#' In `random_partitions(8, 3, n_partitions = 1e5, method = "complete")`
#' items 1 to 6 get each label with frequency 1/3, but item 7 gets labels 1,
#' 2, 3 with frequencies about 0.303, 0.392 and 0.305, and item 8 about
#' 0.352, 0.296 and 0.353; with `n_items == n_clusters - 1` the missing label
#' is always `n_clusters`. For three groups of two among six items it draws
#' some of the 90 labellings more than twice as often as others.
#'
#' Keep the default for null models, permutation tests, cross-validation
#' folds and random group assignments, wherever every admissible partition
#' must be equally likely or items must be exchangeable. Pick `"complete"`
#' only where its labels must be reproduced draw for draw (it was the
#' default of version 0.1.0; the draws of `rng = "R"` and `rng = "rand"`
#' with it are fixed). The uniform method costs about as much as the
#' complete one on most inputs (a shuffle of the items plus the size draw).
#'
#' @section Strata:
#' With `strata` (a vector or factor with one value per item, no `NA`; a
#' factor's levels are the strata, unused ones included, else the sorted
#' distinct values) every stratum is split as evenly as it can be: a
#' stratum of m items gives each cluster `m %/% n_clusters` or
#' `ceiling(m / n_clusters)` of them. The clusters' totals must also meet
#' `min_size` and `max_size`, or with `balanced = TRUE` be
#' `n_items %/% n_clusters` or `ceiling(n_items / n_clusters)`: stratified
#' folds balanced within every stratum and overall at once, which the loop
#' "uniform within each stratum" and the peers' stratified folds do not
#' give. Every labelling that meets all of these is equally likely, under
#' every generator and thread count. Whenever `n_items` fits the bounds
#' some labelling meets the strata too, so no further rule applies.
#'
#' `sizes` may then be a matrix of exact counts, a row per stratum (in the
#' order of the levels, or matched to them by its row names) and a column
#' per cluster (its column names name the clusters): randomizr's per-block
#' arm sizes. Each stratum's items are then arranged uniformly with its
#' counts; every cluster must get an item somewhere.
#'
#' The draw is exact. Given the strata, a labelling's counts are the floor
#' parts plus a 0/1 matrix B, a row per stratum with `m %% n_clusters`
#' ones; every B has as many labellings, so B is drawn uniformly among those
#' that meet the bounds and then each stratum's items are arranged
#' uniformly. B's rows of largest variance come from a table of completion
#' counts (built once per call, over the sorted column sums, as the
#' clusters are exchangeable); the others are drawn at random and kept with
#' their exact probability, else drawn again. A shape for which the table
#' stays too small to keep them often enough (more than 4096 tries a
#' partition expected, as a fixed pilot estimates from the shape alone) is
#' refused with an argument error that says so, never drawn approximately:
#' with bounds that bind (`balanced`, say), more than 32 clusters, or many
#' strata with more than about 10 clusters, may be refused.
#' 1e5 rows in 50 strata into 10 balanced folds take about 1.5 to 2 times
#' as long as balanced folds of the same rows without strata.
#'
#' @section Groups:
#' With `groups` (a vector or factor with one value per item, no `NA`) the
#' items of a group share one label: cluster randomisation, grouped folds,
#' leave-group-out. The groups are partitioned, so `min_size`, `max_size`
#' and `sizes` count groups, not items, and with method `"uniform"` every
#' admissible labelling of the groups is equally likely; then every item
#' gets its group's label. `n_items` may be left out, and must be
#' `length(groups)` when given; the result has a row per item. A factor's
#' unused levels are not groups. Group g is the g-th smallest value (for a
#' factor, its g-th level that occurs; for strings, the g-th to occur): the
#' numbering decides which draws go to which group, never the law.
#' With `strata` too (randomizr's block-and-cluster design), every group must
#' lie within one stratum (else an argument error names a group that
#' straddles two), and the strata's balance, the per-stratum `sizes` matrix
#' and `balanced` count groups: the strata sampler runs on the groups, each
#' in its stratum.
#'
#' @section Cluster names:
#' `labels` (a character vector of `n_clusters` distinct names), or else the
#' names of `sizes` when every size has one (a [table()] of counts has
#' them), names the clusters. One partition is then a factor with those
#' levels, in that order: `df$arm <- random_partitions(sizes = c(control =
#' 20, treatment = 20))` is a factor column with levels `control` and
#' `treatment`. Several partitions stay the integer matrix of cluster
#' numbers, the form [cluster_sizes()], [apply()] and a permutation test's
#' statistics read column by column at no cost per partition, with the
#' names in its attribute `labels`, which [fold_indices()] and [as_rset()]
#' read; partition p as a factor is
#' `structure(x[, p], levels = attr(x, "labels"), class = "factor")`. A
#' data frame of factor columns would cost an object per partition and
#' lose the matrix that millions of partitions need.
#'
#' @section Generators:
#' With `rng = "R"` (the default) every draw comes from R's own generator
#' (one `R_unif_index()` call per draw), so [set.seed()], [RNGkind()],
#' including its `sample.kind`, and parallel streams such as
#' [parallel::clusterSetRNGStream()] decide the result. R's generator is
#' never reseeded.
#'
#' With `rng = "fast"` the draws come from the package's own generator (see
#' *Fast generator and threads*), keyed from R's generator, so [set.seed()]
#' still makes the result reproducible; it is the only generator that can
#' use more than one thread.
#'
#' With `rng = "rand"` the draws come from the C library's `rand()`, seeded
#' from the clock in whole seconds at the start of every call. Two calls
#' within the same second therefore return equal partitions, and parallel
#' workers started within the same second draw identical partitions. A call
#' that seeds from the same second as the previous `rng = "rand"` call of
#' the R process warns (class `varnokel_warning_clock_second`), since a loop
#' of such calls silently returns the same partitions again; use
#' `rng = "R"` or `rng = "fast"` with [set.seed()] for new draws in a loop,
#' or `options(varnokel.warn_clock_second = FALSE)` where equal draws are
#' meant.
#' `set.seed()` has no effect on this generator. Method `"complete"` draws
#' every label from `rand()`; method `"uniform"` takes four values of
#' `rand()` as the key of a stream of the package's fast generator and
#' draws from that stream, since `rand()`'s own sequence skews some of its
#' samplers. On Windows `rand()` only goes up to 32767.
#'
#' @section Fast generator and threads:
#' With `rng = "fast"` every call first takes exactly four draws from R's
#' generator (`unif_rand()`, as [runif()] draws them) and keeps 16 bits of
#' each as a 64-bit key; R's stream moves on by those four draws and no
#' more, also when the call is interrupted. So [set.seed()], [RNGkind()] and
#' parallel streams such as [parallel::clusterSetRNGStream()] decide the
#' result; `sample.kind` does not, as the four draws are plain uniforms.
#' The key defines one stream of partitions, numbered from 1 to 2^53; a
#' call returns partitions `first_partition` to
#' `first_partition + n_partitions - 1` of it. Partition i draws from a
#' stream of its own: xoshiro256** started from four SplitMix64 outputs
#' (Steele, Lea and Flood's mixing function) of the key and of i - 1. Bounded draws are unbiased (Lemire's
#' multiply-and-reject). A partition's labels therefore depend on the key
#' and on i alone, for both methods: not on `threads`, nor on
#' `n_partitions`, nor on how the stream is cut into calls. With the same
#' seed, chunks drawn on any number of workers or machines with their
#' `first_partition` and bound together are the partitions of one call,
#' whatever the sizes of the chunks, and any single partition can be drawn
#' again by its index (see the examples). The draws differ from those of
#' `rng = "R"`, and so may the way a draw is used: with up to 62 clusters a
#' repair move takes a random member of the largest cluster by drawing
#' positions until one holds that cluster's label, not by its rank among the
#' members, which gives each member the same chance, so the partitions
#' follow the same law.
#'
#' `threads` partitions are drawn at the same time, on that many threads,
#' each with scratch memory of its own of O(`n_items + n_clusters`); the
#' result is identical for every value of `threads`. More threads than
#' partitions or than cores are allowed: a call uses no more threads than
#' it has batches of partitions to hand out, and at most 256. The threads
#' stay parked between calls, using no CPU, and serve the next call; a
#' process forked by parallel::mclapply() makes its own. The
#' calling thread waits and keeps watching for Ctrl-C and [setTimeLimit()],
#' which stop every thread within a fraction of a second. Under CRAN's
#' checks a package may use at most 2 threads, so examples and tests there
#' should keep `threads <= 2`.
#'
#' @section Errors:
#' Every argument is checked before anything is drawn, and a refused call
#' leaves R's generator state unchanged. Errors have class
#' `varnokel_error_argument` (and `varnokel_error`), name the argument (also
#' in the field `argument` of the condition), show its value and carry the
#' call as it was written. `n_items`, `n_clusters`, `n_partitions`,
#' `min_size`, `max_size`, `threads` and `first_partition` must each be a
#' single plain whole number (10 and 10L are fine; 5.5, "10", `NULL`,
#' `c(4, 5)`, `NA`, `Inf`, a factor, a 1 x 1 matrix and numbers of a class
#' are not). `n_clusters`, `max_size`, `threads` and `first_partition` must
#' be at least 1, the others at least 0, and `n_clusters` at most
#' 2147483646. With `method = "uniform"`, `n_items` must be at least
#' `n_clusters * max(min_size, 1)` and, with `max_size`, at most
#' `n_clusters * max_size`; `max_size` must be at least `min_size`. With
#' `method = "complete"`, `n_items` must be at least `n_clusters - 1`, and
#' at least `n_clusters * min_size` when `min_size >= 1`; `max_size` and
#' `sizes` need `method = "uniform"`. `sizes` must be a numeric vector (or a
#' table of counts) of whole numbers >= 1, without `NA`, summing to at most
#' 2147483647; `n_items` and `n_clusters` may then be left out, and must be
#' `sum(sizes)` and `length(sizes)` when given; `min_size` and `max_size`
#' may not be given with it. `method` and `rng` must be exactly one of the
#' names offered, as a plain string; `threads` above 1 and `first_partition`
#' other than 1 need `rng = "fast"`, and
#' `first_partition + n_partitions - 1` may be at most 2^53. `drop` must be
#' `TRUE` or `FALSE`. The result may hold at most 2,147,483,647 labels; one
#' that R cannot allocate stops the call, before any draw, with an error of
#' class `varnokel_error_memory` (and `varnokel_error`) that gives its size.
#' `groups` must be an atomic vector or a factor, not a matrix nor an object
#' of another class, with `n_items` values (when given) and no `NA`; the
#' size rules above then hold with the number of groups in place of
#' `n_items`, and with `strata` no group may have items in two strata.
#' `labels` must be a character vector of `n_clusters` distinct names, no
#' `NA`.
#' `balanced` must be `TRUE` or `FALSE`, and `TRUE` takes none of
#' `min_size`, `max_size` and `sizes` and needs `method = "uniform"`.
#' `strata` must be an atomic vector or a factor, not a matrix nor an
#' object of another class, of `n_items` values without `NA`, and needs
#' `method = "uniform"`; `sizes` beside it must be a matrix of whole numbers
#' >= 0 with a row per stratum (named for every level when it has row
#' names), each summing to its stratum's size, `n_clusters` columns none of
#' which is all 0, and no `min_size` or `max_size` beside it.
#'
#' Long calls can be stopped with Ctrl-C or a [setTimeLimit()]; R's
#' generator state is saved even then, and the interrupt or the time-limit
#' error carries the call as it was written. Should the native code refuse
#' arguments that the checks accepted, the error has class
#' `varnokel_error_internal`: a bug to report.
#'
#' @param n_items Number of items in each partition (rows of the result).
#'   May be left out when `sizes` is given.
#' @param n_clusters Number of clusters; the labels are `1..n_clusters`. May
#'   be left out when `sizes` is given.
#' @param n_partitions Number of partitions (columns of the result).
#' @param min_size Smallest cluster size; 0 asks for none (with method
#'   `"uniform"` every cluster still holds at least one item).
#' @param max_size Largest cluster size, for method `"uniform"`; `NULL` (the
#'   default) asks for none.
#' @param sizes For method `"uniform"`: the size of every cluster, a vector
#'   of `n_clusters` whole numbers >= 1 summing to `n_items` (a [table()] of
#'   counts will do), or `NULL` (the default) to draw the sizes. With
#'   `strata`, a matrix of exact counts, a row per stratum and a column per
#'   cluster (see *Strata*).
#' @param method How a partition is drawn: `"uniform"` (the default: every
#'   admissible labelling equally likely, items alike) or `"complete"` (uniform
#'   labels, completed so that every cluster occurs, then repaired; not
#'   uniform, items not alike; the draws of version 0.1.0's default). See
#'   the section Methods.
#' @param rng Which generator draws: `"R"` for R's own, `"fast"` for the
#'   package's fast generator keyed from R's, `"rand"` for the C library's
#'   `rand()` seeded from the clock.
#' @param threads Number of threads that draw partitions at the same time, a
#'   whole number >= 1; above 1 needs `rng = "fast"`. It does not change the
#'   result (see *Fast generator and threads* in [random_partitions()]).
#' @param first_partition For `rng = "fast"`: the index, from 1, of the
#'   call's first partition in the stream that the key defines, so that
#'   chunks of one stream can be drawn apart (see *Fast generator and
#'   threads*). Other generators take only 1.
#' @param drop If `TRUE` (the default), one partition is returned as an
#'   integer vector; `FALSE` keeps it a one-column matrix.
#' @param balanced If `TRUE`, balanced clusters: every size is
#'   `n_items %/% n_clusters` or `ceiling(n_items / n_clusters)`, every such
#'   labelling equally likely. It takes none of `min_size`, `max_size` and
#'   `sizes`, and needs method `"uniform"`.
#' @param strata `NULL` (the default), or a vector or factor of `n_items`
#'   stratum values without `NA`, for method `"uniform"`: within every
#'   stratum of m items each cluster gets `m %/% n_clusters` or
#'   `ceiling(m / n_clusters)` of them (see *Strata*).
#' @param groups `NULL` (the default), or a vector or factor with one value
#'   per item: the items of a group share one label, and the size
#'   constraints count groups (see *Groups*).
#' @param labels `NULL` (the default), or a character vector of
#'   `n_clusters` distinct cluster names; the names of `sizes` when left out
#'   (see *Cluster names*).
#' @return An integer matrix with `n_items` rows and `n_partitions` columns;
#'   column p holds the labels of partition p. With `n_partitions = 1` and
#'   `drop = TRUE`, an integer vector of `n_items` labels. With cluster
#'   names, one partition is a factor and a matrix carries them in its
#'   attribute `labels`.
#' @seealso [repair_min_size()] to enforce a minimum size on labels of your
#'   own, [cluster_sizes()] for the sizes of the clusters.
#' @examples
#' set.seed(1)
#' x <- random_partitions(10, 3, n_partitions = 4, min_size = 2)
#' x
#' cluster_sizes(x, 3)   # all >= 2
#'
#' # The same seed gives the same partitions.
#' set.seed(1)
#' identical(random_partitions(10, 3, n_partitions = 4, min_size = 2), x)
#'
#' # Random assignment of 60 subjects to 4 groups of at least 12, as a column.
#' subjects <- data.frame(id = 1:60)
#' subjects$group <- random_partitions(60, 4, min_size = 12)
#' table(subjects$group)
#'
#' # Balanced folds for 10-fold cross-validation of 1003 rows: 100 or 101 each.
#' folds <- random_partitions(1003, 10, balanced = TRUE)
#' table(folds)
#'
#' # Stratified 4-fold cross-validation of iris: every fold holds 12 or 13
#' # flowers of each species and 37 or 38 in all.
#' folds <- random_partitions(150, 4, balanced = TRUE, strata = iris$Species)
#' table(iris$Species, folds)
#'
#' # Block randomisation with arm sizes per block.
#' arms <- random_partitions(strata = rep(c("site A", "site B"), c(6, 10)),
#'                           sizes = rbind("site A" = c(3, 3), "site B" = c(4, 6)))
#' table(arms)
#'
#' # Exact group sizes: 9999 relabellings of an unbalanced design.
#' perms <- random_partitions(sizes = table(chickwts$feed), n_partitions = 9999)
#' dim(perms)
#'
#' # Cluster randomisation: 12 classes of 5 pupils, 6 classes per arm.
#' pupils <- data.frame(class = rep(sprintf("c%02d", 1:12), each = 5))
#' pupils$arm <- random_partitions(sizes = c(control = 6, treatment = 6),
#'                                 groups = pupils$class)
#' table(pupils$arm, pupils$class)[, 1:4]
#'
#' # One stream in chunks: partitions 1 to 5, then 6 to 10, equal one call.
#' set.seed(7)
#' whole <- random_partitions(8, 2, 10, rng = "fast")
#' set.seed(7)
#' a <- random_partitions(8, 2, 5, rng = "fast")
#' set.seed(7)
#' b <- random_partitions(8, 2, 5, rng = "fast", first_partition = 6)
#' identical(cbind(a, b), whole)
#' @export
random_partitions <- function(n_items, n_clusters, n_partitions = 1, min_size = 0, max_size = NULL,
                              sizes = NULL, method = c("uniform", "complete"),
                              rng = c("R", "fast", "rand"), threads = 1, first_partition = 1,
                              drop = TRUE, balanced = FALSE, strata = NULL, groups = NULL, labels = NULL) {
  # An argument left out takes its default, which passes every check, without
  # paying for the check: a small call costs little more than its draws.
  method <- if (missing(method)) "uniform" else check_choice(method, c("uniform", "complete"), "method")
  rng <- if (missing(rng)) "R" else check_choice(rng, c("R", "fast", "rand"), "rng")
  n_partitions <- if (missing(n_partitions)) 1 else check_whole(n_partitions, "n_partitions", 0)
  min_size_given <- !missing(min_size)
  balanced <- if (missing(balanced)) FALSE
              else check_balanced(balanced, min_size_given, max_size, sizes, method)
  min_size <- if (missing(min_size)) 0 else check_whole(min_size, "min_size", 0)
  # With groups, the sampler partitions the groups: n_items stands for their
  # number from here to the expansion at the end.
  grp <- if (!is.null(groups)) check_groups(groups, if (!missing(n_items)) n_items)
  counts <- NULL
  if (!is.null(strata) && !is.null(sizes)) {
    counts <- check_strata_counts(sizes, method, min_size_given, max_size)
    if (missing(n_items)) n_items <- if (is.null(grp)) sum(counts) else grp$n
    if (missing(n_clusters)) n_clusters <- ncol(counts)
    if (is.null(labels)) labels <- colnames(counts)
    sizes <- NULL
  }
  if (is.null(sizes)) {
    if (!is.null(grp)) {
      if (missing(n_clusters)) stop_missing_count("n_clusters")
      n_clusters <- check_group_fit(grp, n_clusters, min_size, max_size, method)
      n_items <- grp$n
      check_label_count(grp$items, n_partitions)
    }
    if (missing(n_items) && is.null(grp)) stop_missing_count("n_items")
    if (missing(n_clusters)) stop_missing_count("n_clusters")
    # Counts that pass keep their type (a product of two of them has a
    # double factor, n_partitions or min_size).
    if (!counts_pass(n_items, n_clusters, n_partitions, min_size, method))
      check_counts(n_items, n_clusters, n_partitions, min_size, method)
    if (balanced) {
      min_size <- n_items %/% n_clusters
      max_size <- ceiling(n_items / n_clusters)
    } else if (!is.null(max_size)) max_size <- check_max_size(max_size, n_items, n_clusters, min_size, method)
  } else {
    # Only sizes with attributes can have names (size_labels()); a plain
    # vector skips the call, as a small call should.
    if (is.null(labels) && !is.null(attributes(sizes))) labels <- size_labels(sizes)
    if (missing(n_items) && missing(n_clusters) && is.null(grp)) {
      # Sizes that pass go to the native code as they are (doubles or
      # integers, which it reads alike).
      if (!sizes_pass(sizes, n_partitions, method, min_size, max_size))
        sizes <- check_sizes_alone(sizes, n_partitions, method, min_size, max_size)
      n_items <- sum(sizes)
      n_clusters <- length(sizes)
    } else {
      sizes <- check_sizes(sizes, method, min_size, max_size)
      if (!is.null(grp)) {
        check_group_sizes(grp, sizes)
        n_items <- grp$n
      } else {
        n_items <- if (missing(n_items)) sum(sizes) else check_whole(n_items, "n_items", 0)
      }
      n_clusters <- if (missing(n_clusters)) length(sizes) else check_whole(n_clusters, "n_clusters", 1)
      check_sizes_agree(sizes, n_items, n_clusters)
      check_label_count(if (is.null(grp)) n_items else grp$items, n_partitions)
    }
  }
  if (!is.null(labels)) labels <- check_labels(labels, n_clusters)
  threads <- if (missing(threads)) 1 else check_threads(threads, rng)
  first_partition <- if (missing(first_partition)) 1 else check_first_partition(first_partition, n_partitions, rng)
  drop <- if (missing(drop)) TRUE else check_flag(drop, "drop")
  seeded_before <- if (rng == "rand") last_rand_seed()
  if (!is.null(strata)) {
    strata <- check_strata(strata, if (is.null(grp)) n_items else grp$items, method)
    # With groups, the strata sampler runs on the groups, each in its stratum.
    if (!is.null(grp)) strata <- group_strata(grp, strata, groups)
    codes <- as.integer(strata)
    in_strata <- tabulate(codes, nlevels(strata))
    if (is.null(counts)) {
      # No further rule: the totals are the floor parts plus the column sums
      # of a 0/1 matrix whose row sums (the strata's remainders) are below
      # n_clusters, and the most even column sums are majorised by the
      # conjugate of any such rows (Gale-Ryser), so whenever n_items fits
      # lo..hi some labelling meets the strata too.
      lo <- if (min_size > 1) min_size else 1
      hi <- if (is.null(max_size)) n_items else max_size
    } else {
      counts <- check_counts_fit_strata(counts, strata, in_strata, n_clusters)
      lo <- 1
      hi <- n_items
    }
    order <- if (is.unsorted(codes)) order(codes, method = "radix") - 1L
    par <- c(n_items, n_clusters, n_partitions, lo, hi)
    x <- with_native_handlers(switch(rng,
      R = .Call("strata_partitions_R", par, in_strata, order, counts, PACKAGE = "varnokel"),
      rand = .Call("strata_partitions_rand", par, in_strata, order, counts, PACKAGE = "varnokel"),
      fast = .Call("strata_partitions_fast", par, in_strata, order, counts, as.integer(threads),
                   first_partition, PACKAGE = "varnokel")))
    if (is.character(x)) arg_error("strata", "'strata': %s", x)
  } else {
    par <- c(n_items, n_clusters, n_partitions, min_size, max_size)
    entry <- if (rng == "fast") "fast_partitions"
             else if (method == "uniform") { if (rng == "R") "uniform_partitions_R" else "uniform_partitions_rand" }
             else if (rng == "R") "random_partitions_R" else "random_cluster_C"
    method_code <- if (method == "uniform") 1L else 0L
    # Calling handlers (native_error, native_interrupt) give an interrupt the
    # user's call, but cost as much as the draws of a small call; a call of at
    # most quiet_labels labels on one thread never reaches a poll of the
    # native code, so no interrupt can arise in it, and it goes without them
    # (native_runner; native_runners indexed here, without its function call).
    run <- native_runners[[1L + (threads == 1 && n_items * n_partitions <= quiet_labels)]]
    x <- run(switch(entry,
      fast_partitions = .Call(entry, par, method_code, as.integer(threads), first_partition, sizes, PACKAGE = "varnokel"),
      uniform_partitions_R = , uniform_partitions_rand = .Call(entry, par, sizes, PACKAGE = "varnokel"),
      .Call(entry, par, PACKAGE = "varnokel")))
    if (method == "complete" && n_items < n_clusters)
      warn_classed("empty_cluster", "n_items = %.0f is below n_clusters = %.0f: label %.0f stays empty in every partition",
                   n_items, n_clusters, n_clusters)
  }
  if (rng == "rand") warn_if_second_reused(seeded_before)
  if (!is.null(grp)) {
    n_items <- grp$items
    run <- native_runner(n_items * n_partitions <= quiet_labels)
    x <- run(expand_groups(x, grp, n_partitions))
  }
  if (n_partitions != 1 || !drop) dim(x) <- c(as.integer(n_items), as.integer(n_partitions))
  if (!is.null(labels)) x <- with_labels(x, labels)
  x
}
