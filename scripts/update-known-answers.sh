#!/usr/bin/env bash
# Writes the known-answer tables anew from the code as it is: the C++ ones
# (tests/cpp/known_*.txt: rand() after a fixed srand, the fast streams, the
# sampler chosen over a grid) and the R one (tests/testthat/known-answers.csv:
# set.seed with R's generator and the fast streams). Run it only for a change
# of draws that is meant, read `git diff tests/`, and name the change in
# NEWS.md in the same commit.
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory install >/dev/null
cmake -S tests/cpp -B build/cpp >/dev/null && cmake --build build/cpp -j "$(nproc)" >/dev/null
VARNOKEL_WRITE_KNOWN_ANSWERS=1 build/cpp/varnokel_tests --gtest_filter='KnownAnswers.*' |
  grep '^wrote'
VARNOKEL_WRITE_KNOWN_ANSWERS=1 NOT_CRAN=true R_LIBS="$PWD/.lib" Rscript -e \
  'testthat::test_file("tests/testthat/test-known-answers.R", package = "varnokel",
                       load_package = "installed", reporter = "silent")' >/dev/null
echo "wrote tests/testthat/known-answers.csv"
git --no-pager diff --stat -- tests/cpp/known_answers_uniform.txt tests/cpp/known_answers_complete.txt \
  tests/cpp/known_samplers.txt tests/testthat/known-answers.csv
