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
