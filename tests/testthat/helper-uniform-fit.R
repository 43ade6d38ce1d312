# Goodness of fit of method uniform against its law, by exact enumeration
# of the valid labellings (test-uniform.R, test-fast.R).

# Every labelling of n items with labels 1..k and all clusters of t to m
# items (of exactly sizes[j] items in cluster j when sizes is given), as the
# keys that labelling_keys() gives.
valid_keys <- function(n, k, t, m = n, sizes = NULL) {
  all <- as.matrix(expand.grid(rep(list(seq_len(k)), n)))
  ok <- apply(all, 1, function(x) {
    counts <- tabulate(x, k)
    if (is.null(sizes)) all(counts >= t & counts <= m) else all(counts == sizes)
  })
  labelling_keys(t(all[ok, , drop = FALSE]), k)
}
labelling_keys <- function(x, k) colSums((x - 1) * k^(seq_len(nrow(x)) - 1))

# p-value of the counts of the drawn labellings against the uniform law on
# keys; NA when a labelling outside keys was drawn.
uniform_fit <- function(x, keys, k) {
  drawn <- labelling_keys(x, k)
  if (!all(drawn %in% keys)) return(NA)
  counts <- tabulate(match(drawn, keys), length(keys))
  suppressWarnings(chisq.test(counts)$p.value)
}
