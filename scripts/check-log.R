# Reads an R CMD check log and fails unless it shows no ERROR, no WARNING
# and no NOTE other than the compiled-code one that the five fixed C entry
# points imply: calls of rand/srand, and no routine registration.
log_file <- commandArgs(TRUE)[1]
if (is.na(log_file) || !file.exists(log_file)) stop("no check log: ", log_file)
log <- readLines(log_file, warn = FALSE)

status <- grep("^Status:", log, value = TRUE)
if (!length(status)) stop("the check did not finish; see ", log_file)
problems <- character()
if (grepl("ERROR|WARNING", status)) problems <- status

heads <- grep("^\\* ", log)
for (h in grep("\\.\\.\\. NOTE", log)) {
  next_head <- heads[heads > h][1]
  block <- log[h:(if (is.na(next_head)) length(log) else next_head - 1L)]
  if (!grepl("checking compiled code", log[h])) {
    problems <- c(problems, block)
    next
  }
  # "Found 'rand', possibly from ...", with ASCII or typographic quotes.
  pattern <- "^.*Found [^A-Za-z0-9_]+([A-Za-z0-9_]+)[^A-Za-z0-9_]+, possibly from.*$"
  found <- sub(pattern, "\\1", grep(pattern, block, value = TRUE, useBytes = TRUE), useBytes = TRUE)
  unexpected <- setdiff(found, c("rand", "srand"))
  if (length(unexpected)) problems <- c(problems, block)
}

if (length(problems)) {
  cat("R CMD check found problems beyond the expected NOTE:\n", paste(problems, collapse = "\n"), "\n")
  quit(status = 1)
}
cat("R CMD check:", status, "(only the expected compiled-code NOTE)\n")
