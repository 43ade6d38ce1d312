# The bad-input tables (helper-bad-input.R): each case is a clear error or a
# correct result, and R keeps working afterwards.
expect_cases <- function(cases, before_each = function() NULL, after_error = function(case) NULL) {
  for (case in cases) {
    before_each()
    got <- run_case(case)
    expect(is.null(mismatch <- case_mismatch(case, got)), paste0(case$label, ": ", mismatch))
    if (inherits(got, "error")) after_error(case)
  }
  expect_true(partitions_ok(12, 4, 5, 2)(native_generate(c(12, 4, 5, 2))))
}

test_that("the functions refuse bad arguments and leave R's generator alone", {
  local_rng_restore()
  set.seed(99)
  before <- rng_state()
  expect_cases(c(r_function_cases(), group_fold_cases()), before_each = function() assign(".Random.seed", before, globalenv()),
               after_error = function(case) expect_identical(rng_state(), before, label = case$label))
  # Nor does a refused call create a generator state where there was none.
  rm(".Random.seed", envir = globalenv())
  expect_error(random_partitions(3, 5))
  expect_error(repair_min_size(1.5, 2, 1))
  expect_null(rng_state())
})

test_that("raw .Call generators: bad parameter vectors", {
  expect_cases(raw_generate_cases("random_cluster_C"))
  expect_cases(raw_generate_cases("random_partitions_R"))
})

test_that("raw .Call uniform method: bad parameter vectors", {
  expect_cases(raw_uniform_cases("uniform_partitions_R"))
  expect_cases(raw_uniform_cases("uniform_partitions_rand"))
})

test_that("raw .Call repair: bad labels and blocks", {
  expect_cases(raw_r_repair_cases())
  expect_cases(raw_r_repair_cases(function(labels, par) {
    .Call("repair_min_size_rand", labels, par, PACKAGE = "varnokel")
  }))
})

test_that("raw .Call fast generator and repair: bad methods, thread counts and blocks", {
  expect_cases(raw_fast_cases())
})

test_that("raw .Call cluster sizes: bad labels and blocks", {
  expect_cases(raw_cluster_sizes_cases())
})

test_that("raw .C repair: bad blocks and odd labels", {
  expect_cases(raw_repair_cases())
})

test_that("the table checks can fail", {
  expect_false(is.null(case_mismatch(bad_case("x", function() 1L, error = "boom"), 1L)))
  plain <- simpleError("boom", call = quote(f(1)))
  expect_false(is.null(case_mismatch(bad_case("x", NULL, error = "boom", class = "varnokel_error"), plain)))
  expect_false(is.null(case_mismatch(bad_case("x", NULL, error = "boom", fun = "g"), plain)))
  expect_null(case_mismatch(bad_case("x", NULL, error = "boom", fun = "f"), plain))
  warns <- bad_case("x", NULL, ok = isTRUE, fun = "f", warning = "careful", warning_class = "varnokel_warning")
  heard <- simpleWarning("careful", call = quote(f(1)))
  expect_false(is.null(case_mismatch(warns, list(got = TRUE, warnings = list()))))
  expect_false(is.null(case_mismatch(warns, list(got = TRUE, warnings = list(heard)))))
  class(heard) <- c("varnokel_warning", class(heard))
  expect_null(case_mismatch(warns, list(got = TRUE, warnings = list(heard))))
  expect_false(is.null(case_mismatch(warns, list(got = FALSE, warnings = list(heard)))))
  expect_false(partitions_ok(4, 2, 1)(c(1L, 1L, 1L, 1L)))
  expect_false(repaired_ok(c(0L, 1L, 1L), 3, 2, 1)(c(2L, 1L, 2L)))
})

test_that("raw .Call group expansion: bad arguments", {
  expect_cases(raw_group_cases())
})
