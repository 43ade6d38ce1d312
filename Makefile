# Everything runs from a fresh clone: each target installs what it lacks
# (scripts/ensure-deps.sh), or, run without root, names all of it and stops.
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
BUILD   := $(CURDIR)/build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
DEPS    := bash scripts/ensure-deps.sh
# No "Entering directory" lines from this make or the ones it starts
# (cmake's build, R CMD INSTALL).
MAKEFLAGS += --no-print-directory

# What each group of targets needs beyond R and the C++ compiler R uses.
CPP_TEST_DEPS := --cpp-tests
R_TEST_DEPS   := testthat future.apply rsample tibble caret mlr3 tune parsnip

.PHONY: all deps install install-vignette demo readme test test-cpp test-r clean

all: test

# Everything make test needs, checked at once.
deps:
	@$(DEPS) --compiler $(CPP_TEST_DEPS) $(R_TEST_DEPS)

# The package, installed into a private library when a source changed
# since the last install there (make clean forgets it). Needs only R and
# a C++ compiler.
install:
	@$(DEPS) --compiler
	@R=$(R) bash scripts/install-if-changed.sh $(LIB) $(BUILD)

demo: install
	@R_LIBS=$(LIB) $(RSCRIPT) scripts/demo.R

# The package with its vignette, as R CMD build makes it, installed into
# INSTALL_LIB, or by default into the library R installs to (the first of
# .libPaths()). INSTALL_LIB is made first if need be, and a folder that
# cannot be made or written stops the target before the build.
install-vignette:
	@$(if $(INSTALL_LIB),mkdir -p $(INSTALL_LIB) && test -w $(INSTALL_LIB) || \
	  { echo "varnokel: cannot make or write the library folder INSTALL_LIB=$(INSTALL_LIB)"; exit 1; })
	@$(DEPS) --compiler --deb pandoc knitr rmarkdown
	@rm -rf $(BUILD)/tarball && mkdir -p $(BUILD)/tarball
	@echo "varnokel: building the tarball with its vignette (log: $(BUILD)/tarball/build.log)"
	@cd $(BUILD)/tarball && $(R) CMD build $(CURDIR) >build.log 2>&1 || { cat build.log; exit 1; }
	$(R) CMD INSTALL $(if $(INSTALL_LIB),-l $(INSTALL_LIB)) $(BUILD)/tarball/varnokel_*.tar.gz

# README.md from README.Rmd: its examples run against the package in
# ./.lib, and the figures it quotes from the vignette come from running the
# vignette's code.
readme: install
	@$(DEPS) --deb pandoc knitr rmarkdown future.apply matrixStats caret rsample splitTools tibble
	R_LIBS=$(LIB) $(RSCRIPT) -e 'rmarkdown::render("README.Rmd", quiet = TRUE)'
	@rm -f README.html

test: deps test-cpp test-r

# The build's output goes to a log, shown only when the build fails.
test-cpp:
	@$(DEPS) $(CPP_TEST_DEPS)
	@mkdir -p $(BUILD)/cpp
	@cmake -S tests/cpp -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo >$(BUILD)/cpp/configure.log 2>&1 || \
	  { cat $(BUILD)/cpp/configure.log; exit 1; }
	@echo "C++ tests: building (log: $(BUILD)/cpp/build.log)"
	@cmake --build $(BUILD)/cpp -j $(JOBS) >$(BUILD)/cpp/build.log 2>&1 || \
	  { cat $(BUILD)/cpp/build.log; exit 1; }
	@ctest --test-dir $(BUILD)/cpp --output-on-failure -j $(JOBS) >$(BUILD)/cpp/test.log 2>&1 || \
	  { cat $(BUILD)/cpp/test.log; exit 1; }
	@grep 'tests passed' $(BUILD)/cpp/test.log

test-r: install
	@$(DEPS) $(R_TEST_DEPS)
	@NOT_CRAN=true R_LIBS=$(LIB) $(RSCRIPT) scripts/run-r-tests.R

clean:
	rm -rf $(BUILD) $(LIB) $(SAN_LIB) src/*.o src/*.so

# --- Formatting: clang-format with the style of .clang-format -------------------
# make format formats the C++ files (src, tests/cpp, bench/cpp, fuzz) that
# differ from FORMAT_BASE (the point where this branch left origin/main)
# and the new ones git does not ignore; make format-all every C++ file.
.PHONY: format format-all
FORMAT_DIRS := src tests/cpp bench/cpp fuzz
FORMAT_GLOBS := $(foreach d,$(FORMAT_DIRS),'$(d)/*.h' '$(d)/*.cpp')
FORMAT_BASE ?= $(shell git merge-base HEAD origin/main 2>/dev/null || echo HEAD)

format:
	@$(DEPS) --deb clang-format
	@files=$$( { git diff --name-only --diff-filter=d $(FORMAT_BASE) -- $(FORMAT_GLOBS); \
	  git ls-files --others --exclude-standard -- $(FORMAT_GLOBS); } | sort -u); \
	  if [ -n "$$files" ]; then echo "clang-format: $$files" | tr '\n' ' '; echo; clang-format -i $$files; \
	  else echo "clang-format: no C++ file changed since $(FORMAT_BASE)"; fi

format-all:
	@$(DEPS) --deb clang-format
	clang-format -i $$(git ls-files -- $(FORMAT_GLOBS))

# --- R interface: help pages and the CRAN-style check -----------------------
.PHONY: docs check
CHECK_DIR := $(BUILD)/check
# Checks that need the internet are off: CRAN's package lists and the clock.
# The shared object is installed stripped, as binary packages ship it: R's
# default flags build with -g, and the debug information of the core's
# templates is nine tenths of the library (4.5 of 5 MB), which alone would
# cross the check's 5 MB size threshold.
CHECK_ENV := _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false _R_SHLIB_STRIP_=true

# man/*.Rd and NAMESPACE from the roxygen comments in R/ (both committed).
docs:
	@$(DEPS) roxygen2 pkgbuild
	$(RSCRIPT) -e 'roxygen2::roxygenise()'
	rm -f src/*.o src/*.so

# Builds the tarball and checks it as CRAN would; fails on any ERROR or
# WARNING and on any NOTE but the one the five fixed C entry points imply
# (they call the C library's rand() and srand(), and R finds every entry
# point by name, without routine registration: ARCHITECTURE.md).
# pandoc lets the check read README.md and NEWS.md and, with knitr and
# rmarkdown, build the vignette; qpdf checks the size of its outputs; the
# check wants every package in Suggests.
check:
	@$(DEPS) --compiler --deb pandoc --deb qpdf knitr rmarkdown $(R_TEST_DEPS) future matrixStats splitTools
	rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	cd $(CHECK_DIR) && $(R) CMD build $(CURDIR) >build.log 2>&1 || { cat build.log; exit 1; }
	cd $(CHECK_DIR) && env $(CHECK_ENV) $(R) CMD check --as-cran --no-manual varnokel_*.tar.gz || true
	$(RSCRIPT) scripts/check-log.R $(CHECK_DIR)/varnokel.Rcheck/00check.log

# ---- Hostile input: fuzzing (libFuzzer) ----
# make fuzz builds every fuzz/<target>_fuzzer.cpp with the newest clang on
# the machine (scripts/fuzz-clang.sh installs one from Debian if there is
# none; CLANGXX=... picks one), then runs the targets FUZZ_JOBS at a time
# (each is one process of up to 2 GB), each for FUZZ_TIME seconds from its
# committed seed corpus (fuzz/corpus/<target>, read only) plus a working
# corpus under build/fuzz. A crash, a failed check or an input that runs
# longer than FUZZ_TIMEOUT seconds fails the target and keeps the input.
FUZZ_TIME    ?= 60
FUZZ_TIMEOUT ?= 10
FUZZ_JOBS    ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n < 3 ? n : 3 )))
FUZZ_TARGETS := $(patsubst fuzz/%_fuzzer.cpp,%,$(wildcard fuzz/*_fuzzer.cpp))
FUZZ_BIN     := $(BUILD)/fuzz
FUZZ_CXXFLAGS := -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -Wall -Wextra -Isrc -Itests/cpp -Ifuzz

.PHONY: fuzz fuzz-build fuzz-binaries

# The compiler's name is kept in $(FUZZ_BIN)/compiler, so another compiler
# rebuilds every target.
fuzz-build:
	@cxx="$(CLANGXX)"; [ -n "$$cxx" ] || cxx=$$(bash scripts/fuzz-clang.sh) || exit 1; \
	mkdir -p $(FUZZ_BIN); \
	echo "$$cxx" | cmp -s - $(FUZZ_BIN)/compiler || echo "$$cxx" >$(FUZZ_BIN)/compiler; \
	echo "fuzz: building $(words $(FUZZ_TARGETS)) targets with $$cxx"; \
	$(MAKE) -j $(JOBS) fuzz-binaries CLANGXX="$$cxx"

fuzz-binaries: $(FUZZ_TARGETS:%=$(FUZZ_BIN)/%_fuzzer)

$(FUZZ_BIN)/%_fuzzer: fuzz/%_fuzzer.cpp fuzz/fuzz_support.h src/entry_plain.cpp \
    tests/cpp/reference.h tests/cpp/scripted_source.h $(wildcard src/core/*/*.h) $(FUZZ_BIN)/compiler
	$(CLANGXX) $(FUZZ_CXXFLAGS) $< src/entry_plain.cpp -o $@

fuzz: fuzz-build
	@echo "fuzz: $(FUZZ_JOBS) at a time, $(FUZZ_TIME) s each"
	@$(MAKE) -k -j $(FUZZ_JOBS) --output-sync=target $(FUZZ_TARGETS:%=fuzz-run-%)

fuzz-run-%:
	@mkdir -p $(FUZZ_BIN)/corpus/$*
	@if $(FUZZ_BIN)/$*_fuzzer -max_total_time=$(FUZZ_TIME) -timeout=$(FUZZ_TIMEOUT) \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BIN)/$*- \
	    $(FUZZ_BIN)/corpus/$* fuzz/corpus/$* >$(FUZZ_BIN)/$*.log 2>&1; then \
	  echo "fuzz $*: ok ($$(grep -o 'stat::number_of_executed_units: [0-9]*' $(FUZZ_BIN)/$*.log | cut -d' ' -f2) runs)"; \
	else echo "fuzz $*: FAILED, see $(FUZZ_BIN)/$*.log"; tail -40 $(FUZZ_BIN)/$*.log; exit 1; fi

# ---- Hostile input: sanitizers and valgrind ----
# make sanitize: the C++ tests built with AddressSanitizer and UBSan, then the
# R tests against the package built the same way (scripts/Makevars-sanitize)
# in a private library, with the ASan runtime preloaded into R. The first
# fault ends the run. make valgrind: every entry point, the bad-input tables
# included, under valgrind.
SAN_LIB      := $(CURDIR)/.lib-san
SAN_FLAGS    := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# allocator_may_return_null: a vector too large for memory must fail as R
# reports it (the tests of varnokel_error_memory), not abort in ASan's malloc.
SAN_OPTIONS  := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
VALGRIND     := valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --track-origins=yes --quiet

.PHONY: sanitize sanitize-cpp sanitize-r sanitize-thread valgrind

sanitize: sanitize-cpp sanitize-r sanitize-thread

sanitize-cpp:
	@$(DEPS) $(CPP_TEST_DEPS)
	cmake -S tests/cpp -B $(BUILD)/cpp-san -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" >/dev/null
	cmake --build $(BUILD)/cpp-san -j $(JOBS)
	$(SAN_OPTIONS) ctest --test-dir $(BUILD)/cpp-san --output-on-failure -j $(JOBS)

# The threaded fast generator (thread runner, sources, core) under
# ThreadSanitizer: the C++ tests that start threads.
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
sanitize-thread:
	@$(DEPS) $(CPP_TEST_DEPS)
	cmake -S tests/cpp -B $(BUILD)/cpp-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)" >/dev/null
	cmake --build $(BUILD)/cpp-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 ctest --test-dir $(BUILD)/cpp-tsan \
	  --output-on-failure -j $(JOBS) -R '^FastThreads\.'

# Installed without R's load test: loading needs the preloaded runtime.
sanitize-r:
	@$(DEPS) --compiler $(R_TEST_DEPS)
	mkdir -p $(SAN_LIB) $(BUILD)
	R_MAKEVARS_USER=$(CURDIR)/scripts/Makevars-sanitize $(R) CMD INSTALL --preclean \
	  --clean --no-test-load --no-multiarch -l $(SAN_LIB) . >$(BUILD)/sanitize-install.log 2>&1 || \
	  { cat $(BUILD)/sanitize-install.log; exit 1; }
	LD_PRELOAD=$$($(CXX) -print-file-name=libasan.so) $(SAN_OPTIONS) R_LIBS=$(SAN_LIB) \
	  $(RSCRIPT) scripts/run-r-tests.R

valgrind: install
	@$(DEPS) --deb valgrind
	R_LIBS=$(LIB) $(R) -d "$(VALGRIND)" --vanilla --slave -f scripts/valgrind-entry-points.R

# --- Benchmarks: the core against its floors, in C++ and in R ---------------
# No timing is asserted anywhere; `make bench` measures and writes
# bench/RESULTS.md (committed). Needs Google Benchmark and R's bench package.
.PHONY: bench bench-cpp bench-r
BENCH_OUT := $(BUILD)/bench
BENCH_FLAGS ?= --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2

bench: bench-cpp bench-r
	$(RSCRIPT) bench/write-results.R $(BENCH_OUT)/cpp.csv $(BENCH_OUT)/r.csv bench/RESULTS.md
	@echo "wrote bench/RESULTS.md"

bench-cpp:
	@$(DEPS) $(CPP_TEST_DEPS) --deb libbenchmark-dev
	cmake -S bench/cpp -B $(BENCH_OUT)/cpp -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BENCH_OUT)/cpp -j $(JOBS)
	$(BENCH_OUT)/cpp/bench_core bench/grid.csv $(BENCH_FLAGS) \
	  --benchmark_out=$(BENCH_OUT)/cpp.csv --benchmark_out_format=csv
	$(BENCH_OUT)/cpp/bench_uniform bench/grid.csv bench/uniform_grid.csv bench/uniform_shapes.csv $(BENCH_FLAGS) \
	  --benchmark_out=$(BENCH_OUT)/uniform_cpp.csv --benchmark_out_format=csv

bench-r: install
	@$(DEPS) bench dqrng rsample caret splitTools randomizr
	MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=33554432 \
	  R_LIBS=$(LIB) $(RSCRIPT) bench/bench.R bench/grid.csv $(BENCH_OUT) $(BENCH_OUT)/cpp.csv
	R_LIBS=$(LIB) $(RSCRIPT) bench/uniform.R bench/grid.csv bench/uniform_grid.csv bench/uniform_shapes.csv $(BENCH_OUT)
	R_LIBS=$(LIB) $(RSCRIPT) bench/fast.R bench/grid.csv $(BENCH_OUT)
	R_LIBS=$(LIB) $(RSCRIPT) bench/small.R $(BENCH_OUT)
	R_LIBS=$(LIB) $(RSCRIPT) bench/designs.R $(BENCH_OUT)
	R_LIBS=$(LIB) $(RSCRIPT) bench/steady.R bench $(BENCH_OUT)
