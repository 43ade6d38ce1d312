# The per-call scratch of src/scratch.*: a 1 KiB stack buffer for small
# calls, R_alloc beyond. Calls whose scratch lies between 1 and 2 KiB are
# where a wrong threshold would hand out the stack buffer for more than it
# holds; under make sanitize (AddressSanitizer) such a call is a fault, and
# here its result must stay sound. The shapes: the repair's counts of 3000
# items in 40 to 60 clusters (1056 to 1456 bytes), the uniform method's
# plan of (50, 5) in 2..12, of (37, 15) with min_size 2 and of (16, 9) in
# 1..3 (1528, 1984 and 1776 bytes).
test_that("calls whose scratch lies between 1 and 2 KiB give sound partitions", {
  local_rng_restore()
  set.seed(9)
  for (rng in c("R", "rand")) {
    for (k in c(40, 50, 60)) {
      x <- random_partitions(3000, k, 2, min_size = 2, method = "complete", rng = rng)
      expect_true(all(cluster_sizes(x, k) >= 2), label = paste(rng, k))
      y <- repair_min_size(rep(1:2, 1500), k, min_size = 2, rng = rng)
      expect_true(all(cluster_sizes(y, k) >= 2), label = paste(rng, k, "repair"))
    }
    shapes <- list(c(50, 5, 2, 12), c(37, 15, 2, NA), c(16, 9, 1, 3))
    for (s in shapes) {
      max_size <- if (is.na(s[4])) NULL else s[4]
      x <- random_partitions(s[1], s[2], 20, min_size = s[3], max_size = max_size, method = "uniform", rng = rng)
      sizes <- cluster_sizes(x, s[2])
      expect_true(all(sizes >= s[3] & sizes <= if (is.null(max_size)) s[1] else max_size),
                  label = paste(rng, paste(s, collapse = " ")))
    }
  }
})
