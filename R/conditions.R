# Classed conditions whose call is the exported function's own call, so that
# a message says which function of the package refused, even in a pipeline.

exported_functions <- c("random_partitions", "repair_min_size", "cluster_sizes")

# The call of the innermost exported function on the stack, as the user wrote
# it; NULL when none is there (an internal helper called directly).
exported_call <- function() {
  ns <- asNamespace("varnokel")
  funs <- mget(exported_functions, envir = ns, inherits = FALSE)
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.function(i)
    for (g in funs) if (identical(f, g)) return(sys.call(i))
  }
  NULL
}

argument_condition <- function(message) {
  structure(class = c("varnokel_error_argument", "varnokel_error", "error", "condition"),
            list(message = message, call = exported_call()))
}

# Stops with the argument error arg_messages[[key]] filled in with ....
arg_error <- function(key, ...) stop(argument_condition(sprintf(arg_messages[[key]], ...)))

warn_condition <- function(key, class, ...) {
  warning(structure(class = c(class, "varnokel_warning", "warning", "condition"),
                    list(message = sprintf(warn_messages[[key]], ...), call = exported_call())))
}

# Evaluates a native call. Its argument checks name the argument in quotes
# first ("'par' must be ..."); such an error is raised again as an argument
# error of the exported function. Other errors (a time limit, memory) pass
# through unchanged, and interrupts are not errors at all.
native <- function(expr) {
  tryCatch(expr, error = function(e) {
    if (startsWith(conditionMessage(e), "'")) stop(argument_condition(conditionMessage(e)))
    stop(e)
  })
}
