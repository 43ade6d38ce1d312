#!/usr/bin/env bash
# Installs what the build and the tests need and a fresh machine may lack:
# cmake and GoogleTest from Debian, testthat from CRAN. Extra R packages can
# be named as arguments (e.g. bench roxygen2).
set -euo pipefail

need_apt=()
command -v cmake >/dev/null 2>&1 || need_apt+=(cmake)
command -v g++ >/dev/null 2>&1 || need_apt+=(g++)
if [ ! -e /usr/lib/x86_64-linux-gnu/libgtest.a ] && [ ! -e /usr/lib/libgtest.a ] &&
   ! ls /usr/lib/*/libgtest.a >/dev/null 2>&1; then
    need_apt+=(libgtest-dev googletest)
fi
for pkg in ${VARNOKEL_APT_EXTRA:-}; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need_apt+=("$pkg")
done

if [ ${#need_apt[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing from Debian: ${need_apt[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_apt[@]}" >/dev/null
    else
        echo "missing: ${need_apt[*]}; install them (e.g. sudo apt-get install ${need_apt[*]}) and retry" >&2
        exit 1
    fi
fi

# R packages come from the repository R is configured with (getOption("repos"),
# set in Rprofile.site or ~/.Rprofile), into the first writable library.
Rscript -e '
pkgs <- c("testthat", commandArgs(TRUE))
missing <- pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  repos <- repos[!is.na(repos) & nzchar(repos) & repos != "@CRAN@"]
  if (!length(repos))
    stop("no package repository is set, so ", paste(missing, collapse = " "),
         " cannot be installed: set one with options(repos = ...) in ~/.Rprofile or R'"'"'s Rprofile.site",
         call. = FALSE)
  lib <- .libPaths()[1]
  if (file.access(lib, 2) != 0) stop("cannot write to ", lib, " to install: ", paste(missing, collapse = " "), call. = FALSE)
  message("installing into ", lib, " from ", paste(repos, collapse = " "), ": ", paste(missing, collapse = " "))
  install.packages(missing, lib = lib, repos = repos, Ncpus = 2, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = " "), call. = FALSE)
}' "$@"
