# Classed conditions whose call is the call of the exported function the user
# called, so that a message says which function of the package refused, even
# in a pipeline or a wrapper of the user's.

exported_functions <- c("random_partitions", "repair_min_size", "cluster_sizes")

# The call of the innermost exported function on the stack, as the user wrote
# it; NULL when none is there (an internal helper called directly). Looked up
# only when a condition is raised, so a call that succeeds never pays for it.
user_call <- function() {
  ns <- asNamespace("varnokel")
  funs <- mget(exported_functions, envir = ns, inherits = FALSE)
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.function(i)
    for (g in funs) if (identical(f, g)) return(sys.call(i))
  }
  NULL
}

# message filled in with ... as by sprintf(); taken as it is without ..., so
# that a "%" in a shown value needs no escaping.
format_message <- function(message, ...) if (...length()) sprintf(message, ...) else message

new_condition <- function(message, class, ...) {
  structure(class = c(class, "condition"), list(message = message, call = user_call(), ...))
}

# Stops with an argument error: class varnokel_error_argument, the message
# (a sprintf() format filled with ...) and `argument`, the name of the
# argument at fault.
arg_error <- function(argument, message, ...) {
  stop(new_condition(format_message(message, ...),
                     c("varnokel_error_argument", "varnokel_error", "error"), argument = argument))
}

# Stops with an internal error (class varnokel_error_internal): something
# that only a bug of the package can cause, such as native code refusing
# arguments that the R checks accepted. The native code raises its refusals
# through this function.
internal_error <- function(message, ...) {
  stop(new_condition(format_message(message, ...),
                     c("varnokel_error_internal", "varnokel_error", "error")))
}

# Warns with class varnokel_warning_<subclass> (and varnokel_warning).
warn_classed <- function(subclass, message, ...) {
  warning(new_condition(format_message(message, ...),
                        c(paste0("varnokel_warning_", subclass), "varnokel_warning", "warning")))
}

# Calling handlers around a native call, in the form
#   withCallingHandlers(.Call(...), error = native_error, interrupt = native_interrupt)
# written in the exported function itself or through with_native_handlers()
# below; a call too small to reach a poll goes without them (they, or a
# tryCatch(), would cost as much as its whole draw). An error that is not the
# package's own (a time limit, memory) and an interrupt are raised again with
# the user's call, so no handler of the user's sees the call of an internal
# helper. Both run while the native call is still on the stack; raising again
# from there unwinds it, as the original condition would have.
native_error <- function(cnd) {
  if (inherits(cnd, "varnokel_error")) return()
  cnd$call <- user_call()
  stop(cnd)
}

# An interrupt is raised again with the user's call; if no handler takes it,
# R goes back to the top level, as it does after an interrupt.
native_interrupt <- function(cnd) {
  cnd$call <- user_call()
  signalCondition(cnd)
  invokeRestart("abort")
}

# What evaluates a native call written once: where quiet, the builtin `(`,
# which evaluates its argument in the caller's frame (so R's own errors
# raised inside, such as a broken generator state, name the user's call);
# else the calling handlers above, in a function, whose cost a call that
# can reach a poll amortises.
native_runner <- function(quiet) if (quiet) `(` else with_native_handlers

with_native_handlers <- function(expr) {
  withCallingHandlers(expr, error = native_error, interrupt = native_interrupt)
}
