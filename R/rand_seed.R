# The clock second of rand()'s seed: every rng = "rand" generation seeds it
# from the clock's whole seconds, so two such calls in one second draw alike.

# The second that the last clock-seeded call of this process seeded rand()
# from (NA before the first).
last_rand_seed <- function() .Call("last_rand_seed_second", PACKAGE = "varnokel")

# Warns (class varnokel_warning_clock_second) when the call just made seeded
# rand() from the same second as the call before it, whose second `before`
# is (last_rand_seed() read before the call), unless the option
# varnokel.warn_clock_second is FALSE.
warn_if_second_reused <- function(before) {
  if (is.na(before) || last_rand_seed() != before) return(invisible())
  if (isFALSE(getOption("varnokel.warn_clock_second"))) return(invisible())
  warn_classed("clock_second", paste(
    "rng = \"rand\" seeded from the same clock second (%s UTC) as the previous rng = \"rand\" call,",
    "so equal calls return equal partitions; use rng = \"R\" or \"fast\" with set.seed() for new draws in a loop"),
    format(.POSIXct(before, tz = "UTC"), "%Y-%m-%d %H:%M:%S"))
}
