# Classed conditions whose call is the call of the exported function the user
# called, so that a message says which function of the package refused, even
# in a pipeline or a wrapper of the user's.

exported_functions <- c("random_partitions", "repair_min_size", "cluster_sizes", "fold_indices", "as_rset")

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

# A count and its noun, singular for one: "1 label", "3 labels".
count_text <- function(n, noun, plural = paste0(noun, "s")) {
  sprintf("%s %s", show_number(n), if (n == 1) noun else plural)
}

# A number in a message: as R prints it with 15 digits below 10^15,
# whatever options(scipen) says (3e+09, 1.5); beyond, a whole number of 16
# digits with all of them, so that neighbours such as 2^53 - 1 and 2^53 - 2
# read apart, and anything larger in short form (1e+300, not its 301
# digits). Beyond 10^15 C's
# printf writes the digits: R's own formatting of such numbers varies
# between platforms in the last digit (and under valgrind).
show_number <- function(x) {
  if (!is.finite(x) || abs(x) < 1e15) return(format(x, digits = 15L, scientific = 0L))
  sprintf(if (x == trunc(x) && abs(x) < 1e16) "%.0f" else "%.15g", x)
}

# A size in bytes in binary units, as R's own memory messages give it.
show_bytes <- function(bytes) {
  units <- c("bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB")
  i <- max(1L, min(length(units), floor(log(max(bytes, 1), 1024)) + 1L))
  if (i == 1L) sprintf("%.0f bytes", bytes) else sprintf("%.1f %s", bytes / 1024^(i - 1L), units[i])
}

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

# Stops, when the package pkg is not installed, with an error of class
# varnokel_error_package whose field `package` names it; what needs it is
# the function of this package that does.
need_package <- function(pkg, what) {
  if (requireNamespace(pkg, quietly = TRUE)) return(invisible())
  stop(new_condition(sprintf("%s() needs the package %s: install.packages(\"%s\")", what, pkg, pkg),
                     c("varnokel_error_package", "varnokel_error", "error"), package = pkg))
}

# Stops with an internal error (class varnokel_error_internal): something
# that only a bug of the package can cause, such as native code refusing
# arguments that the R checks accepted. The native code raises its refusals
# through this function.
internal_error <- function(message, ...) {
  stop(new_condition(format_message(message, ...),
                     c("varnokel_error_internal", "varnokel_error", "error")))
}

# Stops with class varnokel_error_memory: a result of `cells` elements
# (`bytes` bytes, each a `what`) that R could not allocate. The native code raises it
# (src/result_alloc.cpp), before any work on the result.
stop_too_large <- function(cells, bytes, what) {
  stop(new_condition(sprintf("the result would hold %s (%s), more than R can allocate here",
                             count_text(cells, what), show_bytes(bytes)),
                     c("varnokel_error_memory", "varnokel_error", "error"), bytes = bytes))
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
# can reach a poll amortises. native_runners[[1L + quiet]] is the same
# choice without a function call, for the small calls' path.
native_runner <- function(quiet) native_runners[[1L + quiet]]

with_native_handlers <- function(expr) {
  withCallingHandlers(expr, error = native_error, interrupt = native_interrupt)
}

native_runners <- list(with_native_handlers, `(`)
