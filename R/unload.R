# Unloading the namespace (detach(unload = TRUE), unloadNamespace()) unloads
# the shared library too, whose unload hook first joins the fast
# generator's parked worker threads.
.onUnload <- function(libpath) {
  library.dynam.unload("varnokel", libpath)
}
