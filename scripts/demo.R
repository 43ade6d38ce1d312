# Draws a few partitions, shows their cluster sizes, and repairs labels of
# one's own (a factor) up to a minimum size.
library(varnokel)
set.seed(1)
x <- random_partitions(n_items = 12, n_clusters = 4, n_partitions = 5, min_size = 2)
cat("Five random partitions of 12 items into 4 clusters, each of size >= 2",
    "(one column per partition):\n")
print(x)
cat("\nCluster sizes (rows: clusters 1..4):\n")
print(cluster_sizes(x, 4))

groups <- factor(c("a", "a", "a", "a", "a", "a", "b", "c", NA), levels = c("a", "b", "c"))
cat("\nA factor with small groups b and c, and its repair to groups of at least 2:\n")
print(cluster_sizes(groups))
print(cluster_sizes(repair_min_size(groups, min_size = 2)))
