#!/usr/bin/env bash
# Installs what the build and the tests need and a fresh machine may lack:
# cmake, g++ and GoogleTest (plus $VARNOKEL_APT_EXTRA) from Debian, and the R
# packages testthat plus those named as arguments (e.g. bench roxygen2).
# Run as root on Debian with Debian's R, missing R packages come from Debian
# as r-cran-* binaries where Debian has them (into /usr/lib/R/site-library);
# the rest come from the repository R is configured with,
# getOption("repos"), into the first library R can write to.
set -euo pipefail

as_root=false
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then as_root=true; fi
apt_updated=false
apt_install() {
    echo "installing from Debian: $*"
    if ! $apt_updated; then apt-get update -qq; apt_updated=true; fi
    local log
    log=$(mktemp)
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >"$log" 2>&1 ||
        { cat "$log"; rm -f "$log"; exit 1; }
    rm -f "$log"
}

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
    if $as_root; then
        apt_install "${need_apt[@]}"
    else
        echo "missing: ${need_apt[*]}; install them (e.g. sudo apt-get install ${need_apt[*]}) and retry" >&2
        exit 1
    fi
fi

# The R packages that R cannot load yet.
missing_r() {
    Rscript -e 'pkgs <- c("testthat", commandArgs(TRUE))
      cat(pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)])' "$@"
}
read -r -a need_r <<<"$(missing_r "$@")"
[ ${#need_r[@]} -eq 0 ] && exit 0

# Debian's r-cran-* packages fit only Debian's own R (r-base-core in
# /usr/lib/R); for any other R they would pull in a second R.
debian_r=false
if $as_root && dpkg -s r-base-core >/dev/null 2>&1 &&
   [ "$(Rscript -e 'cat(normalizePath(R.home()))')" = /usr/lib/R ]; then
    debian_r=true
fi
if $debian_r; then
    if ! $apt_updated; then apt-get update -qq; apt_updated=true; fi
    debs=()
    for pkg in "${need_r[@]}"; do
        deb="r-cran-${pkg,,}"
        if apt-cache policy "$deb" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; then debs+=("$deb"); fi
    done
    [ ${#debs[@]} -gt 0 ] && apt_install "${debs[@]}"
    read -r -a need_r <<<"$(missing_r "$@")"
    [ ${#need_r[@]} -eq 0 ] && exit 0
fi

Rscript -e '
missing <- commandArgs(TRUE)
repos <- getOption("repos")
repos <- repos[!is.na(repos) & nzchar(repos) & repos != "@CRAN@"]
if (!length(repos))
  stop("no package repository is set, so ", paste(missing, collapse = " "),
       " cannot be installed: set one with options(repos = ...) in ~/.Rprofile or R'"'"'s Rprofile.site",
       call. = FALSE)
lib <- .libPaths()[1]
if (file.access(lib, 2) != 0)
  stop("cannot write to ", lib, " to install: ", paste(missing, collapse = " "), call. = FALSE)
message("installing into ", lib, " from ", paste(repos, collapse = " "), ": ", paste(missing, collapse = " "))
install.packages(missing, lib = lib, repos = repos, Ncpus = 2, quiet = TRUE)
still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
if (length(still)) stop("could not install: ", paste(still, collapse = " "), call. = FALSE)' "${need_r[@]}"
