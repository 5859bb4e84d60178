# `make run` builds and starts the program; `make test` builds and runs every test.
# Both first install whatever Debian packages are missing.

BUILD       ?= build
ASAN_BUILD  ?= build-asan
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
# CI treats warnings as errors.
ifeq ($(CI),true)
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON
endif

.PHONY: all deps build run test test-sanitize bench format clean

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

# The same tests, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 2

bench: deps
	bash bench/run.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
