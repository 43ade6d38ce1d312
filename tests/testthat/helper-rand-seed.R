# rng = "rand" calls follow one another within a second all over the suite,
# where equal draws do not matter; the warning that a call reuses the
# previous call's clock second is tested on its own (test-rand-seed.R), with
# this option back on.
options(varnokel.warn_clock_second = FALSE)
