# Writes the seed corpora under fuzz/corpus/<target>/ from the edge-case
# tables. Run from the repository root: Rscript fuzz/write-seeds.R
# The layouts are those that the targets read (see the top of each target).

i32 <- function(...) {
  v <- c(...)
  v <- ifelse(is.na(v), -2147483648, v)  # NA_integer_ has the bits of INT32_MIN
  u <- ifelse(v < 0, v + 2^32, v)
  bytes <- lapply(u, function(x) as.raw(floor(x / 256^(0:3)) %% 256))
  do.call(c, c(list(raw(0)), bytes))
}
u8 <- function(...) as.raw(c(...))
u16 <- function(x) as.raw(c(x %% 256, x %/% 256))
f64 <- function(...) writeBin(as.double(c(...)), raw(), size = 8, endian = "little")
MAX <- 2147483647
MIN <- -2147483648

write_seeds <- function(target, seeds) {
  dir <- file.path("fuzz", "corpus", target)
  unlink(dir, recursive = TRUE)
  dir.create(dir, recursive = TRUE)
  for (name in names(seeds)) writeBin(seeds[[name]], file.path(dir, name))
}

# flags (1: doubles, 2: small block, 4: stop), block, [stop byte], draws.
write_seeds("generate", list(
  "k2-fallback"          = c(u8(0), i32(5, 2, 1, 0), i32(0, 1, 2, 3, 4)),
  "k1-three-partitions"  = c(u8(0), i32(3, 1, 3, 0), i32(5:13)),
  "all-present-early"    = c(u8(0), i32(6, 3, 1, 0), i32(0, 1, 2, 0, 7, 3)),
  "stage2-passes"        = c(u8(0), i32(4, 3, 1, 0), i32(0, 0, 5)),
  "n-equals-k"           = c(u8(0), i32(5, 5, 1, 0), i32(2, 0, 1, 2)),
  "n-is-k-minus-1"       = c(u8(0), i32(4, 5, 1, 0), i32(0, 1, 2)),
  "two-partitions"       = c(u8(0), i32(3, 3, 2, 0), i32(1, 0, 2, 0)),
  "repeated-tuple"       = c(u8(0), i32(6, 5, 1, 0), i32(2, 2, 0, 0, 0)),
  "k13-doubled-evens"    = c(u8(0), i32(19, 13, 1, 0), i32(0, 2, 4, 6, 8, 10, 12, 3)),
  "k13-first-range-full" = c(u8(0), i32(14, 13, 1, 0), i32(0, 1, 25)),
  "k13-n13"              = c(u8(0), i32(13, 13, 1, 0), i32(0, 1)),
  "zero-partitions"      = c(u8(0), i32(4, 3, 0, 0)),
  "zero-items"           = c(u8(0), i32(0, 1, 1, 0)),
  "repair-after"         = c(u8(0), i32(12, 4, 5, 2)),
  "k20-repair"           = c(u8(0), i32(40, 20, 15, 2)),
  "exactly-balanced"     = c(u8(0), i32(30, 6, 10, 5)),
  "k100"                 = c(u8(0), i32(2000, 100, 3, 15)),
  "too-few-items"        = c(u8(0), i32(3, 5, 1, 0)),
  "too-few-for-min-size" = c(u8(0), i32(9, 5, 1, 2)),
  "product-overflows"    = c(u8(0), i32(65536, 2, 65536, 0)),
  "both-negative"        = c(u8(0), i32(-3, 2, -5, 0)),
  "k0"                   = c(u8(0), i32(5, 0, 1, 0)),
  "int-min-fields"       = c(u8(0), i32(MIN, MIN, MIN, MIN)),
  "largest-k"            = c(u8(0), i32(MAX - 1, MAX, 1, 0)),
  "truncation"           = c(u8(1), f64(5.9, 2.7, 1.5, 0.9), i32(0, 1, 2, 3, 4)),
  "negative-half"        = c(u8(1), f64(-0.5, 1, 1, 0)),
  "nan-n"                = c(u8(1), f64(NaN, 2, 1, 0)),
  "inf-r"                = c(u8(1), f64(5, 2, Inf, 0)),
  "min-size-nan"         = c(u8(1), f64(6, 3, 4, NaN)),
  "min-size-neg-inf"     = c(u8(1), f64(6, 3, 4, -Inf)),
  "just-above-int32"     = c(u8(1), f64(2147483648, 2, 1, 0)),
  "just-below-int32"     = c(u8(1), f64(5, -2147483649, 1, 0)),
  "stop-early"           = c(u8(4), i32(2000, 13, 500, 20), u8(0)),
  "small-block"          = c(u8(2), i32(77, 9, 3, 4), i32(1, 2, 3)),
  "k64000"               = c(u8(0), i32(65000, 64000, 1, 1)),
  "long-partitions"      = c(u8(0), i32(20000, 13, 3, 1500))
))

# flags (1: small block, 2: small labels, 4: stop), block, [stop byte],
# label count (u16), labels, draws.
labels <- function(...) { v <- c(...); c(u16(length(v)), i32(v)) }
write_seeds("repair", list(
  "big-enough"          = c(u8(0), i32(4, 2, 1, 2), labels(1, 2, 1, 2)),
  "min-size-0"          = c(u8(0), i32(3, 2, 1, 0), labels(1, 1, 1)),
  "min-size-negative"   = c(u8(0), i32(3, 2, 1, -5), labels(1, 1, 1)),
  "no-partitions"       = c(u8(0), i32(3, 2, 0, 2), labels(1, 1, 1)),
  "no-clusters"         = c(u8(0), i32(3, 0, 1, 2), labels(1, 1, 1)),
  "one-move"            = c(u8(0), i32(6, 2, 1, 2), labels(1, 1, 1, 1, 1, 2), i32(3)),
  "tie-lower-donor"     = c(u8(0), i32(6, 3, 1, 1), labels(2, 1, 2, 1, 2, 1), i32(0)),
  "draw-2"              = c(u8(0), i32(7, 3, 1, 1), labels(1, 2, 1, 1, 2, 1, 2), i32(2)),
  "draw-4-wraps"        = c(u8(0), i32(7, 3, 1, 1), labels(1, 2, 1, 1, 2, 1, 2), i32(4)),
  "outside-values"      = c(u8(0), i32(6, 2, 1, 2), labels(0, 1, 1, 1, 1, 9), i32(0, 0)),
  "draw-order"          = c(u8(0), i32(4, 3, 2, 1), labels(1, 1, 1, 2, 3, 3, 3, 3), i32(0, 1, 2)),
  "too-few-gives-back"  = c(u8(0), i32(5, 2, 1, 3), labels(1, 1, 2, 2, 2), i32(0, 0)),
  "donor-is-self"       = c(u8(0), i32(3, 2, 1, 3), labels(1, 1, 0), i32(0, 0)),
  "nothing-labelled"    = c(u8(0), i32(3, 2, 1, 1), labels(0, 5, -1)),
  "na-and-huge"         = c(u8(0), i32(6, 2, 2, 2),
                            labels(0, 1, 1, 1, 1, 9, NA, -3, 1, 1, 1, MAX)),
  "product-overflows"   = c(u8(0), i32(65536, 2, 65536, 1), labels(1, 1, 1, 1)),
  "negative-n"          = c(u8(0), i32(-4, 2, 1, 1), labels(1, 1, 1, 1)),
  "zero-n"              = c(u8(0), i32(0, 2, 3, 1)),
  "k14"                 = c(u8(0), i32(30, 14, 2, 2), labels(rep(1:3, 20))),
  "many-clusters"       = c(u8(0), i32(3, 60000, 1, 1), labels(1, 1, 1)),
  "largest-k"           = c(u8(0), i32(3, MAX, 1, 1), labels(1, 1, 1)),
  "huge-min-size"       = c(u8(0), i32(8, 2, 1, MAX), labels(1, 1, 1, 1, 2, 2, 2, 2)),
  "stop-early"          = c(u8(4), i32(2000, 3, 200, 600), u8(0), labels(1)),
  "small"               = c(u8(3), i32(50, 7, 3, 3), labels(1:40), i32(9, 8, 7)),
  "long-partitions"     = c(u8(0), i32(6000, 7, 3, 800), labels(rep(c(1, 1, 1, 2, 0, 3), 30))),
  "long-many-clusters"  = c(u8(0), i32(4000, 300, 2, 10), labels(1:7))
))

# flags (1: small block, 2: small labels), block, m, p, labels.
write_seeds("scan", list(
  "m2"             = c(u8(0), i32(6, 4, 1, 0), i32(2, 0), i32(1, 2, 2, 5, 3, 1)),
  "m0"             = c(u8(0), i32(6, 4, 1, 0), i32(0, 0), i32(1, 2, 2, 5, 3, 1)),
  "m6"             = c(u8(0), i32(6, 4, 1, 0), i32(6, 0), i32(1, 2, 2, 5, 3, 1)),
  "m9"             = c(u8(0), i32(6, 4, 1, 0), i32(9, 0), i32(1, 2, 2, 5, 3, 1)),
  "k0"             = c(u8(0), i32(6, 0, 1, 0), i32(2, 0), i32(1, 2, 2, 5, 3, 1)),
  "second-part"    = c(u8(0), i32(4, 4, 2, 0), i32(1, 1), i32(1, 1, 1, 2, 3, 4, 4, 4)),
  "outside-values" = c(u8(0), i32(5, 3, 1, 0), i32(0, 0), i32(0, -1, 4, NA, MAX)),
  "negative-n"     = c(u8(0), i32(-5, 3, 1, 0), i32(-10, 0), i32(1, 2)),
  "negative-m"     = c(u8(0), i32(3, 2, 1, 0), i32(-2, 0), i32(1, 1, 1, 1, 2)),
  "small"          = c(u8(3), i32(40, 12, 1, 0), i32(5, 2), i32(1:12))
))

# r, low, high, count, seed, values.
write_seeds("draws", list(
  "single-value"   = i32(987, 5, 5, 1, 1, 42),
  "die-6"          = i32(5, 1, 6, 5, 2, 10:14),
  "die-1"          = i32(6, 1, 6, 5, 3, 10:14),
  "negative-width" = i32(7, 5, 2, -3, 4, 7, 8, 9),
  "width-minus-1"  = i32(12345, 5, 3, 0, 5),
  "width-wraps"    = i32(123456, 0, MAX, 1, 6, 3),
  "width-0"        = i32(10, 5, 4, 0, 7),
  "full-range"     = i32(7, MIN, MAX, MIN, 8),
  "sum-wraps"      = i32(2, MAX, MAX - 1, MAX, 9),
  "largest-draw"   = i32(MAX, -10, MAX - 20, 2, 10, 1, 2)
))

# flags (1: small block, 2: name the sampler), block, [sampler byte:
# 0 fixed, 1 table, 2 PDC], draws.
write_seeds("uniform", list(
  "n4-k2"              = c(u8(0), i32(4, 2, 1, 0), i32(1073741824, 0, 0, 0)),
  "table-n8-k4-t2"     = c(u8(2), i32(8, 4, 3, 2), u8(1), i32(5, 99, 123456789)),
  "pdc"                = c(u8(2), i32(30, 10, 2, 1), u8(2), i32(2e9, 1, 17)),
  "pdc-rejects-always" = c(u8(2), i32(300, 100, 1, 2), u8(2), i32(MAX)),
  "fixed-sizes"        = c(u8(0), i32(12, 4, 2, 3)),
  "one-cluster"        = c(u8(0), i32(9, 1, 3, 0)),
  "n-equals-k"         = c(u8(0), i32(6, 6, 2, 0)),
  "too-few"            = c(u8(0), i32(5, 3, 1, 2)),
  "too-few-min-0"      = c(u8(0), i32(2, 3, 1, 0)),
  "deep-tail-table"    = c(u8(2), i32(3000, 2, 1, 1), u8(1)),
  "hardest-shape"      = c(u8(0), i32(30000, 10000, 1, 1)),
  "long-shuffle"       = c(u8(0), i32(500000, 3, 2, 1)),
  "negative-min-size"  = c(u8(1), i32(50, 7, 2, -5)),
  "int-min-fields"     = c(u8(0), i32(MIN, MIN, MIN, MIN)),
  "small-block"        = c(u8(1), i32(77, 9, 3, 4), i32(1, 2, 3)),
  "transport-chosen"   = c(u8(0), i32(20000, 10, 2, 1900)),
  "transport-draws"    = c(u8(16), i32(8, 3, 2, 1), u8(255), i32(5, 1e9, 7)),
  "transport-scan"     = c(u8(24), i32(9, 3, 2, 0), u8(1, 1, 1), u8(255), i32(2e9, 3, 1)),
  "transport-fallback" = c(u8(16), i32(40, 4, 3, 2), u8(0))
))

# flags (1: small block, 2: small labels, 4: repair), block, key (two
# uint32), threads byte, [label count (uint16), labels].
write_seeds("fast", list(
  "complete-repairs"   = c(u8(0), i32(20, 5, 300, 2), i32(7, 0), u8(1)),
  "n-equals-k-s"       = c(u8(0), i32(100, 10, 40, 10), i32(9, 1), u8(2)),
  "many-clusters"      = c(u8(0), i32(300, 70, 5, 3), i32(1, 2), u8(3)),
  "one-cluster"        = c(u8(0), i32(9, 1, 3, 4), i32(3, 3), u8(0)),
  "no-repair"          = c(u8(0), i32(50, 7, 30, 0), i32(4, 4), u8(1)),
  "repair-one-donor"   = c(u8(4), i32(7, 3, 4, 2), i32(5, 6), u8(1), u16(7), i32(1, 1, 1, 1, 1, 2, 3)),
  "repair-outsiders"   = c(u8(4), i32(8, 3, 3, 2), i32(5, 6), u8(2), u16(8), i32(1, 1, 0, 1, 1, 9, 2, NA)),
  "repair-too-few"     = c(u8(4), i32(5, 2, 2, 3), i32(1, 1), u8(1), u16(5), i32(1, 1, 2, 2, 2)),
  "repair-no-progress" = c(u8(4), i32(4, 2, 2, 3), i32(1, 1), u8(3), u16(4), i32(1, 1, 0, 0)),
  "repair-mostly-na"   = c(u8(4), i32(10, 3, 2, 1), i32(2, 2), u8(1), u16(10), i32(NA, 0, 0, 0, 0, 0, 1, 1, 1, 2)),
  "repair-many-k"      = c(u8(4), i32(40, 100, 2, 1), i32(2, 2), u8(1), u16(3), i32(5, 50, 99)),
  "small-block"        = c(u8(3), i32(77, 9, 3, 4), i32(1, 2), u8(1), u16(3), i32(1, 2, 3))
))

# flags (1: indices reduced to -1..n_groups + 1, 4: 16 times the items),
# n_items (u16), n_groups, n_partitions, group indices.
write_seeds("groups", list(
  "three-groups"    = c(u8(0), u16(7), u8(3, 2), i32(2, 2, 1, 3, 1, 2, 3)),
  "index-zero"      = c(u8(0), u16(3), u8(2, 1), i32(1, 0, 2)),
  "index-beyond"    = c(u8(0), u16(3), u8(2, 1), i32(1, 3, 2)),
  "reduced"         = c(u8(1), u16(40), u8(5, 3), i32(0:12)),
  "no-groups"       = c(u8(0), u16(2), u8(0, 1)),
  "no-items"        = c(u8(0), u16(0), u8(4, 2)),
  "long-polled"     = c(u8(5), u16(20000), u8(9, 8), i32(1:9))
))

# k, strata, their sizes, flags (1: counts, 2: bounds, 4: table limits),
# partitions, the flags' bytes, draws.
write_seeds("strata", list(
  "balanced-10"      = c(u8(10, 5, 23, 7, 19, 30, 2, 2, 2), u8(40, 45), i32(1:40)),
  "table-partly"     = c(u8(3, 7, 2, 2, 1, 1, 1, 1, 4, 6, 2), u8(4, 4), u8(32, 0), i32(7:30)),
  "counts"           = c(u8(3, 2, 4, 5, 1, 2), u8(1, 2, 3, 0, 4), i32(1:12)),
  "no-remainders"    = c(u8(4, 3, 8, 12, 4, 0, 1)),
  "empty-strata"     = c(u8(2, 3, 0, 0, 6, 0, 3)),
  "many-clusters"    = c(u8(19, 4, 38, 39, 20, 21, 2, 2), u8(4, 0), i32(3:20)),
  "infeasible-bound" = c(u8(3, 2, 1, 1, 2, 1), u8(3, 1))
))
