# The conditions of the R layer, one table for every exported function: the
# classes of each condition and the call it names, which is the call of the
# exported function as the user wrote it, however deep the code that raised
# it and whether it came from the R checks or from inside the native call.

# A condition's classes, and its call deparsed, or "<none>".
condition_shape <- function(cnd) {
  list(class = class(cnd), call = if (is.null(conditionCall(cnd))) "<none>" else deparse(conditionCall(cnd)))
}

# What evaluating call in env signals first: an error or a warning.
first_condition <- function(call, env) {
  tryCatch(eval(call, env), error = identity, warning = identity)
}

argument_error <- c("varnokel_error_argument", "varnokel_error", "error", "condition")
foreign_error <- c("simpleError", "error", "condition")
empty_cluster <- c("varnokel_warning_empty_cluster", "varnokel_warning", "warning", "condition")

test_that("every condition has its classes and names the user's call", {
  env <- new.env(parent = globalenv())
  # The user's own wrapper: the call named is the one inside it.
  env$draw <- function(k) random_partitions(10, k)
  env$counts <- function(x) varnokel::cluster_sizes(x)
  # A generator state of the wrong length: R's own error, raised inside the
  # native call when it reads the state.
  env$broken <- function() assign(".Random.seed", c(10403L, 1L), globalenv())
  rows <- list(
    list(quote(random_partitions(10, 0)), argument_error, "random_partitions(10, 0)"),
    list(quote(draw(0)), argument_error, "random_partitions(10, k)"),
    list(quote(varnokel::random_partitions(10, 2, rng = "C")), argument_error,
         "varnokel::random_partitions(10, 2, rng = \"C\")"),
    list(quote(random_partitions(sizes = c(1, 0))), argument_error, "random_partitions(sizes = c(1, 0))"),
    list(quote(random_partitions(4, 5, method = "complete")), empty_cluster,
         "random_partitions(4, 5, method = \"complete\")"),
    list(quote(repair_min_size(c(1, 2), 2, -1)), argument_error, "repair_min_size(c(1, 2), 2, -1)"),
    list(quote(repair_min_size(c(1, 1.5), 2, 1)), argument_error, "repair_min_size(c(1, 1.5), 2, 1)"),
    list(quote(repair_min_size(c(1, 1, 1), 2, 2)), argument_error, "repair_min_size(c(1, 1, 1), 2, 2)"),
    list(quote(repair_min_size(factor(c("a", "a", "a"), c("a", "b")), min_size = 1)),
         c("varnokel_warning_empty_levels", "varnokel_warning", "warning", "condition"),
         "repair_min_size(factor(c(\"a\", \"a\", \"a\"), c(\"a\", \"b\")), min_size = 1)"),
    list(quote(cluster_sizes(c(1, 2), 0)), argument_error, "cluster_sizes(c(1, 2), 0)"),
    list(quote(cluster_sizes(c(0, 1, 2), 2)),
         c("varnokel_warning_labels_outside", "varnokel_warning", "warning", "condition"),
         "cluster_sizes(c(0, 1, 2), 2)"),
    list(quote(counts(1:3)), argument_error, "varnokel::cluster_sizes(x)"),
    list(quote({ broken(); random_partitions(10, 3) }), foreign_error, "random_partitions(10, 3)"),
    list(quote({ broken(); random_partitions(10, 3, method = "complete") }), foreign_error,
         "random_partitions(10, 3, method = \"complete\")"),
    # More than 256 labels: the native call runs under calling handlers.
    list(quote({ broken(); random_partitions(300, 3, method = "complete") }), foreign_error,
         "random_partitions(300, 3, method = \"complete\")"),
    list(quote({ broken(); random_partitions(300, 3, rng = "rand") }), "<no error>", "<no error>"),
    list(quote({ broken(); random_partitions(10, 3, 4, rng = "fast", threads = 2) }), foreign_error,
         "random_partitions(10, 3, 4, rng = \"fast\", threads = 2)"),
    list(quote({ broken(); repair_min_size(c(1, 1, 1, 2), 2, 2) }), foreign_error,
         "repair_min_size(c(1, 1, 1, 2), 2, 2)"),
    list(quote({ broken(); repair_min_size(c(1, 1, 1, 2), 2, 2, rng = "fast") }), foreign_error,
         "repair_min_size(c(1, 1, 1, 2), 2, 2, rng = \"fast\")")
  )
  local_rng_restore()
  for (row in rows) {
    set.seed(1)
    got <- first_condition(row[[1]], env)
    got <- if (inherits(got, "condition")) condition_shape(got) else list(class = "<no error>", call = "<no error>")
    label <- deparse(row[[1]])[1]
    expect_identical(got$class, row[[2]], label = label)
    expect_identical(got$call, row[[3]], label = label)
  }
  set.seed(1)  # a sound state again, for local_rng_restore()
  e <- tryCatch(random_partitions(10, 2, max_size = 3), error = identity)
  expect_identical(e$argument, "n_items")
  expect_identical(tryCatch(cluster_sizes(1, 0), error = identity)$argument, "n_clusters")
})

test_that("the condition helpers: internal errors, and the package's own errors pass the native handlers", {
  ns <- asNamespace("varnokel")
  # user_call() finds the exported function on the stack; none gives NULL.
  e <- tryCatch(ns$internal_error("a %s bug", "native"), error = identity)
  expect_identical(class(e), c("varnokel_error_internal", "varnokel_error", "error", "condition"))
  expect_identical(conditionMessage(e), "a native bug")
  expect_null(conditionCall(e))
  # A value with "%" is taken as it is when nothing is to be filled in.
  expect_identical(conditionMessage(tryCatch(ns$internal_error("100%"), error = identity)), "100%")
  # A foreign error is raised again with the user's call (none here).
  foreign <- tryCatch(ns$native_error(simpleError("x", call = quote(helper()))), error = identity)
  expect_identical(conditionMessage(foreign), "x")
  expect_null(conditionCall(foreign))
  kept <- structure(class = c("varnokel_error_argument", "varnokel_error", "error", "condition"),
                    list(message = "m", call = quote(f())))
  expect_null(ns$native_error(kept))
})

test_that("rules the native code also checks are refused in R first", {
  outer <- function(expr) random_partitions(2147483647, 2147483647)
  e <- tryCatch(outer(), error = identity)
  expect_s3_class(e, "varnokel_error_argument")
  expect_identical(conditionMessage(e), "'n_clusters' must be at most 2147483646, not 2147483647")
  expect_identical(conditionCall(e), quote(random_partitions(2147483647, 2147483647)))
})

test_that("every exported function called with nothing gives the package's argument error with its call", {
  # A new export with a required argument is covered here as it comes.
  for (name in getNamespaceExports("varnokel")) {
    f <- getExportedValue("varnokel", name)
    if (!is.function(f)) next
    call <- as.call(list(as.name(name)))
    e <- tryCatch(eval(call, list2env(setNames(list(f), name))), error = identity)
    expect_s3_class(e, "varnokel_error_argument")
    expect_identical(conditionCall(e), call, label = name)
    expect_match(conditionMessage(e), "is missing", label = name)
  }
})

test_that("numbers and counts in messages: short forms, exact neighbours, singulars", {
  ns <- asNamespace("varnokel")
  # The user's taste for fixed notation does not bring 301 digits back.
  old <- options(scipen = 999)
  on.exit(options(old), add = TRUE)
  shown <- vapply(c(1e300, 2^53 - 1, 2^53 - 2, 2^53 + 2, 2^62, 3e9, 2147483647, 1.5, -Inf, NaN), ns$show_number, "")
  expect_identical(shown, c("1e+300", "9007199254740991", "9007199254740990", "9007199254740994",
                            "4.61168601842739e+18", "3e+09", "2147483647", "1.5", "-Inf", "NaN"))
  expect_identical(c(ns$count_text(1, "label"), ns$count_text(0, "label"), ns$count_text(2, "label")),
                   c("1 label", "0 labels", "2 labels"))
  expect_identical(vapply(c(0, 1023, 1024, 4e10, 2^53), ns$show_bytes, ""),
                   c("0 bytes", "1023 bytes", "1.0 KiB", "37.3 GiB", "8.0 PiB"))
})
