# Everyday commands. Each installs what it needs first (see scripts/install-deps.sh).
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-win
CMAKE_GEN  := -G Ninja
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

.PHONY: all deps build asan windows dist-windows test run fuzz format clean install uninstall demo bench \
	test-desktops test-desktop deb deb-bookworm deb-trixie

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRIO_SANITIZE=ON -DKESTRIO_X11=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The Windows program, cross-built with MinGW-w64: $(WIN_BUILD)/kestrio.exe, and its tests.
windows: deps
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD) -j $(JOBS)

# What a Windows user downloads: $(WIN_BUILD)/dist/kestrio-<version>-win64.zip (the program
# and a readme) and the installer $(WIN_BUILD)/dist/kestrio-<version>-setup.exe (NSIS).
dist-windows: windows
	cmake --build $(WIN_BUILD) --target dist-windows

# Every test: the release build (end-to-end tests included), the sanitizer build, then the
# Windows build under Wine.
test: build asan windows
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS)

# Kestrio built and tested on newer Debian desktops, each inside a root file system that
# scripts/testbed.sh makes and caches (part of `make test` too):
#   make test-desktops                     every one
#   make test-desktop DESKTOP=sway-trixie  one alone: sway-trixie, sway-session-trixie,
#                                          kde-trixie, gnome-trixie (Debian 13);
#                                          sway-forky, sway-session-forky, kde-forky,
#                                          gnome-forky (Debian testing)
test-desktops: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ctest --test-dir $(BUILD) -L '^desktop$$' --output-on-failure

test-desktop: deps
	@test -n "$(DESKTOP)" || { echo "DESKTOP=sway-trixie, sway-session-trixie, kde-trixie, gnome-trixie, sway-forky, sway-session-forky, kde-forky or gnome-forky"; exit 2; }
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ctest --test-dir $(BUILD) -R '^desktop_$(subst -,_,$(DESKTOP))$$' --output-on-failure

run: build
	@scripts/run.sh $(BUILD)/kestrio

# Every fuzz target (tests/fuzz) for SECONDS (or FUZZ_SECONDS) each, default 60; crashes in
# build-fuzz/fuzz-artifacts/, logs in build-fuzz/fuzz-logs/.
FUZZ_SECONDS ?= 60
fuzz: deps
	FUZZ_JOBS=$(JOBS) scripts/fuzz.sh build-fuzz $(or $(SECONDS),$(FUZZ_SECONDS))

format:
	find src platform tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-fuzz build-deb

# Installs into $(PREFIX) (default /usr/local; PREFIX=~/.local needs no root), with
# DESTDIR=<staging folder> for packaging. See cmake/Install.cmake for what goes where.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, source and binary: build-deb/<release>/kestrio_<version>_<arch>.deb.
# `make deb` builds it on this machine for its own release; `make deb-trixie` (Debian 13) and
# `make deb-bookworm` (Debian 12) in a clean root of that release (scripts/testbed.sh).
deb:
	@scripts/install-deps.sh build
	scripts/deb.sh build-deb

deb-bookworm deb-trixie: deb-%:
	scripts/deb.sh build-deb $*

# Removes what the last `make install` from this build installed (give the same DESTDIR).
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P dist/uninstall.cmake

# A recorded session on a private X display: $(BUILD)/demo/index.html. It runs a build that
# writes its traces (without NDEBUG), kept apart in $(BUILD)/traced; then the Windows program
# under Wine, from $(WIN_BUILD).
demo: deps
	cmake -S . -B $(BUILD)/traced $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g"
	cmake --build $(BUILD)/traced -j $(JOBS) --target kestrio
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD) -j $(JOBS) --target kestrio winprobe
	scripts/demo.sh $(BUILD)/traced/kestrio $(BUILD)/demo $(WIN_BUILD)

# Kestrio beside CopyQ and Parcellite, each on its own private X display: $(BUILD)/bench.
bench: build
	scripts/bench.sh $(BUILD) $(BUILD)/bench
