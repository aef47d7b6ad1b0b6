# Thin wrapper around CMake: `make example` and `make test` do all the set-up.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure programs build test example test-sanitize test-tsan clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# The three programs alone: what a user needs to run them (no test source).
programs: configure
	cmake --build build -j $(JOBS) --target veltrane2 veltrane4 corvisk

# Everything: the programs, the tests and the micro-benchmarks.
build: configure
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

example: programs
	example/run.sh build

# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# built without the run-time choice of AVX-512, AVX2 and popcount loops
# (FAST_PATHS=OFF): the portable loops, which processors without those
# instructions run, pass the tests here whatever the machine has.
test-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DSANITIZE=ON \
	  -DFAST_PATHS=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The threaded program's tests under ThreadSanitizer, every threaded test
# included; the long accuracy runs (suite phasing_accuracy, whole schedules on
# the 200-individual study, several minutes each under the sanitizer) run in
# `make test` only.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE_THREAD=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target corvisk corvisk_tests
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L corvisk \
	  -E '^phasing_accuracy[.]'

clean:
	rm -rf build build-sanitize build-tsan example/out
