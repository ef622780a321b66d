# dialmeter: `make run` starts the meter, `make test` runs every test.
# Both install what is missing first (scripts/install-deps).

JOBS ?= $(shell nproc)
# CMake's makefiles run make in make: without this, each of them says which folder it enters
# and leaves.
MAKEFLAGS += --no-print-directory
FUZZ_SECONDS ?= 60
# make test runs each fuzzer this long.
TEST_FUZZ_SECONDS ?= 20

.PHONY: all build deps test run demo bench fuzz windows windows-test windows-setup format clean

all: build

deps:
	@scripts/install-deps

build:
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: deps build
	ctest --preset default -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)
	@if command -v wine >/dev/null 2>&1; then \
		$(MAKE) --no-print-directory windows-test; \
	else \
		echo "make test: wine is not installed: the Windows tests did not run"; \
	fi

# The 32-bit Windows meter and tools, cross-built; each a single executable.
windows:
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)
	@tests/win32/check-imports build-win/dialmeter.exe build-win/dialmeter-ini.exe build-win/dialmeter-sim.exe \
	    build-win/dialmeter-report.exe

# The Windows build's tests under Wine, in a Wine prefix and an X server of their own; the
# Linux dialmeter-sim is what dialmeter-sim.exe is compared with.
windows-test: windows windows-setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target dialmeter-sim -j $(JOBS)
	@tests/win32/with-wine build-win ctest --preset windows -j $(JOBS)

# build-win/dialmeter-setup.exe: the programs above, installed per user (NSIS).
windows-setup: windows
	@cmake --build --preset windows --target windows-setup -j $(JOBS)

# `make run`: the meter on your X display (it shows only while a dial-up connection is up);
# `make demo`: the same meter with a connection up from the start. Both install what is missing,
# build, and put the sample Data.ini beside the program when it has none.
define start_meter
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make $@: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it in a desktop session, or set DISPLAY to a running X server (DISPLAY=:0 make $@)." >&2; \
	    exit 1; \
	fi
	@$(MAKE) --no-print-directory deps build
	@[ -f build/Data.ini ] || cp data/Data.ini build/Data.ini
	@echo "make $@: starting build/$(1) on $${WAYLAND_DISPLAY:-$$DISPLAY} with build/Data.ini; Ctrl+C ends it (the total is stored)"
	$(if $(2),@echo "make $@: $(2)")
	@build/$(1)
endef

run:
	$(call start_meter,dialmeter,it shows nothing at all until a dial-up connection (a PPP interface) is up; make demo shows the meter counting at once)

demo:
	$(call start_meter,dialmeter-demo)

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
