# Runs the testthat suite against the package installed in the private
# library, and fails the make target on any failure. Off a terminal (logs,
# CI) the reporter prints one line per file, without spinner frames.
library(testthat)
library(varnokel)
LineProgressReporter <- R6::R6Class("LineProgressReporter", inherit = ProgressReporter,
  public = list(
    show_status = function(complete = FALSE, ...) {
      if (complete) super$show_status(complete = TRUE, ...)
    },
    cr = function() ""
  ))
reporter <- if (isatty(stdout())) ProgressReporter$new(show_praise = FALSE) else
  LineProgressReporter$new(show_praise = FALSE)
res <- test_dir("tests/testthat", package = "varnokel", load_package = "installed",
                reporter = reporter, stop_on_failure = FALSE)
df <- as.data.frame(res)
failed <- sum(df$failed) + sum(df$error)
cat(sprintf("%d passed, %d failed, %d skipped\n", sum(df$nb) - sum(df$failed) - sum(df$skipped),
            failed, sum(df$skipped)))
if (failed > 0) quit(status = 1)
