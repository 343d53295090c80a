# `make run` and `make test` set up everything they need on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SANITIZE ?=

.PHONY: deps build test run sanitize bench clean

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKESTRO_SANITIZE=$(SANITIZE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	scripts/run-demo.sh $(BUILD_DIR)

# Builds the benchmarks (bench/*_bench.cpp) and runs each, then the expression
# benchmark beside Lua and PHP. BENCH_ARGS go to every benchmark program,
# e.g. `make bench BENCH_ARGS=--benchmark_filter=warm`.
BENCH_ARGS ?=
bench: build
	@set -e; for program in $(BUILD_DIR)/bench/*_bench; do echo "== $$program"; $$program $(BENCH_ARGS); done
	bench/expr_peers.sh $(BUILD_DIR)

# A sanitizer build of the tests in its own directory, e.g. `make sanitize SANITIZE=thread`.
sanitize:
	$(MAKE) test BUILD_DIR=build-$(or $(SANITIZE),address) SANITIZE=$(or $(SANITIZE),address)

clean:
	rm -rf $(BUILD_DIR) build-*
