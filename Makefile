# `make run` and `make test` set up everything they need on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SANITIZE ?=

.PHONY: deps configure build test run references sanitize bench fuzz clean

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKESTRO_SANITIZE=$(SANITIZE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The demo (scripts/run-demo.sh) builds only the programs it runs: the
# service, its registry tool, the engine's command line and the web-server
# module.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestro kestro-reg strovane-cli mod_strovane
	scripts/run-demo.sh $(BUILD_DIR)

# Writes docs/functions.md, docs/tags.md and docs/errors.md from the code
# (docs/development.md, "References").
references: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target strovane-cli
	$(BUILD_DIR)/engine/cli/strovane-cli reference docs docs

# Builds the benchmarks (bench/*_bench.cpp) and runs each, then the expression
# benchmark, a call of a built-in function beside Lua and PHP, the text and
# list functions and the codecs beside PHP, the crypto benchmark beside python3-bcrypt,
# sha256sum and OpenSSL, RSA signing and verifying beside OpenSSL, gzip,
# gunzip and rfs_read beside PHP, JSON and CSV beside PHP and python3, and a
# request through httpd beside mod_php, and a page beside the same page in
# PHP (both skipped, exit 2, without apache2 and libapache2-mod-php8.2), and
# a static file through the module beside httpd serving it itself, then a
# cached page block, the record functions, XSLT and XML parsing, and the
# autoimage button, each beside PHP.
# BENCH_ARGS go to every
# benchmark program, e.g.
# `make bench BENCH_ARGS=--benchmark_filter=warm`.
BENCH_ARGS ?=
bench: build
	@set -e; for program in $(BUILD_DIR)/bench/*_bench; do echo "== $$program"; $$program $(BENCH_ARGS); done
	bench/expr_peers.sh $(BUILD_DIR)
	bench/funcs_peers.sh $(BUILD_DIR)
	bench/text_funcs_peers.sh $(BUILD_DIR)
	bench/list_funcs_peers.sh $(BUILD_DIR)
	bench/codec_funcs_peers.sh $(BUILD_DIR)
	bench/crypto_peers.sh $(BUILD_DIR)
	bench/crypt_funcs_peers.sh $(BUILD_DIR)
	bench/files_peers.sh $(BUILD_DIR)
	bench/com_peers.sh $(BUILD_DIR)
	bench/procedures_peers.sh $(BUILD_DIR)
	bench/json_csv_peers.sh $(BUILD_DIR)
	bench/httpd_peers.sh $(BUILD_DIR) || [ $$? -eq 2 ]
	bench/page_peers.sh $(BUILD_DIR) || [ $$? -eq 2 ]
	bench/static_file_bench.sh $(BUILD_DIR)
	bench/db_page_peers.sh $(BUILD_DIR) || [ $$? -eq 2 ]
	bench/cached_page_peers.sh $(BUILD_DIR) || [ $$? -eq 2 ]
	bench/db_record_funcs_peers.sh $(BUILD_DIR)
	bench/msxml_peers.sh $(BUILD_DIR) || [ $$? -eq 2 ]
	bench/autoimage_peers.sh $(BUILD_DIR)

# A sanitizer build of the tests in its own directory, e.g. `make sanitize SANITIZE=thread`.
sanitize:
	$(MAKE) test BUILD_DIR=build-$(or $(SANITIZE),address) SANITIZE=$(or $(SANITIZE),address)

# Fuzzing with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), in a directory of its own: each target of tests/fuzz for
# FUZZ_SECONDS seconds (0: no time limit), on a corpus that starts from its
# seeds and grows in build-fuzz/corpus; an input that fails a target is kept
# in build-fuzz/artifacts. `make test` runs each target only briefly, without
# libFuzzer. FUZZ_ARGS go to every target, e.g. `make fuzz FUZZ_ARGS=-jobs=4`.
FUZZ_SECONDS ?= 60
FUZZ_ARGS ?=
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang (scripts/install-deps.sh installs it)"; exit 1; }
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKESTRO_FUZZ=ON -DKESTRO_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@set -e; for program in build-fuzz/tests/fuzz/fuzz_*; do \
	  name=$${program##*/fuzz_}; mkdir -p build-fuzz/corpus/$$name build-fuzz/artifacts; \
	  echo "== $$name"; $$program -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/artifacts/$$name- $(FUZZ_ARGS) \
	    build-fuzz/corpus/$$name tests/fuzz/corpus/$$name; \
	done

clean:
	rm -rf $(BUILD_DIR) build-*
