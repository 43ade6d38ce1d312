# The exported functions skip the checks that word the errors when a cheap
# test says they would pass (R/check_args.R, R/labels.R). Each cheap test
# must be TRUE exactly when its checks pass: here every call of the
# bad-input table, and a few odd but valid ones, runs with each cheap test
# recorded and then answered FALSE, so that the checks run every time; each
# recorded answer must equal whether the checks passed, and every case must
# come out as the table expects.

# The cheap tests, each with its checks and the arguments for which they
# are the same (repair_args_pass() leaves the check of threads out).
pass_checks <- list(
  counts_pass = list(check = "check_counts", args = function(...) list(...)),
  count_args_pass = list(check = "check_count_args", args = function(...) list(...)),
  sizes_pass = list(check = "check_sizes_alone", args = function(...) list(...)),
  repair_args_pass = list(check = "check_repair_args",
                          args = function(labels, n_clusters, min_size, threads, rng) {
                            list(labels, n_clusters, min_size, 1, "R")
                          })
)

# Runs code with the namespace's bindings in values, then puts the old ones back.
with_namespace_values <- function(values, code) {
  ns <- asNamespace("varnokel")
  set <- function(vals) {
    for (name in names(vals)) {
      unlockBinding(name, ns)
      assign(name, vals[[name]], ns)
      lockBinding(name, ns)
    }
  }
  old <- mget(names(values), ns)
  set(values)
  on.exit(set(old))
  force(code)
}

# Runs the cases with every cheap test answered FALSE; returns, per case
# label, a list(cheap, checked) for each time a cheap test was asked, and the
# mismatches of the cases against the table. cheap_tests may replace a cheap
# test (a negative control).
run_with_checks <- function(cases, cheap_tests = list()) {
  ns <- asNamespace("varnokel")
  log <- new.env()
  log$pairs <- list()
  values <- list()
  for (name in names(pass_checks)) {
    local({
      this <- name
      cheap <- if (is.null(cheap_tests[[name]])) get(name, ns) else cheap_tests[[name]]
      check <- get(pass_checks[[name]]$check, ns)
      same_args <- pass_checks[[name]]$args
      values[[name]] <<- function(...) {
        log$cheap <- cheap(...)
        FALSE
      }
      values[[pass_checks[[name]]$check]] <<- function(...) {
        checked <- tryCatch({
          do.call(check, same_args(...))
          TRUE
        }, varnokel_error_argument = function(e) FALSE)
        log$pairs[[length(log$pairs) + 1]] <- list(label = log$label, fun = this, cheap = log$cheap,
                                                  checked = checked)
        check(...)
      }
    })
  }
  mismatches <- with_namespace_values(values, {
    unlist(lapply(cases, function(case) {
      log$label <- case$label
      mismatch <- case_mismatch(case, run_case(case))
      if (is.null(mismatch)) NULL else paste0(case$label, ": ", mismatch)
    }))
  })
  list(pairs = log$pairs, mismatches = mismatches)
}

unequal_pairs <- function(pairs) {
  bad <- Filter(function(p) !identical(p$cheap, p$checked), pairs)
  vapply(bad, function(p) sprintf("%s, %s: cheap %s, checks %s", p$label, p$fun, format(p$cheap),
                                  format(p$checked)), "")
}

# Valid calls whose arguments are odd: names, integers, a matrix, factors.
odd_valid_cases <- function() {
  f <- factor(c("a", "b", "b", "c"))
  fm <- f
  dim(fm) <- c(2L, 2L)
  list(
    bad_case("named counts", function() random_partitions(c(n = 6), c(k = 3), c(r = 2), c(s = 1)),
             ok = function(x) partitions_ok(6, 3, 2, 1)(as.vector(x))),
    bad_case("integer counts, complete", function() random_partitions(6L, 3L, 2L, 2L, method = "complete"),
             ok = function(x) partitions_ok(6, 3, 2, 2)(as.vector(x))),
    bad_case("n = k - 1, complete", function() suppressWarnings(random_partitions(2, 3, method = "complete")),
             ok = partitions_ok(2, 3, 1)),
    bad_case("named labels", function() repair_min_size(c(a = 1, b = 1, c = 2), 2L, 1L),
             ok = function(x) identical(names(x), c("a", "b", "c"))),
    bad_case("integer matrix", function() repair_min_size(matrix(c(1L, 1L, 1L, 2L), 2), 2, 1),
             ok = function(x) identical(dim(x), c(2L, 2L))),
    bad_case("factor with n_clusters", function() repair_min_size(f, 3, 1), ok = function(x) is.factor(x)),
    bad_case("factor matrix", function() cluster_sizes(fm), ok = function(x) identical(dim(x), c(3L, 2L))),
    bad_case("sizes of named labels", function() cluster_sizes(c(a = 1L, b = 2L), 2L),
             ok = function(x) identical(x, c(1L, 1L))),
    bad_case("integer sizes", function() random_partitions(sizes = c(2L, 3L), n_partitions = 2),
             ok = function(x) all(apply(x, 2, tabulate, nbins = 2) == c(2L, 3L))),
    bad_case("sizes as a table", function() random_partitions(sizes = table(c("a", "b", "b"))),
             ok = function(x) identical(tabulate(x, 2), c(1L, 2L))),
    bad_case("sizes with names", function() random_partitions(sizes = c(a = 1, b = 2)),
             ok = function(x) identical(tabulate(x, 2), c(1L, 2L)))
  )
}

test_that("each cheap test is TRUE exactly when its checks pass, and the checks give the same results", {
  cases <- c(r_function_cases(), odd_valid_cases())
  got <- run_with_checks(cases)
  expect_identical(got$mismatches, NULL)
  expect_identical(unequal_pairs(got$pairs), character(0))
  # Every cheap test was asked, both ways.
  for (name in names(pass_checks)) {
    asked <- Filter(function(p) p$fun == name, got$pairs)
    expect_true(any(vapply(asked, `[[`, NA, "cheap")), label = name)
    expect_false(all(vapply(asked, `[[`, NA, "cheap")), label = name)
  }
})

test_that("a cheap test that is wrong is caught", {
  # The fit left out of counts_pass(), and factors let through repair_args_pass().
  counts_pass <- asNamespace("varnokel")$counts_pass
  repair_args_pass <- asNamespace("varnokel")$repair_args_pass
  no_fit <- function(n_items, n_clusters, n_partitions, min_size, method) {
    counts_pass(n_items, n_clusters, n_partitions, 0, "complete")
  }
  any_factor <- function(labels, n_clusters, min_size) {
    repair_args_pass(if (is.factor(labels)) as.integer(labels) else labels, n_clusters, min_size)
  }
  # And the label count left out of sizes_pass().
  sizes_pass <- asNamespace("varnokel")$sizes_pass
  one_partition <- function(sizes, n_partitions, method, min_size, max_size) {
    sizes_pass(sizes, 1, method, min_size, max_size)
  }
  got <- run_with_checks(r_function_cases(), list(counts_pass = no_fit, repair_args_pass = any_factor,
                                                  sizes_pass = one_partition))
  wrong <- unequal_pairs(got$pairs)
  expect_true("random_partitions(5, 3, method = \"uniform\", min_size = 2), counts_pass: cheap TRUE, checks FALSE" %in% wrong)
  expect_true("repair_min_size(factor(c(\"a\", \"b\")), 3, 1), repair_args_pass: cheap TRUE, checks FALSE" %in% wrong)
  expect_true("random_partitions(sizes = c(65536, 65536), n_partitions = 16384), sizes_pass: cheap TRUE, checks FALSE" %in% wrong)
})
