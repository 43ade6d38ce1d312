# The same job written in plain R, as an R user would: uniform labels with
# sample.int(), then fix-ups. Every missing label takes a random item of a
# cluster that can spare one; then every cluster below min_size, cluster 1
# first, takes random items of the largest cluster until it is big enough.
# Returns an n_items x n_partitions integer matrix.
plain_r_partitions <- function(n_items, n_clusters, n_partitions, min_size) {
  x <- matrix(sample.int(n_clusters, n_items * n_partitions, replace = TRUE),
              n_items, n_partitions)
  for (p in seq_len(n_partitions)) {
    lab <- x[, p]
    sizes <- tabulate(lab, n_clusters)
    for (j in which(sizes == 0)) {
      spare <- which(sizes[lab] > 1)
      i <- spare[sample.int(length(spare), 1)]
      sizes[lab[i]] <- sizes[lab[i]] - 1
      lab[i] <- j
      sizes[j] <- 1
    }
    for (j in seq_len(n_clusters)) {
      while (sizes[j] < min_size) {
        donor <- which.max(sizes)
        members <- which(lab == donor)
        i <- members[sample.int(length(members), 1)]
        lab[i] <- j
        sizes[donor] <- sizes[donor] - 1
        sizes[j] <- sizes[j] + 1
      }
    }
    x[, p] <- lab
  }
  x
}
