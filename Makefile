# The front door: `make demo` and `make test` set up, build and run
# everything on a fresh Debian 12 machine.

.PHONY: all deps build deb demo screenshot prompt-screenshot test test-native host-imgui sanitize windows windows-deps windows-test fuzz fuzz-deps valgrind bench bench-deps clean help

all: build

help:
	@echo "make demo    build the host and the plugin, then run the demo match, each line shown"
	@echo "             (make demo, make windows: the build's output only if a step fails, or with V=1)"
	@echo "make test    build, then run every test (the Windows checks too)"
	@echo "make build   configure and build (build/)"
	@echo "make deb     the SDK's Debian package: build/packages/ostrevin-sdk_VERSION_amd64.deb"
	@echo "make host-imgui  the panel's tests with the modding host's Dear ImGui, 1.75 (build-hostimgui/)"
	@echo "make sanitize  the tests again with ASan, UBSan and leak checks (build-asan/)"
	@echo "make bench   build in Release (build-bench/) and run the benchmarks: panel, scale pass, load"
	@echo "make windows cross-build Quorbel.dll, pluginsdk.dll and ostrevin-host.exe (build-windows/)"
	@echo "make valgrind  load, use and unload cycles under memcheck"
	@echo "make fuzz    fuzz the console for FUZZ_SECONDS (default 30) and the overlay for FUZZ_UI_SECONDS"
	@echo "             (default 20) with clang's libFuzzer (build-fuzz/)"
	@echo "make screenshot  draw the overlay with the demo match into docs/overlay.png"
	@echo "make prompt-screenshot  the host's prompt in tmux, drawn into docs/prompt.png"
	@echo "make deps    install the Debian packages that are missing"
	@echo "make clean   remove the build folders"

deps:
	@scripts/install-deps.sh build test ui

build: deps
	cmake --preset native -DQUORBEL_TESTS=ON
	cmake --build --preset native

# make demo and make windows show each step as a line, and the build's own
# output only when a step fails (it is kept in the build folder's logs/), or
# all of it with V=1.
V ?= 0
STEP = V=$(V) scripts/step.sh

# The SDK as a Debian package (cmake/package.cmake): the host, the SDK's
# library, headers, CMake package and pkg-config file under /usr.
deb: build
	cd build && cpack -G DEB

# The demo needs the host and the plugin only: no tests, no test packages.
# A build folder made for the tests before is kept as it is.
demo:
	@scripts/install-deps.sh demo
	@if [ -f build/CMakeCache.txt ]; then $(STEP) build/logs/configure.log "demo: configuring build/" cmake --preset native; \
	 else $(STEP) build/logs/configure.log "demo: configuring build/ without the tests" cmake --preset native -DQUORBEL_TESTS=OFF; fi
	@$(STEP) build/logs/demo-build.log "demo: building the host and the plugin" \
	  cmake --build --preset native --target ostrevin-host Quorbel
	@echo "demo: each line of examples/demo.cfg is shown after '+ ' before it runs"
	@build/bin/ostrevin-host --echo examples/demo.cfg

# The prompt's picture in docs/host.md: the host at its prompt in tmux,
# drawn into docs/prompt.png.
prompt-screenshot: build
	@scripts/install-deps.sh docs
	scripts/prompt-screenshot.sh build/bin/ostrevin-host docs/prompt.png

# The overlay's picture in docs/host.md: the host's overlay, drawn off screen into
# build/overlay.png, then copied over the tracked docs/overlay.png.
screenshot: build
	build/bin/ostrevin-host examples/overlay.cfg
	cp build/overlay.png docs/overlay.png

# The Windows artefacts: MinGW-w64 builds them, Wine runs them.
windows-deps:
	@scripts/install-deps.sh build windows

windows: windows-deps
	@$(STEP) build-windows/logs/configure.log "windows: configuring build-windows/ (MinGW-w64, the host's Dear ImGui 1.75)" \
	  cmake --preset windows
	@$(STEP) build-windows/logs/build.log "windows: building Quorbel.dll, pluginsdk.dll and ostrevin-host.exe" \
	  cmake --build --preset windows
	@echo "windows: made build-windows/plugins/Quorbel.dll (for this project's host, not the game's: docs/windows.md)"

# The benchmarks: a Release build of their own, never run by the tests. The
# run ends with one summary line per figure (docs/performance.md).
bench-deps:
	@scripts/install-deps.sh build ui bench

bench: bench-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BENCH=ON -DQUORBEL_TESTS=OFF
	cmake --build build-bench --target quorbel-bench -j 2
	build-bench/bin/quorbel-bench

test: test-native host-imgui sanitize valgrind windows-test fuzz

test-native: build
	ctest --preset native

# The host, the plugin and the panel's tests built with the modding host's
# own Dear ImGui: the stock 1.75 with the host's extra style colour, made
# from Debian's sources by scripts/fetch-host-imgui.sh and compiled as any
# Dear ImGui tree is, through IMGUI_SOURCE_DIR.
HOST_IMGUI_DIR = $(CURDIR)/build-hostimgui/imgui-host-source
host-imgui: deps
	@mkdir -p build-hostimgui
	cmake --preset host-imgui -DIMGUI_SOURCE_DIR=$$(scripts/fetch-host-imgui.sh $(HOST_IMGUI_DIR))
	cmake --build --preset host-imgui
	ctest --preset host-imgui

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

valgrind: build
	scripts/valgrind.sh build

# Wine is installed with the Windows packages: where it cannot run, this
# stops here, saying why, before the tests that need it.
windows-test: windows
	@WINEPREFIX=$(CURDIR)/build-windows/wineprefix scripts/wine-run.sh --check
	ctest --preset windows

FUZZ_SECONDS ?= 30
FUZZ_UI_SECONDS ?= 20

fuzz-deps:
	@scripts/install-deps.sh build ui fuzz

fuzz: fuzz-deps
	cmake --preset fuzz -DFUZZ_SECONDS=$(FUZZ_SECONDS) -DFUZZ_UI_SECONDS=$(FUZZ_UI_SECONDS)
	cmake --build --preset fuzz
	ctest --preset fuzz

clean:
	rm -rf build build-*
