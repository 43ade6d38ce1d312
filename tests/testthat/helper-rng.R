# Saves R's generator (kinds and state) and puts it back when the calling
# test ends, so that tests that set kinds or seeds leave nothing behind.
local_rng_restore <- function(env = parent.frame()) {
  kind <- RNGkind()
  had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  seed <- if (had_seed) get(".Random.seed", envir = globalenv())
  restore <- function() {
    suppressWarnings(RNGkind(kind[1], kind[2], kind[3]))
    if (had_seed) assign(".Random.seed", seed, envir = globalenv())
    else if (exists(".Random.seed", envir = globalenv(), inherits = FALSE))
      rm(".Random.seed", envir = globalenv())
  }
  do.call(on.exit, list(as.call(list(restore)), add = TRUE), envir = env)
}

rng_state <- function() get0(".Random.seed", envir = globalenv(), inherits = FALSE)

# What random_partitions(n, 2, r) must return under the current generator
# state, drawn here with sample.int (which also draws with R_unif_index):
# n - 1 uniform labels, then label 2 if it is still missing, label 1 if 1 is
# missing, else one more uniform label.
expected_two_clusters <- function(n, r) {
  vapply(seq_len(r), function(p) {
    prefix <- sample.int(2L, n - 1L, replace = TRUE)
    missing <- setdiff(1:2, prefix)
    last <- if (length(missing)) missing[1L] else sample.int(2L, 1L, replace = TRUE)
    c(prefix, last)
  }, integer(n))
}
