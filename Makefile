# make run: build and start the program. make test: install what the tests need, then build with
# GCC, with Clang and with the sanitizers, and run every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_PACKAGES := cmake g++ clang libclang-rt-dev libgtest-dev libvterm-dev nlohmann-json3-dev pkg-config make \
  dpkg-dev lintian man-db mandoc
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600

# Installs the Debian packages $(1) that are missing when run as root; otherwise prints the exact
# apt-get line for them and fails. $(2) says what needs them.
define require_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "$(2) need these Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y $$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

.PHONY: build run install deb test deps test-gcc test-clang test-sanitize test-fuzz fuzz fuzz-build bench bench-deps clean web test-web \
  web-deps test-web-deps

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF
	cmake --build build -j$(JOBS) --target addrmodes

# Exit code 1 is the program's normal end (Alt+X, then y): success here; every other code is passed on.
run: build
	cd build && { ./addrmodes; status=$$?; [ $$status = 1 ] || exit $$status; }

# make install [PREFIX=/usr/local] [DESTDIR=...]: the install rules of CMakeLists.txt.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# build/addrmodes_<version>_<arch>.deb, from the same install rules, built in build/deb with
# Debian's build flags (dpkg-buildflags, all hardening on).
deb:
	$(call require_packages,cmake g++ make dpkg-dev,The Debian package)
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF \
	  "-DADDRMODES_DEB_DIR=$(CURDIR)/build" \
	  "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build/deb -j$(JOBS) --target deb

deps:
	$(call require_packages,$(TEST_PACKAGES),The tests)

# One build directory per compiler; each runs the whole suite.
test-gcc: deps
	cmake -S . -B build/test-gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++
	cmake --build build/test-gcc -j$(JOBS)
	cd build/test-gcc && ctest --output-on-failure -j$(JOBS)

test-clang: deps
	cmake -S . -B build/test-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/test-clang -j$(JOBS)
	cd build/test-clang && ctest --output-on-failure -j$(JOBS)

test-sanitize: deps
	cmake -S . -B build/test-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DADDRMODES_SANITIZE=ON
	cmake --build build/test-sanitize -j$(JOBS)
	cd build/test-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

test: test-gcc test-clang test-sanitize test-fuzz

# ---- Fuzzing: clang's libFuzzer with the sanitizers, in build/fuzz; the targets and their seed
# inputs are in tests/fuzz. test-fuzz runs each target for 20 s; fuzz runs each for FUZZ_SECONDS
# (make fuzz FUZZ_SECONDS=3600). New inputs go to build/fuzz/corpus/<target>, crashing inputs to
# build/fuzz/crash-*; the seeds in tests/fuzz/corpus are only read.
FUZZ_TARGETS := key_decoder program_keys theory_file

fuzz-build: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DADDRMODES_SANITIZE=ON -DADDRMODES_FUZZ=ON -DADDRMODES_TESTS=OFF
	cmake --build build/fuzz -j$(JOBS)

test-fuzz: FUZZ_SECONDS = 20
test-fuzz fuzz: fuzz-build
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  case $$t in theory_file) length=16384;; *) length=4096;; esac; \
	  build/fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$length \
	    -artifact_prefix=build/fuzz/ build/fuzz/corpus/$$t tests/fuzz/corpus/$$t; \
	done

# ---- The web build: the same program, configured for Emscripten (emcmake cmake, in build/web-cmake),
# in one folder (build/web) that any static web server can serve, and the same page as one
# self-contained file (build/web/addrmodes.html) that works opened straight from disk. The page's
# terminal is xterm.js with its WebGL renderer, pinned in web/package-lock.json.
WEB_DIR := build/web
WEB_CMAKE_DIR := build/web-cmake
WEB_PACKAGES := emscripten fonts-dejavu-core fonttools python3-brotli cmake make
TEST_WEB_PACKAGES := $(WEB_PACKAGES) chromium
# Debian's emscripten finds its JavaScript tools (acorn, ...) only through NODE_PATH.
DEBIAN_NODE_MODULES := $(firstword $(wildcard /usr/share/nodejs /usr/lib/nodejs))
EMSCRIPTEN_ENV := NODE_PATH=$(DEBIAN_NODE_MODULES)
WEB_FONT := /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
# The page's font: DejaVu Sans Mono cut down (fonttools' pyftsubset) to the characters the page can
# show (web/font_glyphs.mjs lists them), as WOFF2 (brotli, from python3-brotli); without its
# hinting, which halves it (Chromium draws the page the same, pixel for pixel, with or without).
WEB_FONT_SUBSET := $(WEB_DIR)/DejaVuSansMono.woff2
XTERM := web/node_modules/@xterm/xterm
XTERM_WEBGL := web/node_modules/@xterm/addon-webgl
WEB_PAGE_FILES := index.html page.js page.css

web-deps:
	$(call require_packages,$(WEB_PACKAGES),The web build)

test-web-deps:
	$(call require_packages,$(TEST_WEB_PACKAGES),The web build and its tests)

web: web-deps web/node_modules/.package-lock.json
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_CMAKE_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DADDRMODES_TESTS=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/$(WEB_DIR)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_CMAKE_DIR) -j$(JOBS) --target addrmodes
	cp $(XTERM)/lib/xterm.js $(XTERM)/css/xterm.css $(XTERM_WEBGL)/lib/addon-webgl.js $(WEB_DIR)/
	cp $(XTERM)/LICENSE $(WEB_DIR)/xterm-LICENSE.txt
	cp $(XTERM_WEBGL)/LICENSE $(WEB_DIR)/addon-webgl-LICENSE.txt
	cp $(addprefix web/,$(WEB_PAGE_FILES)) data/wm.h $(WEB_DIR)/
	node web/font_glyphs.mjs > $(WEB_CMAKE_DIR)/font-unicodes.txt
	pyftsubset $(WEB_FONT) --unicodes-file=$(WEB_CMAKE_DIR)/font-unicodes.txt --no-hinting \
	  --drop-tables+=FFTM --flavor=woff2 --output-file=$(WEB_FONT_SUBSET)
	{ echo "DejaVuSansMono.woff2 is DejaVu Sans Mono of Debian's fonts-dejavu-core, cut down to the"; \
	  echo "characters this page shows. Its licence:"; echo; \
	  cat /usr/share/doc/fonts-dejavu-core/copyright; } > $(WEB_DIR)/DejaVu-LICENSE.txt
	node web/one_file.mjs $(WEB_DIR)

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund

# The browser tests: headless Chromium (Debian's) driven by playwright-core, against build/web.
test-web: test-web-deps web
	node --test web/tests/

# ---- The benchmarks (bench/): decoded keys through the program, bytes per frame against a bound
# from libvterm's pictures, ncurses and a naive redraw, start-up and a menu key in a
# pseudo-terminal beside ncurses and a C floor, idle, a huge theory file beside dd; one summary
# table of figures, peers and ratios at the end.
BENCH_PACKAGES := cmake g++ make pkg-config libbenchmark-dev libncurses-dev libvterm-dev valgrind

bench-deps:
	$(call require_packages,$(BENCH_PACKAGES),The benchmarks)

bench: bench-deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF -DADDRMODES_BENCH=ON
	cmake --build build/bench -j$(JOBS)
	bench/run_benchmarks.sh build/bench

clean:
	rm -rf build
