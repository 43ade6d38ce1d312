# The main job: random partitions, every labelling that meets the size
# constraints equally likely (method "uniform", the default). Then exact
# sizes, balanced folds, and labels of one's own repaired up to a minimum.
library(varnokel)
set.seed(1)

cat("Five random partitions of 12 items into 4 clusters of at least 2",
    "(one column per partition):\n")
x <- random_partitions(n_items = 12, n_clusters = 4, n_partitions = 5, min_size = 2)
print(x)
cat("\nTheir cluster sizes (rows: clusters 1..4):\n")
print(cluster_sizes(x, 4))

cat("\nOne partition is a vector: 10 subjects into arms of exactly 4, 3 and 3:\n")
print(random_partitions(sizes = c(4, 3, 3)))

cat("\nBalanced folds: 23 items in 5 folds of 4 or 5 (min_size = 23 %/% 5,",
    "max_size = ceiling(23 / 5)):\n")
folds <- random_partitions(23, 5, min_size = 23 %/% 5, max_size = ceiling(23 / 5))
print(table(folds))

groups <- factor(c("a", "a", "a", "a", "a", "a", "b", "c", NA), levels = c("a", "b", "c"))
cat("\nA factor with small groups b and c, and its repair to groups of at least 2:\n")
print(cluster_sizes(groups))
print(cluster_sizes(repair_min_size(groups, min_size = 2)))
