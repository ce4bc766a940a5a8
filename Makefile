# Everyday commands. Each installs what it needs first (see scripts/install-deps.sh).
BUILD      ?= build
ASAN_BUILD ?= build-asan
CMAKE_GEN  := -G Ninja
JOBS       ?= $(shell nproc)

.PHONY: all deps build asan test run fuzz format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRIO_SANITIZE=ON -DKESTRIO_X11=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test: the release build (end-to-end tests included), then the sanitizer build.
test: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/kestrio

fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRIO_FUZZ=ON -DKESTRIO_X11=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_datafile
	scripts/fuzz.sh build-fuzz

format:
	find src platform tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
