# Bad-input tables: every case is either refused with a clear error or gives a
# correct result, and R keeps running. Shared by test-bad-input.R and by
# scripts/valgrind-entry-points.R, which runs them under valgrind.
#
# A case has a label, run (a function of no arguments) and either error (a
# fixed part of the message) or ok (a predicate on the result). An error
# case may also name the class the error must have and the function its
# call must name. A case may also expect a warning (a fixed part of its
# message) of class warning_class, which its call must name fun as well;
# its other warnings are then muffled.
bad_case <- function(label, run, error = NULL, ok = NULL, class = NULL, fun = NULL, warning = NULL,
                     warning_class = NULL) {
  stopifnot(xor(is.null(error), is.null(ok)))
  list(label = label, run = run, error = error, ok = ok, class = class, fun = fun, warning = warning,
       warning_class = warning_class)
}

# What a case's run gives: the result, or the condition it raised; for a
# case that expects a warning, list(got = that, warnings = the warnings).
run_case <- function(case) {
  if (is.null(case$warning)) return(tryCatch(case$run(), error = function(e) e))
  seen <- list()
  got <- withCallingHandlers(tryCatch(case$run(), error = function(e) e), warning = function(w) {
    seen[[length(seen) + 1L]] <<- w
    invokeRestart("muffleWarning")
  })
  list(got = got, warnings = seen)
}

# NULL when the warnings of a case that expects one hold it, else a
# description.
warning_mismatch <- function(case, warnings) {
  hits <- Filter(function(w) grepl(case$warning, conditionMessage(w), fixed = TRUE), warnings)
  if (!length(hits))
    return(paste0("expected a warning with \"", case$warning, "\", got ",
                  if (length(warnings)) paste0("\"", vapply(warnings, conditionMessage, ""), "\"", collapse = ", ")
                  else "none"))
  w <- hits[[1L]]
  if (!is.null(case$warning_class) && !inherits(w, case$warning_class))
    return(paste0("expected a warning of class ", case$warning_class, ", got ", paste(class(w), collapse = " ")))
  if (!is.null(case$fun) && !identical(conditionCall(w)[[1L]], as.name(case$fun)))
    return(paste0("expected a warning with the call of ", case$fun, ", got ", deparse(conditionCall(w))[1L]))
  NULL
}

# NULL when the outcome is what the case expects, else a description.
case_mismatch <- function(case, got) {
  if (!is.null(case$warning)) {
    why <- warning_mismatch(case, got$warnings)
    if (!is.null(why)) return(why)
    got <- got$got
  }
  if (!is.null(case$error)) {
    if (!inherits(got, "error")) return("expected an error, got a result")
    if (!grepl(case$error, conditionMessage(got), fixed = TRUE))
      return(paste0("expected an error with \"", case$error, "\", got \"",
                    conditionMessage(got), "\""))
    if (!is.null(case$class) && !inherits(got, case$class))
      return(paste0("expected class ", case$class, ", got ", paste(class(got), collapse = " ")))
    if (!is.null(case$fun) && !identical(conditionCall(got)[[1L]], as.name(case$fun)))
      return(paste0("expected the call of ", case$fun, ", got ", deparse(conditionCall(got))[1L]))
    return(NULL)
  }
  if (inherits(got, "error")) return(paste0("unexpected error: ", conditionMessage(got)))
  if (!isTRUE(case$ok(got))) return("the result is not the expected one")
  NULL
}

# r partitions of n labels in 1..k, every label present when n >= k, n
# distinct labels when n = k - 1, and every cluster at least s when s >= 1.
partitions_ok <- function(n, k, r, s = 0) {
  function(x) {
    if (!is.integer(x) || length(x) != n * r) return(FALSE)
    if (r == 0 || n == 0) return(TRUE)
    if (!all(x >= 1 & x <= k)) return(FALSE)
    sizes <- matrix(apply(matrix(x, nrow = n), 2, tabulate, nbins = k), nrow = k)
    if (n >= k && any(sizes < max(1, s))) return(FALSE)
    if (n == k - 1 && any(colSums(sizes > 0) != n)) return(FALSE)
    TRUE
  }
}

# The repair's promise for labels x0 and result x: values outside 1..k where
# they were, labels 1..k still 1..k, and every cluster of every partition at
# least s where the partition holds k * s labelled items.
repaired_ok <- function(x0, n, k, s) {
  function(x) {
    if (!is.integer(x) || length(x) != length(x0)) return(FALSE)
    outside <- is.na(x0) | x0 < 1 | x0 > k
    if (!identical(x[outside], x0[outside])) return(FALSE)
    if (!all(x[!outside] >= 1 & x[!outside] <= k)) return(FALSE)
    for (p in seq_len(length(x0) %/% max(n, 1))) {
      part <- x[(p - 1) * n + seq_len(n)]
      part <- part[part >= 1 & part <= k & !is.na(part)]
      if (length(part) >= k * s && any(tabulate(part, k) < s)) return(FALSE)
    }
    TRUE
  }
}

unchanged <- function(x0) function(x) identical(x, x0)

# run(n) with R's vector heap limited (mem.maxVSize(), R 4.0 and later) to
# 16 MiB beyond its present size, and n the labels of 64 MiB beyond it, so
# that a result of n labels cannot be allocated on any machine; the limit
# is lifted again afterwards. (R takes a limit only at or above the heap's
# present size, which its garbage collector sets: hence n.)
beyond_vsize_limit <- function(run) {
  force(run)
  function() {
    if (!exists("mem.maxVSize", baseenv())) stop("the result would hold: no mem.maxVSize() before R 4.0")
    heap <- gc()[2L, 4L]
    old <- mem.maxVSize()
    on.exit(mem.maxVSize(old))
    mem.maxVSize(heap + 16)
    run(ceiling((heap + 64) * 2^18))
  }
}

# NA, NaN, infinities and the first values outside the 32-bit range in each
# position of par (a double vector, base elsewhere): refused, and so as
# min_size by the package's own entries (ok_min_size NULL); the fixed
# random_cluster_C and cluster sizes, which ignore it, switch the repair off
# there, and ok_min_size must hold.
par_special_cases <- function(run_par, base, ok_min_size = NULL) {
  names <- c("n_items", "n_clusters", "n_partitions", "min_size")
  specials <- list(NA, NaN, Inf, -Inf, 2147483648, -2147483649)
  shown <- c("NA", "NaN", "Inf", "-Inf", "2147483648", "-2147483649")
  cases <- list()
  for (pos in 1:4) {
    for (i in seq_along(specials)) {
      par <- base
      par[pos] <- specials[[i]]
      run <- local({ p <- par; function() run_par(p) })
      label <- paste(names[pos], shown[i])
      cases[[length(cases) + 1]] <- if (pos < 4 || is.null(ok_min_size)) {
        bad_case(label, run, error = sprintf(
          "the native code refused %s = %s: not a number in the 32-bit range", names[pos], shown[i]))
      } else {
        bad_case(label, run, ok = ok_min_size)
      }
    }
  }
  cases
}

# .Call(entry, par) for the generators, random_cluster_C, random_partitions_R
# and fast_partitions (entry a function of par), which read par the same way.
raw_generate_cases <- function(entry = "random_cluster_C") {
  native_generate <- if (is.function(entry)) entry else function(par) .Call(entry, par, NULL, PACKAGE = "varnokel")
  not_par <- "'par' must be a double vector of at least 4 elements, not "
  cases <- list(
    bad_case("NULL", function() native_generate(NULL), error = paste0(not_par, "NULL of length 0")),
    bad_case("character", function() native_generate(c("6", "3", "2", "1")),
             error = paste0(not_par, "character of length 4")),
    bad_case("list", function() native_generate(list(6, 3, 2, 1)),
             error = paste0(not_par, "list of length 4")),
    bad_case("integer", function() native_generate(c(6L, 3L, 2L, 1L)),
             error = paste0(not_par, "integer of length 4")),
    bad_case("logical", function() native_generate(c(TRUE, TRUE, TRUE, FALSE)),
             error = paste0(not_par, "logical of length 4")),
    bad_case("length 0", function() native_generate(numeric(0)),
             error = paste0(not_par, "double of length 0")),
    bad_case("length 1", function() native_generate(6), error = paste0(not_par, "double of length 1")),
    bad_case("length 2", function() native_generate(c(6, 3)), error = paste0(not_par, "double of length 2")),
    bad_case("length 3", function() native_generate(c(6, 3, 2)),
             error = paste0(not_par, "double of length 3")),
    bad_case("length 6: the rest is ignored", function() native_generate(c(6, 3, 2, 1, NA, "x" = 9)),
             ok = partitions_ok(6, 3, 2, 1)),
    bad_case("fractions truncate", function() native_generate(c(5.9, 2.7, 1.5, 0.9)),
             ok = partitions_ok(5, 2, 1, 0)),
    bad_case("n_items -0.5 truncates to 0", function() native_generate(c(-0.5, 1, 1, 0)),
             ok = function(x) identical(x, integer(0))),
    bad_case("zero partitions", function() native_generate(c(10, 3, 0, 2)),
             ok = function(x) identical(x, integer(0))),
    bad_case("n_items -1", function() native_generate(c(-1, 2, 1, 0)),
             error = "n_items >= 0 does not hold"),
    bad_case("n_partitions -2", function() native_generate(c(5, 2, -2, 0)),
             error = "n_partitions >= 0 does not hold"),
    bad_case("n_partitions at INT32_MIN", function() native_generate(c(6, 3, -2147483648, 0)),
             error = "n_partitions >= 0 does not hold"),
    bad_case("n_clusters 0", function() native_generate(c(5, 0, 1, 0)),
             error = "n_clusters >= 1 does not hold"),
    bad_case("n_clusters 0.5", function() native_generate(c(5, 0.5, 1, 0)),
             error = "n_clusters >= 1 does not hold"),
    bad_case("too few items", function() native_generate(c(3, 5, 1, 0)),
             error = "n_items >= n_clusters - 1 does not hold"),
    bad_case("too few items for min_size", function() native_generate(c(9, 5, 1, 2)),
             error = "n_items >= n_clusters * min_size does not hold"),
    bad_case("n = k - 1 is too few for min_size 1", function() native_generate(c(4, 5, 1, 1)),
             error = "n_items >= n_clusters * min_size does not hold"),
    bad_case("n_clusters * min_size beyond 32 bits", function() native_generate(c(10, 2, 1, 2147483647)),
             error = "n_items >= n_clusters * min_size does not hold"),
    bad_case("product 2^32", function() native_generate(c(65536, 2, 65536, 0)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("product just above 2^31 - 1", function() native_generate(c(46341, 2, 46341, 0)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("largest n_items, two partitions", function() native_generate(c(2147483647, 1, 2, 0)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("n_clusters 14", function() native_generate(c(20, 14, 3, 1)), ok = partitions_ok(20, 14, 3, 1)),
    bad_case("n_clusters 14, n = k - 1", function() native_generate(c(13, 14, 4, 0)),
             ok = partitions_ok(13, 14, 4, 0)),
    bad_case("n_clusters 30 with repair", function() native_generate(c(90, 30, 2, 3)),
             ok = partitions_ok(90, 30, 2, 3)),
    bad_case("n_clusters 1e9", function() native_generate(c(5, 1e9, 1, 0)),
             error = "n_items >= n_clusters - 1 does not hold"),
    bad_case("n_clusters 2^31 - 1", function() native_generate(c(5, 2147483647, 1, 0)),
             error = "n_items >= n_clusters - 1 does not hold"),
    bad_case("n_clusters 2^31 - 1 with items enough", function() native_generate(c(2147483647, 2147483647, 1, 0)),
             error = "n_clusters <= 2147483646 does not hold")
  )
  c(cases, par_special_cases(native_generate, c(6, 3, 2, 1),
                             if (identical(entry, "random_cluster_C")) partitions_ok(6, 3, 2, 0)))
}

# r partitions of n labels in 1..k from the uniform method: every cluster of
# every partition holds at least max(s, 1) items.
uniform_ok <- function(n, k, r, s = 0) {
  function(x) {
    if (!is.integer(x) || length(x) != n * r) return(FALSE)
    if (r == 0) return(TRUE)
    sizes <- matrix(apply(matrix(x, nrow = n), 2, tabulate, nbins = k), nrow = k)
    all(x >= 1 & x <= k) && all(sizes >= max(1, s))
  }
}

# .Call(entry, par) for the uniform method's two entry points.
raw_uniform_cases <- function(entry = "uniform_partitions_R") {
  call <- if (is.function(entry)) entry else function(par) .Call(entry, par, NULL, PACKAGE = "varnokel")
  not_par <- "'par' must be a double vector of at least 4 elements, not "
  cases <- list(
    bad_case("NULL", function() call(NULL), error = paste0(not_par, "NULL of length 0")),
    bad_case("integer", function() call(c(6L, 3L, 2L, 1L)), error = paste0(not_par, "integer of length 4")),
    bad_case("length 3", function() call(c(6, 3, 2)), error = paste0(not_par, "double of length 3")),
    bad_case("fractions truncate", function() call(c(5.9, 2.7, 1.5, 0.9)), ok = uniform_ok(5, 2, 1)),
    bad_case("zero partitions", function() call(c(10, 3, 0, 2)), ok = function(x) identical(x, integer(0))),
    bad_case("n_items -1", function() call(c(-1, 2, 1, 0)), error = "n_items >= 0 does not hold"),
    bad_case("n_clusters 0", function() call(c(5, 0, 1, 0)), error = "n_clusters >= 1 does not hold"),
    bad_case("n = k - 1 is too few", function() call(c(4, 5, 1, 0)),
             error = "n_items >= n_clusters * max(min_size, 1) does not hold"),
    bad_case("too few for min_size", function() call(c(9, 5, 1, 2)),
             error = "n_items >= n_clusters * max(min_size, 1) does not hold"),
    bad_case("n_items 0 with one cluster", function() call(c(0, 1, 3, 0)),
             error = "n_items >= n_clusters * max(min_size, 1) does not hold"),
    bad_case("n_clusters * min_size beyond 32 bits", function() call(c(10, 2, 1, 2147483647)),
             error = "n_items >= n_clusters * max(min_size, 1) does not hold"),
    bad_case("product 2^32", function() call(c(65536, 2, 65536, 0)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("n_clusters 2^31 - 1 with items enough", function() call(c(2147483647, 2147483647, 1, 0)),
             error = "n_clusters <= 2147483646 does not hold"),
    bad_case("negative min_size means 1", function() call(c(7, 7, 2, -3)), ok = uniform_ok(7, 7, 2)),
    bad_case("sizes fixed at min_size", function() call(c(12, 4, 3, 3)), ok = uniform_ok(12, 4, 3, 3)),
    bad_case("one cluster", function() call(c(5, 1, 2, 0)), ok = function(x) identical(x, rep(1L, 10))),
    bad_case("many clusters of about 3 items", function() call(c(3000, 1000, 1, 1)), ok = uniform_ok(3000, 1000, 1)),
    bad_case("two clusters, many items", function() call(c(200000, 2, 1, 1)), ok = uniform_ok(200000, 2, 1)),
    # The transport step (core/uniform/transport.h), its movers drawn by
    # position, and found by a scan.
    bad_case("transport, few movers", function() call(c(9000, 7, 3, 1280)),
             ok = uniform_ok(9000, 7, 3, 1280)),
    bad_case("transport, a scan", function() call(c(9000, 100, 3, 85)), ok = uniform_ok(9000, 100, 3, 85))
  )
  c(cases, par_special_cases(call, c(6, 3, 2, 1)))
}

# .C("f_clust_in_adj", labels, par): par must be an integer vector of four
# and labels an integer vector of n_items * n_partitions; .C passes bare
# pointers, so the raw entry cannot check either and trusts its caller.
raw_repair_cases <- function() {
  odd <- c(NA, .Machine$integer.max, -.Machine$integer.max, 0L, 1L, 1L, 1L, 1L)
  list(
    bad_case("labels NULL", function() native_repair(NULL, c(3, 2, 1, 1)),
             error = "invalid mode (NULL) to pass to C or Fortran (arg 1)"),
    bad_case("par NULL", function() .C("f_clust_in_adj", 1:3, NULL, PACKAGE = "varnokel"),
             error = "invalid mode (NULL) to pass to C or Fortran (arg 2)"),
    bad_case("logical labels are read as 0/1/NA", function() native_repair(c(TRUE, TRUE, FALSE, NA), c(4, 2, 1, 1)),
             ok = function(x) is.logical(x) && identical(is.na(x), c(FALSE, FALSE, FALSE, TRUE))),
    bad_case("length 0", function() native_repair(integer(0), c(0, 2, 1, 1)), ok = unchanged(integer(0))),
    bad_case("length 1", function() native_repair(1L, c(1, 1, 1, 1)), ok = unchanged(1L)),
    bad_case("length 2", function() native_repair(c(1L, 1L), c(2, 2, 1, 1)), ok = repaired_ok(c(1L, 1L), 2, 2, 1)),
    bad_case("length 3", function() native_repair(c(1L, 1L, 1L), c(1, 2, 3, 1)),
             ok = repaired_ok(c(1L, 1L, 1L), 1, 2, 1)),
    bad_case("n_items NA", function() native_repair(c(1L, 1L, 1L, 2L), c(NA, 2, 1, 1)),
             error = "n_items >= 0 does not hold"),
    bad_case("n_clusters NA: nothing to do", function() native_repair(c(1L, 1L, 1L, 2L), c(4, NA, 1, 1)),
             ok = unchanged(c(1L, 1L, 1L, 2L))),
    bad_case("n_partitions NA: nothing to do", function() native_repair(c(1L, 1L, 1L, 2L), c(4, 2, NA, 1)),
             ok = unchanged(c(1L, 1L, 1L, 2L))),
    bad_case("min_size NA: nothing to do", function() native_repair(c(1L, 1L, 1L, 2L), c(4, 2, 1, NA)),
             ok = unchanged(c(1L, 1L, 1L, 2L))),
    bad_case("n_items negative", function() native_repair(c(1L, 1L, 1L, 2L), c(-4, 2, 1, 1)),
             error = "n_items >= 0 does not hold"),
    bad_case("product beyond 32 bits", function() native_repair(1:4, c(.Machine$integer.max, 2, 2, 1)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("labels NA, huge and negative stay", function() native_repair(odd, c(8, 2, 1, 2)),
             ok = repaired_ok(odd, 8, 2, 2)),
    bad_case("huge min_size with too few items ends", function() native_repair(rep(1:2, 4), c(8, 2, 1, .Machine$integer.max)),
             ok = repaired_ok(rep(1:2, 4), 8, 2, .Machine$integer.max)),
    bad_case("n_clusters 14", function() native_repair(rep(1L, 30), c(30, 14, 1, 2)),
             ok = repaired_ok(rep(1L, 30), 30, 14, 2)),
    # Clusters 51..200 start empty: 300 moves with scratch between 1 and 2 KiB.
    bad_case("200 clusters, scratch past the stack buffer", function() native_repair(rep(1:50, 12), c(600, 200, 1, 2)),
             ok = repaired_ok(rep(1:50, 12), 600, 200, 2)),
    bad_case("a million clusters for three items ends quickly", function() native_repair(c(1L, 1L, 1L), c(3, 1e6, 1, 1)),
             ok = repaired_ok(c(1L, 1L, 1L), 3, 1e6, 1)),
    bad_case("n_clusters 2^31 - 1 without min_size", function() native_repair(c(1L, 5L, 1L), c(3, .Machine$integer.max, 1, 0)),
             ok = unchanged(c(1L, 5L, 1L)))
  )
}

# .Call("repair_min_size_R", labels, par), or call(labels, par) for another
# repair entry: these see R objects, so they check the types and the length
# of labels too.
raw_r_repair_cases <- function(call = function(labels, par) {
                                 .Call("repair_min_size_R", labels, par, PACKAGE = "varnokel")
                               }) {
  labels <- c(1L, 2L, 1L, 2L)
  odd <- c(NA, .Machine$integer.max, -.Machine$integer.max, 0L, 1L, 1L, 1L, 1L)
  cases <- list(
    bad_case("double labels", function() call(c(1, 1, 1, NA, NaN, 0), c(6, 2, 1, 1)),
             ok = repaired_ok(c(1L, 1L, 1L, NA, NA, 0L), 6, 2, 1)),
    bad_case("a double that is not a label", function() call(c(1, 2, 2.5, 2), c(4, 2, 1, 1)),
             error = "internal error: the native code refused input"),
    bad_case("a double beyond the integer range", function() call(c(1, 2, 2^31, 2), c(4, 2, 1, 1)),
             error = "internal error: the native code refused input"),
    bad_case("character labels", function() call(c("1", "2"), c(2, 2, 1, 1)),
             error = "refused labels of type character"),
    bad_case("list labels", function() call(list(1L, 2L), c(2, 2, 1, 1)),
             error = "refused labels of type list"),
    bad_case("NULL labels", function() call(NULL, c(0, 2, 1, 1)),
             error = "refused labels of type NULL"),
    bad_case("labels shorter than the block", function() call(labels, c(4, 2, 2, 1)),
             error = "refused 4 labels for n_items * n_partitions = 8"),
    bad_case("labels longer than the block", function() call(c(labels, 1L), c(4, 2, 1, 1)),
             error = "refused 5 labels for n_items * n_partitions = 4"),
    bad_case("par of length 3", function() call(labels, c(4, 2, 1)),
             error = "'par' must be a double vector of at least 4 elements, not double of length 3"),
    bad_case("integer par", function() call(labels, c(4L, 2L, 1L, 1L)),
             error = "'par' must be a double vector of at least 4 elements, not integer of length 4"),
    bad_case("n_clusters 0", function() call(labels, c(4, 0, 1, 1)), error = "n_clusters >= 1 does not hold"),
    bad_case("both counts negative", function() call(labels, c(-4, 2, -1, 1)),
             error = "n_items >= 0 does not hold"),
    bad_case("product beyond 32 bits", function() call(labels, c(65536, 2, 65536, 1)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("labels NA, huge and negative stay", function() call(odd, c(8, 2, 1, 2)),
             ok = repaired_ok(odd, 8, 2, 2)),
    bad_case("a million clusters for three items ends quickly", function() call(c(1L, 1L, 1L), c(3, 1e6, 1, 1)),
             ok = repaired_ok(c(1L, 1L, 1L), 3, 1e6, 1)),
    bad_case("n_clusters 2^31 - 1 without min_size", function() call(c(1L, 5L, 1L), c(3, 2147483647, 1, 0)),
             ok = unchanged(c(1L, 5L, 1L)))
  )
  c(cases, par_special_cases(function(par) call(labels, par), c(4, 2, 1, 1)))
}

# Rows list(call, message) as bad cases whose calls are evaluated in env:
# argument errors of the function that the call names, with its call.
error_rows <- function(rows, env = globalenv()) {
  lapply(rows, function(row) {
    bad_case(paste(deparse(row[[1]]), collapse = " "), local({
      expr <- row[[1]]
      function() eval(expr, env)
    }), error = row[[2]], class = "varnokel_error_argument", fun = as.character(row[[1]][[1]]))
  })
}

# The exported functions: each argument with the wrong type, length 0 to 3,
# NA, NaN, infinities and the first values outside the 32-bit range, plus
# the rules that tie the arguments together; and inputs that look odd but
# are fine.
r_function_cases <- function() {
  env <- new.env(parent = globalenv())
  env$m <- cbind(c(1, 1, 2, 2), c(1, 1, 1, 0))
  rows <- list(
    list(quote(random_partitions(5.5, 2)), "'n_items' must be a single whole number, not 5.5"),
    list(quote(random_partitions("10", 2)), "'n_items' must be a single whole number, not \"10\""),
    list(quote(random_partitions(NULL, 2)), "'n_items' must be a single whole number, not NULL"),
    list(quote(random_partitions(c(4, 5), 2)), "'n_items' must be a single whole number, not c(4, 5)"),
    list(quote(random_partitions(NA, 2)), "'n_items' must be a single whole number, not NA"),
    list(quote(random_partitions(NA_integer_, 2)), "'n_items' must be a single whole number, not NA"),
    list(quote(random_partitions(Inf, 2)), "'n_items' must be a single whole number, not Inf"),
    list(quote(random_partitions(TRUE, 2)), "'n_items' must be a single whole number, not TRUE"),
    list(quote(random_partitions(numeric(0), 2)), "'n_items' must be a single whole number, not double(0)"),
    list(quote(random_partitions(1:10, 2)),
         "'n_items' must be a single whole number, not an integer vector of length 10"),
    list(quote(random_partitions(list(10), 2)), "'n_items' must be a single whole number, not a list"),
    list(quote(random_partitions(-1, 2)), "'n_items' must be >= 0, not -1"),
    list(quote(random_partitions(3e9, 2)), "'n_items' must be at most 2147483647, not 3e+09"),
    list(quote(random_partitions(10, 2.5)), "'n_clusters' must be a single whole number, not 2.5"),
    list(quote(random_partitions(10, 0)), "'n_clusters' must be >= 1, not 0"),
    list(quote(random_partitions(10, -Inf)), "'n_clusters' must be a single whole number, not -Inf"),
    list(quote(random_partitions(10, 2, NaN)), "'n_partitions' must be a single whole number, not NaN"),
    list(quote(random_partitions(10, 2, -2)), "'n_partitions' must be >= 0, not -2"),
    list(quote(random_partitions(10, 2, 1, "2")), "'min_size' must be a single whole number, not \"2\""),
    list(quote(random_partitions(10, 2, 1, -1)), "'min_size' must be >= 0, not -1"),
    list(quote(random_partitions(3, 5, method = "complete")), "'n_items' must be at least n_clusters - 1 = 4, not 3"),
    list(quote(random_partitions(9, 5, 1, 2, method = "complete")),
         "'n_items' must be at least n_clusters * min_size = 10 when min_size >= 1, not 9"),
    list(quote(random_partitions(65536, 2, 65536)),
         "'n_items' * 'n_partitions' must be at most 2147483647, not 4294967296 (n_items = 65536, n_partitions = 65536)"),
    list(quote(random_partitions(10, 2, rng = "D")), "'rng' must be \"R\", \"fast\" or \"rand\", not \"D\""),
    list(quote(random_partitions(10, 2, rng = "C")), "'rng' must be \"R\", \"fast\" or \"rand\", not \"C\""),
    list(quote(random_partitions(10, 2, rng = NA)), "'rng' must be \"R\", \"fast\" or \"rand\", not NA"),
    list(quote(random_partitions(10, 2, rng = "f")), "'rng' must be \"R\", \"fast\" or \"rand\", not \"f\""),
    list(quote(random_partitions(10, 2, rng = c("rand", "R"))),
         "'rng' must be \"R\", \"fast\" or \"rand\", not c(\"rand\", \"R\")"),
    list(quote(random_partitions(10, 2, method = "unif")),
         "'method' must be \"uniform\" or \"complete\", not \"unif\""),
    list(quote(random_partitions(10, 2, method = NULL)),
         "'method' must be \"uniform\" or \"complete\", not NULL"),
    list(quote(random_partitions(10, 2, method = 1)), "'method' must be \"uniform\" or \"complete\", not 1"),
    list(quote(random_partitions(5, 3, method = "uniform", min_size = 2)),
         "'n_items' must be at least n_clusters * max(min_size, 1) = 6 for method \"uniform\", not 5"),
    list(quote(random_partitions(4, 5, method = "uniform")),
         "'n_items' must be at least n_clusters * max(min_size, 1) = 5 for method \"uniform\", not 4"),
    list(quote(random_partitions(10, 2, threads = 2)),
         "'threads' above 1 needs rng = \"fast\", not threads = 2 with rng = \"R\""),
    list(quote(random_partitions(10, 2, rng = "rand", threads = 4)),
         "'threads' above 1 needs rng = \"fast\", not threads = 4 with rng = \"rand\""),
    list(quote(random_partitions(10, 2, threads = 0)), "'threads' must be >= 1, not 0"),
    list(quote(repair_min_size(c(1, 2), 2, 1, threads = 3)),
         "'threads' above 1 needs rng = \"fast\", not threads = 3 with rng = \"R\""),
    list(quote(random_partitions(10, 2, rng = "fast", threads = 1e10)),
         "'threads' must be at most 2147483647, not 1e+10"),
    list(quote(repair_min_size(c(1, 2), 2, 1, rng = "fast", threads = "2")),
         "'threads' must be a single whole number, not \"2\""),
    list(quote(random_partitions(10, 2, rng = "fast", threads = NA)),
         "'threads' must be a single whole number, not NA"),
    list(quote(repair_min_size(c(1, 2), 2, 1, rng = "C")), "'rng' must be \"R\", \"fast\" or \"rand\", not \"C\""),
    list(quote(repair_min_size(c(1, 1.5), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not 1.5 at element 2"),
    list(quote(repair_min_size(c(1, 2, -Inf), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not -Inf at element 3"),
    list(quote(repair_min_size(c(1, 2, 2^31), 2, 1)),
         "'labels' must hold whole numbers within the integer range (or NA), not 2147483648 at element 3"),
    list(quote(repair_min_size(c("1", "2"), 2, 1)),
         "'labels' must be a numeric vector, matrix or factor, not c(\"1\", \"2\")"),
    list(quote(repair_min_size(c(TRUE, FALSE), 2, 1)),
         "'labels' must be a numeric vector, matrix or factor, not c(TRUE, FALSE)"),
    list(quote(repair_min_size(as.Date("2024-01-01"), 2, 1)),
         "'labels' must be a numeric vector, matrix or factor, not an object of class \"Date\""),
    list(quote(repair_min_size(NULL, 2, 1)), "'labels' must be a numeric vector, matrix or factor, not NULL"),
    list(quote(repair_min_size(list(1, 2), 2, 1)), "'labels' must be a numeric vector, matrix or factor, not a list"),
    list(quote(repair_min_size(factor(c("a", "b")), 3, 1)),
         "'n_clusters' must be at most nlevels(labels) = 2 for a factor, not 3"),
    list(quote(repair_min_size(factor(character(0)), min_size = 1)), "'n_clusters' must be >= 1, not 0"),
    list(quote(repair_min_size(c(1, 2), min_size = 1)),
         "'n_clusters' is missing; it may be left out only when 'labels' is a factor"),
    list(quote(repair_min_size(factor(c("a", "a", "b")), min_size = 2)),
         "'labels' holds 3 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    list(quote(repair_min_size(array(1, c(2, 2, 2)), 2, 1)),
         "'labels' must be a vector or a matrix, not an array of 3 dimensions"),
    list(quote(repair_min_size(c(1, 2), 0, 1)), "'n_clusters' must be >= 1, not 0"),
    list(quote(repair_min_size(c(1, 2), 2, NA)), "'min_size' must be a single whole number, not NA"),
    list(quote(repair_min_size(c(1, 2), 2, -3)), "'min_size' must be >= 0, not -3"),
    list(quote(repair_min_size(c(1, 2), 2, 1, rng = "r")), "'rng' must be \"R\", \"fast\" or \"rand\", not \"r\""),
    list(quote(repair_min_size(c(1, 1, 3, NA, 0), 2, 2)),
         "'labels' holds 2 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    list(quote(repair_min_size(integer(0), 1, 1)),
         "'labels' holds 0 labels in 1..n_clusters, fewer than n_clusters * min_size = 1"),
    list(quote(repair_min_size(m, 2, 2)),
         "column 2 of 'labels' holds 3 labels in 1..n_clusters, fewer than n_clusters * min_size = 4"),
    list(quote(random_partitions(5, 2147483646, method = "complete")),
         "'n_items' must be at least n_clusters - 1 = 2147483645, not 5"),
    list(quote(random_partitions(5, 2147483647)), "'n_clusters' must be at most 2147483646, not 2147483647"),
    list(quote(random_partitions(2147483647, 2147483647)),
         "'n_clusters' must be at most 2147483646, not 2147483647"),
    list(quote(random_partitions(46341, 2, 46341)), "must be at most 2147483647, not 2147488281"),
    list(quote(cluster_sizes(c("1", "2"), 2)), "'x' must be a numeric vector, matrix or factor, not c(\"1\", \"2\")"),
    list(quote(cluster_sizes(list(1, 2), 2)), "'x' must be a numeric vector, matrix or factor, not a list"),
    list(quote(cluster_sizes(c(1, 2.5), 2)),
         "'x' must hold whole numbers within the integer range (or NA), not 2.5 at element 2"),
    list(quote(cluster_sizes(array(1, c(2, 2, 2)), 2)), "'x' must be a vector or a matrix, not an array of 3 dimensions"),
    list(quote(cluster_sizes(c(1, 2))), "'n_clusters' is missing; it may be left out only when 'x' is a factor"),
    list(quote(cluster_sizes(factor(character(0)))), "'n_clusters' must be >= 1, not 0"),
    list(quote(repair_min_size(c(1, 2), 2147483647, 1)),
         "'labels' holds 2 labels in 1..n_clusters, fewer than n_clusters * min_size = 2147483647"),
    # balanced = TRUE sets the sizes: no size argument beside it.
    list(quote(random_partitions(10, 3, balanced = NA)), "'balanced' must be TRUE or FALSE, not NA"),
    list(quote(random_partitions(10, 3, balanced = "yes")), "'balanced' must be TRUE or FALSE, not \"yes\""),
    list(quote(random_partitions(10, 3, min_size = 0, balanced = TRUE)),
         "'min_size' cannot be given with balanced = TRUE, which sets every cluster's size"),
    list(quote(random_partitions(10, 3, max_size = 4, balanced = TRUE)),
         "'max_size' cannot be given with balanced = TRUE, which sets every cluster's size"),
    list(quote(random_partitions(sizes = c(5, 5), balanced = TRUE)),
         "'sizes' cannot be given with balanced = TRUE, which sets every cluster's size"),
    list(quote(random_partitions(10, 3, balanced = TRUE, method = "complete")),
         "'balanced = TRUE' needs method = \"uniform\", not method = \"complete\""),
    list(quote(random_partitions(2, 3, balanced = TRUE)),
         "'n_items' must be at least n_clusters * max(min_size, 1) = 3 for method \"uniform\", not 2"),
    # strata: one value per item, no NA.
    list(quote(random_partitions(4, 2, strata = c(1, 1, 2))), "'strata' must have length n_items = 4, not 3"),
    list(quote(random_partitions(4, 2, strata = c(1, NA, 2, 2))),
         "'strata' must not hold NA, as at element 2"),
    list(quote(random_partitions(4, 2, strata = list(1, 1, 2, 2))),
         "'strata' must be a vector or factor of stratum values, not a list"),
    list(quote(random_partitions(4, 2, strata = matrix(1, 2, 2))),
         "'strata' must be a vector or factor of stratum values, not a 2 x 2 double matrix"),
    list(quote(random_partitions(4, 2, strata = structure(1:4, class = "Date"))),
         "'strata' must be a vector or factor of stratum values, not an object of class \"Date\""),
    list(quote(random_partitions(4, 2, strata = c(1, 1, 2, 2), method = "complete")),
         "'strata' needs method = \"uniform\", not method = \"complete\""),
    # Required arguments left out: the package's error, not R's, which names
    # the internal function that first reads the argument.
    list(quote(repair_min_size(c(1, 1, 1, 2), 2)),
         "'min_size' is missing, with no default: give the smallest cluster size to enforce (0 for none)"),
    list(quote(repair_min_size()), "'labels' is missing, with no default: give the labels to repair"),
    list(quote(repair_min_size(n_clusters = 2, min_size = 1)), "'labels' is missing, with no default"),
    list(quote(cluster_sizes()), "'x' is missing, with no default: give the labels to count"),
    list(quote(cluster_sizes(n_clusters = 2)), "'x' is missing, with no default"),
    # One of a thing is singular.
    list(quote(repair_min_size(c(1, 0), 2, 1)),
         "'labels' holds 1 label in 1..n_clusters, fewer than n_clusters * min_size = 2"),
    list(quote(cluster_sizes(array(1, 4), 2)), "'x' must be a vector or a matrix, not an array of 1 dimension"),
    # A table of a factor with an unused level names it; a named size is shown by its name.
    list(quote(random_partitions(sizes = table(factor(c("a", "b", "b"), levels = c("a", "b", "c"))))),
         paste("'sizes' must hold whole numbers >= 1, not 0 at element 3: level \"c\" has no items",
               "(drop unused levels first: table(droplevels(x)))")),
    list(quote(random_partitions(sizes = c(control = 2, treated = 1.5))),
         "'sizes' must hold whole numbers >= 1, not 1.5 at element 2 (\"treated\")"),
    # Huge numbers in short form.
    list(quote(random_partitions(10, 3, rng = "fast", first_partition = 1e300)),
         "'first_partition' must be at most 2^53 - n_partitions + 1 = 9007199254740992, not 1e+300"),
    list(quote(random_partitions(sizes = c(1e300, 1))), "'sizes' must sum to at most 2147483647, not 1e+300"),
    list(quote(random_partitions(1e300, 2)), "'n_items' must be at most 2147483647, not 1e+300"),
    # sizes beside strata: exact counts, a row per stratum, a column per cluster.
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = c(2, 2))),
         "'sizes' with 'strata' must be a matrix of counts, a row per stratum and a column per cluster, not c(2, 2)"),
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = matrix(c(1, -1, 1, 3), 2))),
         "'sizes' must hold whole numbers >= 0, not -1 at element 2"),
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = matrix(c(1, 1, 0, 1, 1, 0), 3))),
         "'sizes' must have a row per stratum, 2, not 3"),
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = matrix(c(3, 0, 0, 1), 2))),
         "row \"1\" of 'sizes' sums to 3, but the stratum holds 2 items"),
    list(quote(random_partitions(strata = c(1, 2, 2, 2), sizes = matrix(c(1, 1, 1, 1), 2))),
         "row \"1\" of 'sizes' sums to 2, but the stratum holds 1 item"),
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = matrix(c(2, 2, 0, 0), 2))),
         "column 2 of 'sizes' is 0 in every stratum: every cluster must hold an item"),
    list(quote(random_partitions(strata = c("a", "a", "b", "b"), sizes = matrix(1, 2, 2, dimnames = list(c("a", "c"), NULL)))),
         "'sizes' has no row named for the stratum \"b\""),
    list(quote(random_partitions(strata = c(1, 1, 2, 2), sizes = matrix(1, 2, 2), min_size = 1)),
         "'min_size' cannot be given with 'sizes', which fix every cluster's size"),
    list(quote(random_partitions(3400, 20, balanced = TRUE, strata = rep(1:200, each = 17))),
         "'strata': the exact sampler cannot serve this shape of strata")
  )
  # Every scalar argument with every kind of bad value, and how the message
  # shows that value.
  # A class whose comparisons give NA, and an S4 number: refused as objects
  # before any of their methods runs.
  env$na_ops <- structure(5, class = "varnokel_na_ops")
  registerS3method("Ops", "varnokel_na_ops", function(e1, e2) NA)
  env$s4_number <- methods::setClass("varnokel_s4_number", contains = "numeric", where = env)(5)
  bad_values <- list(
    list(NULL, "NULL"), list("5", "\"5\""), list(list(5), "a list"), list(TRUE, "TRUE"),
    list(numeric(0), "double(0)"), list(c(5, 6), "c(5, 6)"), list(c(5, 6, 7), "c(5, 6, 7)"),
    list(NA, "NA"), list(NaN, "NaN"), list(Inf, "Inf"), list(-Inf, "-Inf"), list(5.5, "5.5"),
    list(1:4, "an integer vector of length 4"), list(factor("a"), "an object of class \"factor\""),
    list(matrix(5), "a 1 x 1 double matrix"), list(quote(na_ops), "an object of class \"varnokel_na_ops\""),
    list(quote(s4_number), "an object of class \"varnokel_s4_number\"")
  )
  args <- list(
    random_partitions = list(n_items = 10, n_clusters = 2, n_partitions = 1, min_size = 0, max_size = 10,
                             threads = 1),
    repair_min_size = list(labels = c(1, 1, 2, 2), n_clusters = 2, min_size = 1, threads = 1),
    cluster_sizes = list(x = c(1, 1, 2, 2), n_clusters = 2)
  )
  lowest <- c(n_items = 0, n_clusters = 1, n_partitions = 0, min_size = 0, max_size = 1, threads = 1)
  highest <- list(random_partitions = c(n_clusters = 2147483646))
  for (fun in names(args)) {
    for (arg in setdiff(names(args[[fun]]), c("labels", "x"))) {
      with_value <- function(v) {
        good <- args[[fun]]
        good[arg] <- list(v)
        as.call(c(as.name(fun), good))
      }
      for (v in bad_values) {
        if (arg == "max_size" && is.null(v[[1]])) next  # NULL: no upper bound
        rows[[length(rows) + 1]] <- list(with_value(v[[1]]),
                                         sprintf("'%s' must be a single whole number, not %s", arg, v[[2]]))
      }
      top <- if (arg %in% names(highest[[fun]])) highest[[fun]][[arg]] else 2147483647
      rows[[length(rows) + 1]] <- list(with_value(2147483648),
                                       sprintf("'%s' must be at most %.0f, not 2147483648", arg, top))
      rows[[length(rows) + 1]] <- list(with_value(-2147483649),
                                       sprintf("'%s' must be >= %d, not -2147483649", arg, lowest[[arg]]))
    }
    # method and rng take plain strings only.
    for (arg in intersect(c("method", "rng"), names(formals(fun)))) {
      choices <- if (arg == "rng") "\"R\", \"fast\" or \"rand\"" else "\"uniform\" or \"complete\""
      first <- eval(formals(fun)[[arg]])[1]
      for (v in list(list(factor(first), "an object of class \"factor\""),
                     list(matrix(first), sprintf("a 1 x 1 character matrix")))) {
        good <- args[[fun]]
        good[arg] <- list(v[[1]])
        rows[[length(rows) + 1]] <- list(as.call(c(as.name(fun), good)),
                                         sprintf("'%s' must be %s, not %s", arg, choices, v[[2]]))
      }
    }
  }
  rows <- c(rows, list(
    # max_size
    list(quote(random_partitions(10, 2, max_size = 6, method = "complete")),
         "'max_size' needs method = \"uniform\", not method = \"complete\""),
    list(quote(random_partitions(10, 2, min_size = 4, max_size = 3)), "'max_size' must be at least min_size = 4, not 3"),
    list(quote(random_partitions(10, 2, max_size = 0)), "'max_size' must be >= 1, not 0"),
    list(quote(random_partitions(10, 3, max_size = 3)), "'n_items' must be at most n_clusters * max_size = 9, not 10"),
    list(quote(random_partitions(10, 3, min_size = 4, max_size = 5)),
         "'n_items' must be at least n_clusters * max(min_size, 1) = 12 for method \"uniform\", not 10"),
    # sizes
    list(quote(random_partitions(sizes = c(2, NA))), "'sizes' must hold whole numbers >= 1, not NA at element 2"),
    list(quote(random_partitions(sizes = c(2, 3, 0))), "'sizes' must hold whole numbers >= 1, not 0 at element 3"),
    list(quote(random_partitions(sizes = c(2.5, 3))), "'sizes' must hold whole numbers >= 1, not 2.5 at element 1"),
    list(quote(random_partitions(sizes = c(2, Inf))), "'sizes' must hold whole numbers >= 1, not Inf at element 2"),
    list(quote(random_partitions(sizes = c(2, -1))), "'sizes' must hold whole numbers >= 1, not -1 at element 2"),
    list(quote(random_partitions(sizes = "3")), "'sizes' must be a numeric vector of cluster sizes, not \"3\""),
    list(quote(random_partitions(sizes = numeric(0))), "'sizes' must be a numeric vector of cluster sizes, not double(0)"),
    list(quote(random_partitions(sizes = list(2, 3))), "'sizes' must be a numeric vector of cluster sizes, not a list"),
    list(quote(random_partitions(sizes = factor(c(2, 3)))),
         "'sizes' must be a numeric vector of cluster sizes, not an object of class \"factor\""),
    list(quote(random_partitions(sizes = matrix(2, 2, 2))),
         "'sizes' must be a numeric vector of cluster sizes, not a 2 x 2 double matrix"),
    list(quote(random_partitions(sizes = na_ops)),
         "'sizes' must be a numeric vector of cluster sizes, not an object of class \"varnokel_na_ops\""),
    list(quote(random_partitions(sizes = c(2, 3), method = "complete")),
         "'sizes' needs method = \"uniform\", not method = \"complete\""),
    list(quote(random_partitions(sizes = c(2, 3), min_size = 2)),
         "'min_size' cannot be given with 'sizes', which fix every cluster's size"),
    list(quote(random_partitions(sizes = c(2, 3), max_size = 3)),
         "'max_size' cannot be given with 'sizes', which fix every cluster's size"),
    list(quote(random_partitions(6, sizes = c(2, 3))), "'n_items' must be sum(sizes) = 5, not 6"),
    list(quote(random_partitions(5, 3, sizes = c(2, 3))), "'n_clusters' must be length(sizes) = 2, not 3"),
    list(quote(random_partitions(5.5, sizes = c(2, 3))), "'n_items' must be a single whole number, not 5.5"),
    list(quote(random_partitions(sizes = c(2147483647, 1))), "'sizes' must sum to at most 2147483647, not 2147483648"),
    list(quote(random_partitions(sizes = c(65536, 65536), n_partitions = 16384)),
         "'n_items' * 'n_partitions' must be at most 2147483647, not 2147483648"),
    list(quote(random_partitions(n_clusters = 3)), "'n_items' is missing; it may be left out only when 'sizes' is given"),
    list(quote(random_partitions(10)), "'n_clusters' is missing; it may be left out only when 'sizes' is given"),
    # first_partition
    list(quote(random_partitions(10, 2, first_partition = 2)),
         "'first_partition' other than 1 needs rng = \"fast\", not rng = \"R\""),
    list(quote(random_partitions(10, 2, first_partition = 3, rng = "rand")),
         "'first_partition' other than 1 needs rng = \"fast\", not rng = \"rand\""),
    list(quote(random_partitions(10, 2, first_partition = 0, rng = "fast")), "'first_partition' must be >= 1, not 0"),
    list(quote(random_partitions(10, 2, first_partition = -1)), "'first_partition' must be >= 1, not -1"),
    list(quote(random_partitions(10, 2, first_partition = 1.5, rng = "fast")),
         "'first_partition' must be a single whole number, not 1.5"),
    list(quote(random_partitions(10, 2, first_partition = NA, rng = "fast")),
         "'first_partition' must be a single whole number, not NA"),
    list(quote(random_partitions(10, 2, first_partition = Inf, rng = "fast")),
         "'first_partition' must be a single whole number, not Inf"),
    list(quote(random_partitions(10, 2, first_partition = "2", rng = "fast")),
         "'first_partition' must be a single whole number, not \"2\""),
    list(quote(random_partitions(10, 2, first_partition = c(1, 2), rng = "fast")),
         "'first_partition' must be a single whole number, not c(1, 2)"),
    list(quote(random_partitions(10, 2, first_partition = factor(1), rng = "fast")),
         "'first_partition' must be a single whole number, not an object of class \"factor\""),
    list(quote(random_partitions(10, 2, 3, first_partition = 2^53 - 1, rng = "fast")),
         "'first_partition' must be at most 2^53 - n_partitions + 1 = 9007199254740990, not 9007199254740991"),
    list(quote(random_partitions(10, 2, 0, first_partition = 2^53 + 2, rng = "fast")),
         "'first_partition' must be at most 2^53 - n_partitions + 1 = 9007199254740992, not 9007199254740994"),
    # drop
    list(quote(random_partitions(10, 2, drop = NA)), "'drop' must be TRUE or FALSE, not NA"),
    list(quote(random_partitions(10, 2, drop = "no")), "'drop' must be TRUE or FALSE, not \"no\""),
    list(quote(random_partitions(10, 2, drop = c(TRUE, FALSE))), "'drop' must be TRUE or FALSE, not c(TRUE, FALSE)"),
    list(quote(random_partitions(10, 2, drop = 0)), "'drop' must be TRUE or FALSE, not 0"),
    # Labels of a class whose comparisons give NA.
    list(quote(repair_min_size(na_ops, 2, 1)),
         "'labels' must be a numeric vector, matrix or factor, not an object of class \"varnokel_na_ops\""),
    list(quote(cluster_sizes(na_ops, 2)),
         "'x' must be a numeric vector, matrix or factor, not an object of class \"varnokel_na_ops\"")
  ))
  odd <- c(NA, NaN, 2147483647, -2147483647, 0, 1, 1, 1, 1)
  odd_int <- suppressWarnings(as.integer(odd))
  outside <- "varnokel_warning_labels_outside"
  c(error_rows(rows, env), list(
    # Labels outside 1..n_clusters (0-based, or beyond n_clusters) are
    # repaired around, with the warning that cluster_sizes() gives.
    bad_case("0-based labels", function() repair_min_size(c(0, 0, 0, 1, 1, 1, 1), 2, 2),
             ok = repaired_ok(c(0L, 0L, 0L, 1L, 1L, 1L, 1L), 7, 2, 2), fun = "repair_min_size",
             warning = paste("3 labels of 'labels' lie outside 1..n_clusters = 2 and count for no cluster",
                             "(the first: 0 at element 1; labels count from 1)"), warning_class = outside),
    bad_case("a label beyond n_clusters, rand generator",
             function() repair_min_size(matrix(c(1L, 1L, 1L, 2L, 1L, 1L, 5L, 1L), 4), 2, 1, rng = "rand"),
             ok = repaired_ok(c(1L, 1L, 1L, 2L, 1L, 1L, 5L, 1L), 4, 2, 1), fun = "repair_min_size",
             warning = "1 label of 'labels' lies outside 1..n_clusters = 2 and counts for no cluster (the first: 5 at element 7)",
             warning_class = outside),
    bad_case("a factor's levels beyond n_clusters", function() repair_min_size(factor(c("a", "a", "b", "c")), 2, 1),
             ok = function(x) identical(as.character(x)[3:4], c("b", "c")), fun = "repair_min_size",
             warning = "(the first: \"c\" at element 4)", warning_class = outside),
    bad_case("one count outside", function() cluster_sizes(c(1, 7, 2), 2), ok = function(x) identical(x, c(1L, 1L)),
             fun = "cluster_sizes", warning = "1 label of 'x' lies outside 1..n_clusters = 2", warning_class = outside),
    bad_case("one empty level", function() repair_min_size(factor(c("a", "a", "a"), levels = c("a", "b")), min_size = 1),
             ok = function(x) identical(sort(as.integer(x)), c(1L, 1L, 2L)), fun = "repair_min_size",
             warning = "level of 'labels' with no items, filled to min_size = 1: \"b\"",
             warning_class = "varnokel_warning_empty_levels"),
    # A result that no machine can hold (2^51 counts, 8 PiB): the package's
    # error with its size, before any counting.
    bad_case("counts beyond memory", function() cluster_sizes(matrix(1L, 1, 2^20), 2^31 - 1),
             error = "the result would hold 2251799812636672 counts (8.0 PiB), more than R can allocate here",
             class = "varnokel_error_memory", fun = "cluster_sizes"),
    bad_case("labels beyond the memory R may use", beyond_vsize_limit(function(n) random_partitions(n, 2)),
             error = "labels (", class = "varnokel_error_memory", fun = "random_partitions"),
    bad_case("labels beyond the memory R may use, fast generator",
             beyond_vsize_limit(function(n) random_partitions(ceiling(n / 4), 2, 4, rng = "fast", threads = 2)),
             error = "more than R can allocate here", class = "varnokel_error_memory", fun = "random_partitions"),
    bad_case("14 clusters", function() random_partitions(40, 14, 3, 2),
             ok = function(x) partitions_ok(40, 14, 3, 2)(as.vector(x))),
    bad_case("14 clusters, rand generator", function() random_partitions(40, 14, 3, 2, rng = "rand"),
             ok = function(x) partitions_ok(40, 14, 3, 2)(as.vector(x))),
    bad_case("n = k - 1 with 30 clusters", function() suppressWarnings(random_partitions(29, 30, 2, method = "complete")),
             ok = function(x) partitions_ok(29, 30, 2)(as.vector(x))),
    bad_case("integer arguments", function() random_partitions(6L, 3L, 2L, 1L),
             ok = function(x) identical(dim(x), c(6L, 2L)) && partitions_ok(6, 3, 2, 1)(as.vector(x))),
    bad_case("zero partitions", function() random_partitions(4, 2, 0),
             ok = function(x) identical(dim(x), c(4L, 0L))),
    bad_case("labels NA, NaN, huge and 0 stay", function() repair_min_size(odd, 2, 2),
             ok = repaired_ok(odd_int, 9, 2, 2), fun = "repair_min_size", warning_class = outside,
             warning = "3 labels of 'labels' lie outside 1..n_clusters = 2 and count for no cluster (the first: 2147483647 at element 3)"),
    bad_case("labels NA, NaN, huge and 0 stay, rand generator", function() repair_min_size(odd, 2, 2, rng = "rand"),
             ok = repaired_ok(odd_int, 9, 2, 2), fun = "repair_min_size", warning_class = outside,
             warning = "3 labels of 'labels' lie outside 1..n_clusters = 2"),
    bad_case("labels of length 0 without min_size", function() repair_min_size(integer(0), 3, 0),
             ok = unchanged(integer(0))),
    bad_case("labels of length 1", function() repair_min_size(1L, 1, 1), ok = unchanged(1L)),
    bad_case("labels of length 2", function() repair_min_size(c(1, 1), 2, 1),
             ok = repaired_ok(c(1L, 1L), 2, 2, 1)),
    bad_case("labels of length 3, rand generator", function() repair_min_size(c(1, 1, 1), 3, 1, rng = "rand"),
             ok = function(x) identical(sort(x), 1:3)),
    bad_case("n_clusters 2^31 - 1 without min_size", function() repair_min_size(c(1, 5, 1), 2147483647, 0),
             ok = unchanged(c(1L, 5L, 1L))),
    bad_case("sizes of NA, NaN, huge and 0", function() suppressWarnings(cluster_sizes(odd, 2)),
             ok = function(x) identical(x, c(4L, 0L))),
    bad_case("sizes of no labels", function() cluster_sizes(integer(0), 3),
             ok = function(x) identical(x, integer(3))),
    bad_case("sizes of no partitions", function() cluster_sizes(matrix(1L, 4, 0), 3),
             ok = function(x) identical(x, matrix(0L, 3, 0))),
    bad_case("sizes of empty partitions", function() cluster_sizes(matrix(1L, 0, 3), 2),
             ok = function(x) identical(x, matrix(0L, 2, 3))),
    bad_case("sizes with 2^31 - 1 clusters asked of no partitions",
             function() cluster_sizes(matrix(1L, 2, 0), 2147483647),
             ok = function(x) identical(dim(x), c(2147483647L, 0L)))
  ))
}

# .Call("cluster_sizes_native", x, par): x must be an integer or double
# vector of n_items * n_partitions labels.
raw_cluster_sizes_cases <- function() {
  call <- function(x, par) .Call("cluster_sizes_native", x, par, PACKAGE = "varnokel")
  cases <- list(
    bad_case("double labels", function() call(c(1, 2, NaN, 2), c(4, 2, 1, 0)),
             ok = function(x) identical(x, c(1L, 2L))),
    bad_case("a double that is not a label", function() call(c(1, 2.5), c(2, 2, 1, 0)),
             error = "internal error: the native code refused input"),
    bad_case("NULL labels", function() call(NULL, c(0, 2, 1, 0)),
             error = "refused labels of type NULL"),
    bad_case("labels longer than the block", function() call(1:6, c(2, 2, 2, 0)),
             error = "refused 6 labels for n_items * n_partitions = 4"),
    bad_case("par of length 2", function() call(1:2, c(2, 2)),
             error = "'par' must be a double vector of at least 4 elements, not double of length 2"),
    bad_case("n_clusters 0", function() call(1:2, c(2, 0, 1, 0)), error = "n_clusters >= 1 does not hold"),
    bad_case("product beyond 32 bits", function() call(1:4, c(65536, 2, 65536, 0)),
             error = "n_items * n_partitions <= 2147483647 does not hold"),
    bad_case("min_size is ignored", function() call(c(1L, 3L, NA, 1L), c(2, 3, 2, NA)),
             ok = function(x) identical(x, matrix(c(1L, 0L, 1L, 1L, 0L, 0L), 3))),
    bad_case("labels at the integer limits count for no cluster, and are shown",
             function() call(c(.Machine$integer.max, -.Machine$integer.max, NA, 0L, 3L), c(5, 3, 1, 0)),
             ok = function(x) identical(x, structure(c(0L, 0L, 1L), varnokel_outside = c(3, 1))))
  )
  c(cases, par_special_cases(function(par) call(1:4, par), c(4, 2, 1, 0),
                             function(x) identical(x, structure(c(1L, 1L), varnokel_outside = c(2, 3)))))
}

# .Call("fast_partitions", par, method, threads, 1, NULL) and .Call("fast_repair",
# labels, par, threads): par and labels as for the other entries, and the
# method and thread count, which the C side checks again.
raw_fast_cases <- function() {
  gen <- function(par, method = 0L, threads = 1L) {
    .Call("fast_partitions", par, method, threads, 1, NULL, PACKAGE = "varnokel")
  }
  fix <- function(labels, par, threads = 1L) .Call("fast_repair", labels, par, threads, PACKAGE = "varnokel")
  range_msg <- function(name, lo, hi, shown) sprintf("'%s' must be a whole number from %d to %s, not %s", name, lo, hi, shown)
  single_msg <- function(name, shown) sprintf("'%s' must be a single whole number, not %s", name, shown)
  bad_threads <- list(
    list("NA", NA_integer_, range_msg("threads", 1, "2147483647", "NA")),
    list("NA_real_", NA_real_, range_msg("threads", 1, "2147483647", "NA")),
    list("NaN", NaN, range_msg("threads", 1, "2147483647", "NaN")),
    list("0", 0L, range_msg("threads", 1, "2147483647", "0")),
    list("-3", -3, range_msg("threads", 1, "2147483647", "-3")),
    list("2.5", 2.5, range_msg("threads", 1, "2147483647", "2.5")),
    list("1e10", 1e10, range_msg("threads", 1, "2147483647", "10000000000")),
    list("Inf", Inf, range_msg("threads", 1, "2147483647", "Inf")),
    list("\"2\"", "2", single_msg("threads", "character of length 1")),
    list("TRUE", TRUE, single_msg("threads", "logical of length 1")),
    list("NULL", NULL, single_msg("threads", "NULL of length 0")),
    list("c(1, 2)", c(1L, 2L), single_msg("threads", "integer of length 2"))
  )
  labels <- c(1L, 1L, 1L, 2L)
  cases <- list()
  for (b in bad_threads) {
    cases[[length(cases) + 1]] <- local({
      v <- b[[2]]
      bad_case(paste("fast_partitions threads", b[[1]]), function() gen(c(6, 3, 2, 1), 0L, v), error = b[[3]])
    })
    cases[[length(cases) + 1]] <- local({
      v <- b[[2]]
      bad_case(paste("fast_repair threads", b[[1]]), function() fix(labels, c(4, 2, 1, 1), v), error = b[[3]])
    })
  }
  c(cases, list(
    bad_case("method 2", function() gen(c(6, 3, 2, 1), 2L), error = range_msg("method", 0, "1", "2")),
    bad_case("method NA", function() gen(c(6, 3, 2, 1), NA_integer_), error = range_msg("method", 0, "1", "NA")),
    bad_case("method \"complete\"", function() gen(c(6, 3, 2, 1), "complete"),
             error = single_msg("method", "character of length 1")),
    bad_case("threads as a double", function() gen(c(6, 3, 2, 1), 0L, 2), ok = partitions_ok(6, 3, 2, 1)),
    bad_case("more threads than partitions", function() gen(c(40, 14, 3, 2), 0L, 1000L),
             ok = partitions_ok(40, 14, 3, 2)),
    bad_case("largest thread count", function() gen(c(6, 3, 2, 1), 0L, .Machine$integer.max),
             ok = partitions_ok(6, 3, 2, 1)),
    bad_case("zero partitions, two threads", function() gen(c(10, 3, 0, 2), 0L, 2L),
             ok = function(x) identical(x, integer(0))),
    bad_case("repair with more threads than partitions", function() fix(rep(1L, 30), c(30, 14, 1, 2), 64L),
             ok = repaired_ok(rep(1L, 30), 30, 14, 2))
  ), raw_generate_cases(function(par) gen(par, 0L, 2L)),
  raw_uniform_cases(function(par) gen(par, 1L, 2L)),
  raw_r_repair_cases(function(labels, par) fix(labels, par, 2L)))
}

# groups, labels, fold_indices() and as_rset(): every refusal, and inputs at
# the edges that give a correct result.
group_fold_cases <- function() {
  env <- new.env(parent = globalenv())
  env$g <- rep(c("a", "b", "c", "d"), c(2, 1, 3, 2))
  env$fold <- rep(1:2, 4)
  env$folds <- cbind(rep(1:2, 4), rep(c(1, 2, 2, 1), 2))
  rows <- list(
    list(quote(random_partitions(n_clusters = 2, groups = list(1, 2))),
         "'groups' must be a vector or factor with one value per item, not a list"),
    list(quote(random_partitions(n_clusters = 2, groups = matrix(1:4, 2))),
         "'groups' must be a vector or factor with one value per item, not a 2 x 2 integer matrix"),
    list(quote(random_partitions(n_clusters = 2, groups = character(0))),
         "'groups' must be a vector or factor with one value per item, not character(0)"),
    list(quote(random_partitions(n_clusters = 2, groups = as.Date("2024-01-01") + 0:3)),
         "'groups' must be a vector or factor with one value per item, not an object of class \"Date\""),
    list(quote(random_partitions(n_clusters = 2, groups = c("a", NA, "b"))),
         "'groups' must not hold NA, as element 2 does"),
    list(quote(random_partitions(7, 2, groups = g)), "'groups' must hold one value per item, length n_items = 7, not 8"),
    list(quote(random_partitions(7.5, 2, groups = g)), "'n_items' must be a single whole number, not 7.5"),
    list(quote(random_partitions(groups = g)), "'n_clusters' is missing; it may be left out only when 'sizes' is given"),
    list(quote(random_partitions(n_clusters = 0, groups = g)), "'n_clusters' must be >= 1, not 0"),
    list(quote(random_partitions(n_clusters = 5, groups = g)),
         "'groups' holds 4 groups, fewer than the 5 that n_clusters * max(min_size, 1) need"),
    list(quote(random_partitions(n_clusters = 2, groups = g, min_size = 3)),
         "'groups' holds 4 groups, fewer than the 6 that n_clusters * max(min_size, 1) need"),
    list(quote(random_partitions(n_clusters = 2, groups = rep(1, 3))),
         "'groups' holds 1 group, fewer than the 2 that n_clusters * max(min_size, 1) need"),
    list(quote(random_partitions(n_clusters = 3, groups = g, method = "complete", min_size = 2)),
         "'groups' holds 4 groups, fewer than the 6 that the method needs"),
    list(quote(random_partitions(n_clusters = 3, groups = g, max_size = 1)),
         "'groups' holds 4 groups, more than n_clusters * max_size = 3"),
    list(quote(random_partitions(n_clusters = 2, groups = g, max_size = 0)), "'max_size' must be >= 1, not 0"),
    list(quote(random_partitions(sizes = c(2, 3), groups = g)), "'sizes' must sum to the number of groups, 4, not 5"),
    list(quote(random_partitions(sizes = c(2, 0), groups = g)), "'sizes' must hold whole numbers >= 1, not 0 at element 2"),
    list(quote(random_partitions(n_clusters = 2, groups = g, n_partitions = 3e8)),
         "'n_items' * 'n_partitions' must be at most 2147483647, not 2400000000"),
    list(quote(random_partitions(n_clusters = 2, groups = g, strata = rep(c("x", "y"), 4))),
         "every group must lie within one stratum, but group \"a\" has items in strata \"x\" and \"y\""),
    list(quote(random_partitions(n_clusters = 2, groups = g, strata = rep(1:2, each = 4), balanced = TRUE)),
         "every group must lie within one stratum, but group \"c\" has items in strata \"1\" and \"2\""),
    list(quote(random_partitions(n_clusters = 2, groups = g, strata = 1:7)), "'strata' must have length n_items = 8, not 7"),
    list(quote(random_partitions(6, 2, labels = c("a", "b", "c"))), "'labels' must hold n_clusters = 2 names, not 3"),
    list(quote(random_partitions(6, 2, labels = 1:2)), "'labels' must be a character vector of cluster names, not 1:2"),
    list(quote(random_partitions(6, 2, labels = factor(c("a", "b")))),
         "'labels' must be a character vector of cluster names, not an object of class \"factor\""),
    list(quote(random_partitions(6, 2, labels = c("a", NA))), "'labels' must not hold NA, as element 2 does"),
    list(quote(random_partitions(6, 2, labels = c("a", "a"))), "'labels' must be distinct, but \"a\" occurs twice"),
    list(quote(random_partitions(sizes = c(a = 2, b = 2), labels = "x")), "'labels' must hold n_clusters = 2 names, not 1"),
    list(quote(fold_indices(c("1", "2"))),
         "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not c(\"1\", \"2\")"),
    list(quote(fold_indices(list(1, 2))),
         "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not a list"),
    list(quote(fold_indices(integer(0))),
         "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not integer(0)"),
    list(quote(fold_indices(array(1, c(2, 2, 2)))),
         "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not a 2 x 2 x 2 double array"),
    list(quote(fold_indices(matrix(1L, 4, 0))),
         "'x' must be a partition (a vector or factor of labels) or a matrix of partitions, not a 4 x 0 integer matrix"),
    list(quote(fold_indices(c(1, NA, 2))), "'x' must not hold NA, as element 2 does"),
    list(quote(fold_indices(c(1, 2, 0))), "'x' must hold labels 1, 2, ..., not 0 at element 3"),
    list(quote(fold_indices(c(1, 2, 1.5))), "'x' must hold labels 1, 2, ..., not 1.5 at element 3"),
    list(quote(fold_indices(c(1, 3, 1))), "'x' leaves fold 2 empty; every fold must hold a row"),
    list(quote(fold_indices(cbind(1:2, c(1, 1)))), "'x' leaves fold 2 empty in column 2; every fold must hold a row"),
    list(quote(fold_indices(factor(c("a", "a", "c"), levels = c("a", "b", "c")))),
         "'x' leaves fold 2 (level \"b\") empty; every fold must hold a row (droplevels() drops unused levels)"),
    list(quote(fold_indices(structure(matrix(1:2, 2), labels = "a"))), "'x' holds label 2, beyond its 1 label"),
    list(quote(fold_indices(c(1, 1, 1))), "'x' must have at least 2 folds, not 1"),
    list(quote(fold_indices(fold, "train")), "'which' must be \"assessment\" or \"analysis\", not \"train\""),
    list(quote(as_rset(fold, as.list(mtcars))), "'data' must be a data frame, not a list"),
    list(quote(as_rset(fold, mtcars)), "'data' must have one row per item, 8, not 32"),
    list(quote(as_rset(c(1, 1), mtcars[1:2, ])), "'x' must have at least 2 folds, not 1")
  )
  c(error_rows(rows, env), list(
    bad_case("one group per item", function() random_partitions(n_clusters = 3, groups = 1:5, n_partitions = 2),
             ok = function(x) partitions_ok(5, 3, 2)(as.vector(x))),
    bad_case("a logical vector as groups", function() random_partitions(n_clusters = 2, groups = c(TRUE, FALSE, TRUE)),
             ok = function(x) x[1] == x[3] && x[1] != x[2]),
    bad_case("groups, no partitions", function() random_partitions(n_clusters = 2, groups = env$g, n_partitions = 0),
             ok = function(x) identical(dim(x), c(8L, 0L))),
    bad_case("as many groups as clusters", function() random_partitions(n_clusters = 4, groups = env$g),
             ok = function(x) identical(x[c(1, 3, 4, 7)][match(env$g, unique(env$g))], x) && setequal(x, 1:4)),
    bad_case("labels of no partitions", function() random_partitions(4, 2, 0, labels = c("a", "b")),
             ok = function(x) identical(dim(x), c(4L, 0L)) && identical(attr(x, "labels"), c("a", "b"))),
    bad_case("empty strings as labels", function() random_partitions(4, 2, labels = c("", " ")),
             ok = function(x) identical(levels(x), c("", " "))),
    bad_case("folds of two rows", function() fold_indices(c(2, 1), "analysis"),
             ok = function(x) identical(x, list(Fold1 = 1L, Fold2 = 2L)))
  ))
}

# .Call("expand_groups_native", group_labels, group_of, n_partitions) as only
# a raw call can get it wrong.
raw_group_cases <- function() {
  call <- function(labels, of, parts) .Call("expand_groups_native", labels, of, parts, PACKAGE = "varnokel")
  index <- function(groups) .Call("group_index_native", groups, PACKAGE = "varnokel")
  refused <- "internal error: the group expansion refused its arguments: "
  list(
    bad_case("double labels", function() call(c(1, 2), 1:2, 1), error = paste0(refused, "'group_labels' and 'group_of'")),
    bad_case("NULL group_of", function() call(1:2, NULL, 1), error = paste0(refused, "'group_labels' and 'group_of'")),
    bad_case("n_partitions NA", function() call(1:2, 1:2, NA_real_), error = paste0(refused, "'n_partitions' must be")),
    bad_case("n_partitions integer", function() call(1:2, 1:2, 1L), error = paste0(refused, "'n_partitions' must be one")),
    bad_case("n_partitions -1", function() call(1:2, 1:2, -1), error = paste0(refused, "'n_partitions' must be a whole")),
    bad_case("n_partitions 0.5", function() call(1:2, 1:2, 0.5), error = paste0(refused, "'n_partitions' must be a whole")),
    bad_case("labels not a multiple", function() call(1:3, 1:2, 2), error = paste0(refused, "length(group_labels) must be")),
    bad_case("labels with no partitions", function() call(1:3, 1:2, 0), error = paste0(refused, "length(group_labels) must be")),
    bad_case("group 0", function() call(1:2, c(1L, 0L), 1), error = paste0(refused, "every element of 'group_of'")),
    bad_case("group NA", function() call(1:2, c(1L, NA), 1), error = paste0(refused, "every element of 'group_of'")),
    bad_case("group beyond", function() call(1:2, c(3L, 1L), 1), error = paste0(refused, "every element of 'group_of'")),
    bad_case("too many labels", function() call(1:2, rep(1L, 2^16), 2^15 + 1),
             error = paste0(refused, "length(group_labels) must be")),
    bad_case("no items", function() call(1:4, integer(0), 2), ok = function(x) identical(x, integer(0))),
    bad_case("no partitions", function() call(integer(0), 1:3, 0), ok = function(x) identical(x, integer(0))),
    bad_case("two partitions", function() call(c(1L, 2L, 2L, 1L), c(2L, 2L, 1L), 2),
             ok = function(x) identical(x, c(2L, 2L, 1L, 1L, 1L, 2L))),
    bad_case("index of characters", function() index("a"), error = paste0(refused, "'groups' must be a non-empty")),
    bad_case("index of nothing", function() index(integer(0)), error = paste0(refused, "'groups' must be a non-empty")),
    bad_case("index of NA", function() index(c(1L, NA)), ok = is.null),
    bad_case("index of NaN", function() index(c(1, NaN)), ok = is.null),
    bad_case("index of a wide range", function() index(c(1, 1e9)), ok = is.null),
    bad_case("index of -2^31 + 1", function() index(c(-2147483647, 5, 5)),
             ok = function(x) is.null(x)),
    bad_case("index of doubles", function() index(c(4, -1, 4)), ok = function(x) identical(x, list(c(2L, 1L, 2L), 2L)))
  )
}
