# dialmeter: `make run` starts the meter, `make test` runs every test.
# Both install what is missing first (scripts/install-deps).

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all build deps test test-unit run demo bench fuzz fuzz-smoke windows windows-test format clean

all: build

deps:
	@scripts/install-deps

build:
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: deps build
	ctest --preset default -j $(JOBS)

bench: build
	@scripts/run-bench

fuzz:
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-fuzz build-win
