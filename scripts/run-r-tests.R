# Runs the testthat suite against the package installed in the private
# library, and fails the make target on any failure.
library(testthat)
library(varnokel)
res <- test_dir("tests/testthat", package = "varnokel", load_package = "installed",
                reporter = ProgressReporter$new(show_praise = FALSE), stop_on_failure = FALSE)
df <- as.data.frame(res)
failed <- sum(df$failed) + sum(df$error)
cat(sprintf("%d passed, %d failed, %d skipped\n", sum(df$nb) - sum(df$failed) - sum(df$skipped),
            failed, sum(df$skipped)))
if (failed > 0) quit(status = 1)
