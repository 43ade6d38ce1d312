# Draws a few partitions with the C library generator and shows their sizes.
library(varnokel)
par <- c(n_items = 12, n_clusters = 4, n_partitions = 5, min_size = 2)
x <- matrix(.Call("random_cluster_C", par, PACKAGE = "varnokel"), nrow = par[["n_items"]])
cat("Five random partitions of 12 items into 4 clusters, each of size >= 2",
    "(one column per partition):\n")
print(x)
cat("\nCluster sizes (rows: clusters 1..4):\n")
print(apply(x, 2, tabulate, nbins = 4))
