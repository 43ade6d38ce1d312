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
