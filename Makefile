# Front door: `make run` builds and starts Glyphloom, `make test` builds and
# runs the tests. Both install the Debian packages of packages.txt first.
BUILD    ?= build
JOBS     ?= $(shell nproc)
WERROR   := $(if $(CI),ON,OFF)
CMAKE    := cmake -G Ninja -DGLYPHLOOM_WERROR=$(WERROR)

.PHONY: all deps configure build run test install uninstall deb asan tsan fuzz bench bench-smoke format \
        clean windows windows-test windows-zip

all: build

deps:
	@tools/install-packages

configure: deps
	@$(CMAKE) -S . -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the window cannot open: that is said before the build,
# which then makes the command line program alone useful.
run:
	@if tools/display-check "$(BUILD)"; then \
	   $(MAKE) --no-print-directory build && \
	   if [ -x $(BUILD)/src/glyphloom ]; then exec $(BUILD)/src/glyphloom; \
	   else echo "The window is not built yet: the core library and tests are."; fi; \
	 else $(MAKE) --no-print-directory build && \
	   echo "glyphloom-cli is built: $(BUILD)/src/cli/glyphloom-cli --help"; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Installs under PREFIX (staged under DESTDIR when given) and keeps a record
# of what it put in place for that DESTDIR and PREFIX, which `make uninstall`
# (with the same DESTDIR and PREFIX) removes again: the files, then the
# folders the install created that are left empty. A file a Debian package
# owns is never overwritten or removed.
PREFIX   ?= /usr/local
install: build
	@tools/install-tree install "$(BUILD)" "$(DESTDIR)" "$(PREFIX)"

uninstall:
	@tools/install-tree uninstall "$(BUILD)" "$(DESTDIR)" "$(PREFIX)"

# The Debian packages glyphloom-cli and glyphloom, built by dpkg-buildpackage
# from a clean copy of the tree in $(BUILD)/deb/, into $(BUILD)/.
deb: deps
	@tools/make-deb "$(BUILD)"

# The whole suite once more under AddressSanitizer + UndefinedBehaviorSanitizer.
asan: deps
	@$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGLYPHLOOM_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200

# Builds of different settings on threads of one process, under
# ThreadSanitizer: the core's concurrent builds, the C API's contexts on
# several threads, and a growing atlas asked for glyphs from eight threads
# while its workers draw them; without the windows.
tsan: deps
	@$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHLOOM_TSAN=ON \
	  -DGLYPHLOOM_WITH_QT=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target build_ConcurrentBuilds_test capi_CApi_test \
	  capi_Dynamic_test
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  build-tsan/tests/build/build_ConcurrentBuilds_test
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  build-tsan/tests/capi/capi_CApi_test --gtest_filter='CApi.ContextsOnSeveralThreads*:CApi.ACancelled*'
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  build-tsan/tests/capi/capi_Dynamic_test

# libFuzzer targets, built with clang, each run for FUZZ_SECONDS. A target
# with seeds in fuzz/corpus/NAME starts from a copy of them (fuzz_font also
# from a few small installed X11 fonts, its choice byte before each).
FUZZ_SECONDS ?= 60
FUZZ_FONT_SEEDS := micro.pcf.gz clR4x6.pcf.gz 5x7.pcf.gz
fuzz: deps
	@CXX=clang++ $(CMAKE) -S . -B build-fuzz -DGLYPHLOOM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@rm -rf build-fuzz/corpus; for d in fuzz/corpus/*/; do \
	  n=$$(basename "$$d"); mkdir -p "build-fuzz/corpus/$$n"; cp "$$d"* "build-fuzz/corpus/$$n/"; done
	@for s in $(FUZZ_FONT_SEEDS); do [ -f "/usr/share/fonts/X11/misc/$$s" ] || continue; \
	  { printf '\010'; cat "/usr/share/fonts/X11/misc/$$s"; } > "build-fuzz/corpus/fuzz_font/$$s"; done
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; echo "== $$f"; n=$$(basename "$$f"); \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $$([ -d "build-fuzz/corpus/$$n" ] && echo "build-fuzz/corpus/$$n") || exit 1; done

# Every figure beside its floor, median of 9 repetitions, as one table.
bench: build
	@if [ -x $(BUILD)/bench/glyphloom_bench ]; then \
	  QT_QPA_PLATFORM=offscreen $(BUILD)/bench/glyphloom_bench $(BENCH_ARGS); \
	 else echo "No benchmarks built."; fi

# Every benchmark once, with the fewest repetitions: keeps them compiling and running.
bench-smoke: build
	@if [ -x $(BUILD)/bench/glyphloom_bench ]; then \
	  QT_QPA_PLATFORM=offscreen $(BUILD)/bench/glyphloom_bench --smoke; \
	 else echo "No benchmarks built."; exit 1; fi

# glyphloom-cli.exe for 64-bit Windows, cross-built with MinGW-w64 against
# FreeType and HarfBuzz built from Debian's sources (tools/build-windows-deps,
# kept in $(WINDOWS_BUILD)/deps), all linked statically.
WINDOWS_BUILD ?= build-windows
windows: deps
	@JOBS=$(JOBS) tools/build-windows-deps $(WINDOWS_BUILD)/deps
	@$(CMAKE) -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.cmake \
	  -DGLYPHLOOM_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_BUILD)/deps/prefix >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build under Wine against this machine's Linux build: the same
# command lines give the same files byte for byte; and the core's unit tests
# that need nothing of Linux, built for Windows (tests/windows).
windows-test: build windows
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows-unit-tests
	@tests/windows/run-wine-tests $(BUILD)/src/cli/glyphloom-cli \
	  $(WINDOWS_BUILD)/src/cli/glyphloom-cli.exe $(WINDOWS_BUILD)/tests/windows/hold-file.exe \
	  $(WINDOWS_BUILD)/src/capi/atlas-example.exe $(WINDOWS_BUILD)/tests/windows/*_test.exe

# $(WINDOWS_BUILD)/glyphloom-windows-x86_64.zip: glyphloom-cli.exe (stripped),
# the licence and a short README.
windows-zip: windows
	@tools/make-windows-zip $(WINDOWS_BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WINDOWS_BUILD)
