# `make run` builds and starts the program; `make test` builds and runs every test;
# `make test-clang` does the same with clang; `make fuzz` runs each libFuzzer harness for
# FUZZ_SECONDS. All first install whatever Debian packages are missing.

BUILD       ?= build
ASAN_BUILD  ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD  ?= build-fuzz
FUZZ_SECONDS ?= 60
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
# CI treats warnings as errors.
ifeq ($(CI),true)
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON
endif

.PHONY: all deps build run test test-sanitize test-clang fuzz bench format clean package \
        build-sanitize build-clang build-fuzz

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	@bash scripts/run.sh $(BUILD)/app/TestProgram

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

# The Debian package, from the normal build: $(BUILD)/testprogram_<version>_<arch>.deb.
package: build
	cmake --build $(BUILD) --target package

# The same tests, built with AddressSanitizer and UndefinedBehaviorSanitizer. Each build-*
# target only builds, so that CI can build one configuration while it tests another.
build-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD)

test-sanitize: build-sanitize
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 2

# The same tests, built with clang (its own build directory).
build-clang: deps
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	      -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD)

test-clang: build-clang
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j 2

# The libFuzzer harnesses of tests/fuzz, built with clang and the sanitizers, each run for
# FUZZ_SECONDS from the project's own layouts and the committed seeds, one per core at a
# time.
build-fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target fuzzers

fuzz: build-fuzz
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: deps
	bash bench/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) build-bench
