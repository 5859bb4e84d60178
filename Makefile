# `make run` builds and starts the program; `make test` builds and runs every test;
# `make test-sanitize` runs them again built with clang and the sanitizers, and `make fuzz`
# runs each libFuzzer harness of that build for FUZZ_SECONDS. All first install whatever
# Debian packages are missing.

BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_SECONDS ?= 60
BUILD_TYPE  ?= RelWithDebInfo
# Tests at once: one per core (two on the 2-core CI machine, as before).
TEST_JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?=
# CI treats warnings as errors. Its builds keep line tables (a file and line in every stack
# trace and sanitizer report) but not the variables' debug information, which costs a third
# of the compile time; `make build` elsewhere keeps it all.
ifeq ($(CI),true)
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
endif

.PHONY: all deps build run test test-sanitize test-sanitize-built test-clang fuzz bench \
        format clean package build-sanitize

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	@bash scripts/run.sh $(BUILD)/app/TestProgram

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

# The Debian package, from the normal build: $(BUILD)/testprogram_<version>_<arch>.deb.
package: build
	cmake --build $(BUILD) --target package

# The second configuration: clang, with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage. One build serves three checks: clang's own warnings, every test
# under the sanitizers, and the fuzz harnesses, built from the same libraries. `make
# build-sanitize` only builds, so that CI can build it while it tests the first.
build-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD)

test-sanitize: build-sanitize
	$(SANITIZE_TESTS)

# The same tests on what is built, building nothing: CI runs them beside the fuzz harnesses,
# which run from that build.
test-sanitize-built:
	$(SANITIZE_TESTS)
SANITIZE_TESTS = ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(TEST_JOBS)

# The clang build is the sanitizers' one.
test-clang: test-sanitize

# Each libFuzzer harness of tests/fuzz for FUZZ_SECONDS, from the project's own layouts and
# the committed seeds, one per core at a time.
fuzz: build-sanitize
	bash tests/fuzz/run.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

bench: deps
	bash bench/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
