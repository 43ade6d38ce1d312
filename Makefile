# Everything runs from a fresh clone: each target installs what it lacks.
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
BUILD   := $(CURDIR)/build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps install demo test test-cpp test-r clean

all: test

deps:
	bash scripts/ensure-deps.sh

# The package, installed into a private library.
install: deps
	mkdir -p $(LIB)
	$(R) CMD INSTALL --preclean --no-multiarch -l $(LIB) . >$(BUILD).install.log 2>&1 || \
	  { cat $(BUILD).install.log; exit 1; }

demo: install
	R_LIBS=$(LIB) $(RSCRIPT) scripts/demo.R

test: test-cpp test-r

test-cpp: deps
	cmake -S tests/cpp -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/cpp -j $(JOBS)
	ctest --test-dir $(BUILD)/cpp --output-on-failure -j $(JOBS)

test-r: install
	R_LIBS=$(LIB) $(RSCRIPT) scripts/run-r-tests.R

clean:
	rm -rf $(BUILD) $(BUILD).install.log $(LIB) src/*.o src/*.so

# --- R interface: help pages and the CRAN-style check -----------------------
.PHONY: docs check
CHECK_DIR := $(BUILD)/check
# Checks that need the internet are off: CRAN's package lists and the clock.
CHECK_ENV := _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false

# man/*.Rd and NAMESPACE from the roxygen comments in R/ (both committed).
docs:
	bash scripts/ensure-deps.sh roxygen2
	$(RSCRIPT) -e 'roxygen2::roxygenise()'
	rm -f src/*.o src/*.so

# Builds the tarball and checks it as CRAN would; fails on any ERROR or
# WARNING and on any NOTE but the one the library's design implies.
# pandoc lets the check read README.md and NEWS.md.
check:
	VARNOKEL_APT_EXTRA="pandoc $(VARNOKEL_APT_EXTRA)" bash scripts/ensure-deps.sh
	rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	cd $(CHECK_DIR) && $(R) CMD build $(CURDIR) >build.log 2>&1 || { cat build.log; exit 1; }
	cd $(CHECK_DIR) && env $(CHECK_ENV) $(R) CMD check --as-cran --no-manual varnokel_*.tar.gz || true
	$(RSCRIPT) scripts/check-log.R $(CHECK_DIR)/varnokel.Rcheck/00check.log
