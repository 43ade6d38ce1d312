# The most labels a native call on one thread can hold and never reach a
# poll (kQuietLabels in src/core/base/draw_source.h), read from the shared
# library when the namespace loads: such calls run without calling handlers.
quiet_labels <- NULL

.onLoad <- function(libname, pkgname) {
  quiet_labels <<- .Call("quiet_labels", PACKAGE = "varnokel")
}

# Unloading the namespace (detach(unload = TRUE), unloadNamespace()) unloads
# the shared library too, whose unload hook first joins the fast
# generator's parked worker threads.
.onUnload <- function(libpath) {
  library.dynam.unload("varnokel", libpath)
}
