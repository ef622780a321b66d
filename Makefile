# dialmeter: `make run` starts the meter, `make test` runs every test.
# Both install what is missing first (scripts/install-deps): `make run` and `make demo` only what
# the programs need, `make test` everything.

JOBS ?= $(shell nproc)
# CMake's makefiles run make in make: without this, each of them says which folder it enters
# and leaves.
MAKEFLAGS += --no-print-directory
FUZZ_SECONDS ?= 60
# make test runs each fuzzer this long.
TEST_FUZZ_SECONDS ?= 20

.PHONY: all build deps programs demo-folder test run demo bench fuzz windows windows-test windows-setup deb format po clean

all: build

deps:
	@scripts/install-deps

build:
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

# The Linux tests, the fuzzers and the Windows tests (scripts/run-tests), ending with one line
# that says what ran, what did not and why.
test: deps build
	@JOBS=$(JOBS) scripts/run-tests $(TEST_FUZZ_SECONDS)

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

# build-deb/dialmeter_VERSION_ARCH.deb: the Debian package (debian/, debhelper), built in
# build-deb/build with the system layout; lintian's verdict on it follows. Its .buildinfo and
# .changes stay in build-deb/ as well.
deb:
	@scripts/install-deps package
	@scripts/build-deb

# `make run`: the meter on your display (it shows only while a dial-up connection is up), with
# build/Data.ini; `make demo`: the same meter with a connection up from the start, in a folder of
# its own, build/demo/, with its own Data.ini and LogFile.log, so that its pretend sessions never
# reach the real total or the real log. Both install only what the programs need
# (scripts/install-deps run), build only the programs, put the sample Data.ini in the meter's
# folder when it has none, and start.
define start_meter
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make $@: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it in a desktop session, or set DISPLAY to a running X server (DISPLAY=:0 make $@)." >&2; \
	    exit 1; \
	fi
	@scripts/install-deps run
	@$(MAKE) --no-print-directory programs
	$(2)
	@[ -f "$(1)/Data.ini" ] || cp data/Data.ini "$(1)/Data.ini"
	@echo "make $@: starting $(1)/$(3) on $${WAYLAND_DISPLAY:-$$DISPLAY} with $(1)/Data.ini; Ctrl+C ends it (the total is stored)"
	$(if $(4),@echo "make $@: $(4)")
	@"$(1)/$(3)"
endef

# The programs alone. A build folder made here has no tests or benchmarks; `make build` and
# `make test` turn them on in the same folder.
programs:
	@if [ -f build/CMakeCache.txt ]; then cmake build >/dev/null; else \
	    cmake --preset default -DDIALMETER_BUILD_TESTS=OFF -DDIALMETER_BUILD_BENCH=OFF >/dev/null; fi
	@cmake --build build --target programs -j $(JOBS)

run:
	$(call start_meter,build,,dialmeter,it shows nothing at all until a dial-up connection (a PPP interface) is up; make demo shows the meter counting at once)

# The demo's folder, DEMO_DIR: its programs copied from the build (the X11 one and the Wayland
# one it hands over to, side by side; a copy is removed first, so that a running demo keeps its
# own) and the sample Data.ini when it has none.
DEMO_DIR ?= build/demo
BUILD_DIR ?= build
demo-folder:
	@mkdir -p "$(DEMO_DIR)"
	@for p in dialmeter-demo dialmeter-demo-wayland; do \
	    if [ -f "$(BUILD_DIR)/$$p" ]; then \
	        rm -f "$(DEMO_DIR)/$$p" && cp "$(BUILD_DIR)/$$p" "$(DEMO_DIR)/$$p"; \
	    fi; \
	done
	@[ -f "$(DEMO_DIR)/Data.ini" ] || cp data/Data.ini "$(DEMO_DIR)/Data.ini"

demo:
	$(call start_meter,$(DEMO_DIR),@$(MAKE) --no-print-directory demo-folder,dialmeter-demo)

bench: build
	@scripts/run-bench

fuzz:
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The catalogues after a text was marked or changed: po/dialmeter.pot made from the sources,
# merged into po/en.po and po/ru.po; what is left untranslated is then said (and the tests fail
# until it is translated).
po:
	@scripts/update-po

clean:
	rm -rf build build-fuzz build-win build-sanitize build-deb
