#!/usr/bin/env bash
# Checks what a make target needs beyond R and, when something is missing,
# installs it or stops with one message that names all of it.
#
# Usage: ensure-deps.sh [--compiler] [--cpp-tests] [--deb PKG]... [R_PKG]...
#   --compiler   the C++ compiler R builds packages with
#   --cpp-tests  cmake, g++ and GoogleTest, for the C++ tests
#   --deb PKG    a Debian package (e.g. pandoc, valgrind)
#   R_PKG        an R package, with the packages it needs and the Debian
#                libraries those need to build from source (fs: libuv1-dev)
#
# Run as root on Debian, missing Debian packages come from apt-get. With
# Debian's own R, missing R packages come as r-cran-* binaries where Debian
# has them (into /usr/lib/R/site-library); the rest are built from the
# repository R is configured with, getOption("repos"), into the first
# writable library (the user's R_LIBS_USER, made if need be). Not run as
# root, a missing Debian package stops the set-up before anything is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."

want_compiler=false
want_cpp_tests=false
want_deb=()
want_r=()
while [ $# -gt 0 ]; do
    case $1 in
        --compiler) want_compiler=true ;;
        --cpp-tests) want_cpp_tests=true ;;
        --deb) shift; want_deb+=("$1") ;;
        *) want_r+=("$1") ;;
    esac
    shift
done

# One set-up at a time: two make targets run side by side (make -j) must
# not both run apt-get.
mkdir -p build
if command -v flock >/dev/null 2>&1; then exec 9>build/.ensure-deps.lock; flock 9; fi

as_root=false
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then as_root=true; fi
has_dpkg=false
command -v dpkg >/dev/null 2>&1 && has_dpkg=true
deb_missing() { $has_dpkg && ! dpkg -s "$1" >/dev/null 2>&1; }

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

# Debian packages missing, each with the reason it is needed.
need_deb=()
why_deb=()
need() {
    local i
    for i in "${!need_deb[@]}"; do
        if [ "${need_deb[$i]}" = "$1" ]; then
            [ -n "${2:-}" ] && why_deb[$i]="${why_deb[$i]%)}; $2)"
            return 0
        fi
    done
    need_deb+=("$1")
    why_deb+=("$1${2:+ ($2)}")
}

if $want_compiler; then
    cxx=$(R CMD config CXX17 2>/dev/null | awk '{print $1}')
    if [ -z "$cxx" ]; then
        echo "R has no C++17 compiler configured (R CMD config CXX17 is empty); see R's 'R Installation and Administration'" >&2
        exit 1
    fi
    if ! command -v "$cxx" >/dev/null 2>&1; then
        case ${cxx##*/} in
            g++*) need "${cxx##*/}" "the C++ compiler R builds packages with" ;;
            clang++*) need "clang" "the C++ compiler R builds packages with" ;;
            *) echo "missing: $cxx, the C++ compiler R builds packages with (R CMD config CXX17)" >&2; exit 1 ;;
        esac
    fi
fi
if $want_cpp_tests; then
    command -v cmake >/dev/null 2>&1 || need cmake "the C++ tests"
    command -v g++ >/dev/null 2>&1 || need g++ "the C++ tests"
    if [ ! -e /usr/lib/x86_64-linux-gnu/libgtest.a ] && [ ! -e /usr/lib/libgtest.a ] &&
       ! ls /usr/lib/*/libgtest.a >/dev/null 2>&1; then
        need libgtest-dev "GoogleTest, the C++ tests"
        need googletest "GoogleTest, the C++ tests"
    fi
fi
for pkg in ${want_deb[@]+"${want_deb[@]}"}; do
    deb_missing "$pkg" && need "$pkg"
done

# The R packages that R cannot load yet.
missing_r() {
    [ $# -eq 0 ] && return 0
    Rscript -e 'pkgs <- commandArgs(TRUE)
      cat(pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)])' "$@"
}
# For R packages to be built from source: the first line lists them with
# every package they need that is not installed either; the second names
# the Debian libraries that some of those need to build, as "lib:package".
r_build_plan() {
    Rscript -e '
missing <- commandArgs(TRUE)
# R packages (among those testthat, future.apply, bench, knitr, rmarkdown
# and roxygen2 need) that build against a Debian library.
needs_lib <- c(fs = "libuv1-dev", xml2 = "libxml2-dev")
repos <- getOption("repos")
repos <- repos[!is.na(repos) & nzchar(repos) & repos != "@CRAN@"]
all <- missing
if (length(repos)) {
  db <- tryCatch(suppressWarnings(available.packages(repos = repos)), error = function(e) NULL)
  if (!is.null(db) && nrow(db)) {
    deps <- unlist(tools::package_dependencies(missing, db = db, recursive = TRUE,
                                               which = c("Depends", "Imports", "LinkingTo")))
    have <- rownames(installed.packages())
    all <- unique(c(missing, setdiff(deps, have)))
  }
}
cat(all, "\n")
hit <- intersect(names(needs_lib), all)
cat(paste0(needs_lib[hit], ":", hit), "\n")' "$@"
}

read -r -a need_r <<<"$(missing_r ${want_r[@]+"${want_r[@]}"})"

# Debian's r-cran-* packages fit only Debian's own R (r-base-core in
# /usr/lib/R); for any other R they would pull in a second R.
debs_r=()
if $as_root && [ ${#need_r[@]} -gt 0 ] && dpkg -s r-base-core >/dev/null 2>&1 &&
   [ "$(Rscript -e 'cat(normalizePath(R.home()))')" = /usr/lib/R ]; then
    if ! $apt_updated; then apt-get update -qq; apt_updated=true; fi
    for pkg in "${need_r[@]}"; do
        deb="r-cran-${pkg,,}"
        if apt-cache policy "$deb" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; then debs_r+=("$deb"); fi
    done
fi

if $as_root; then
    to_apt=(${need_deb[@]+"${need_deb[@]}"} ${debs_r[@]+"${debs_r[@]}"})
    [ ${#to_apt[@]} -gt 0 ] && apt_install "${to_apt[@]}"
    [ ${#debs_r[@]} -gt 0 ] && read -r -a need_r <<<"$(missing_r "${need_r[@]}")"
    need_deb=()
    why_deb=()
fi
[ ${#need_deb[@]} -eq 0 ] && [ ${#need_r[@]} -eq 0 ] && exit 0

build_r=()
if [ ${#need_r[@]} -gt 0 ]; then
    { read -r -a build_r; read -r -a libs; } <<<"$(r_build_plan "${need_r[@]}")"
    for lp in ${libs[@]+"${libs[@]}"}; do
        deb_missing "${lp%%:*}" && need "${lp%%:*}" "to build the R package ${lp#*:}"
    done
fi

if [ ${#need_deb[@]} -gt 0 ] && $as_root; then
    apt_install "${need_deb[@]}"
elif [ ${#need_deb[@]} -gt 0 ]; then
    {
        echo "missing Debian packages:"
        printf '  %s\n' "${why_deb[@]}"
        echo "install them as root (sudo apt-get install ${need_deb[*]}) and run make again."
        if [ ${#build_r[@]} -gt 0 ]; then
            echo "Then the set-up builds these R packages from the package repository R is set to use:"
            echo "${build_r[*]}" | fold -s -w 72 | sed 's/^/  /'
        fi
    } >&2
    exit 1
fi
[ ${#need_r[@]} -eq 0 ] && exit 0

Rscript -e '
missing <- commandArgs(TRUE)
repos <- getOption("repos")
repos <- repos[!is.na(repos) & nzchar(repos) & repos != "@CRAN@"]
if (!length(repos))
  stop("no package repository is set, so ", paste(missing, collapse = " "),
       " cannot be installed: set one with options(repos = ...) in ~/.Rprofile or R'"'"'s Rprofile.site",
       call. = FALSE)
writable <- .libPaths()[file.access(.libPaths(), 2) == 0]
lib <- if (length(writable)) writable[1] else path.expand(Sys.getenv("R_LIBS_USER"))
if (!length(writable)) {
  if (!nzchar(lib) || !dir.create(lib, recursive = TRUE, showWarnings = FALSE) && !dir.exists(lib))
    stop("no library R can write to, so ", paste(missing, collapse = " "),
         " cannot be installed: set R_LIBS_USER to a folder of your own", call. = FALSE)
  .libPaths(lib)
}
message("installing into ", lib, " from ", paste(repos, collapse = " "), ": ", paste(missing, collapse = " "))
install.packages(missing, lib = lib, repos = repos, Ncpus = 2, quiet = TRUE)
still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
if (length(still)) stop("could not install: ", paste(still, collapse = " "), call. = FALSE)' "${need_r[@]}"
