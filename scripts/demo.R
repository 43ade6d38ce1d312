# Draws a few partitions and shows their cluster sizes.
library(varnokel)
set.seed(1)
x <- random_partitions(n_items = 12, n_clusters = 4, n_partitions = 5, min_size = 2)
cat("Five random partitions of 12 items into 4 clusters, each of size >= 2",
    "(one column per partition):\n")
print(x)
cat("\nCluster sizes (rows: clusters 1..4):\n")
print(apply(x, 2, tabulate, nbins = 4))
