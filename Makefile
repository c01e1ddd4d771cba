# make run: build and start the program. make test: install what the tests need, then build with
# GCC, with Clang and with the sanitizers, and run every test. make help lists the other targets.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_PACKAGES := cmake g++ make
TEST_PACKAGES := $(BUILD_PACKAGES) clang libclang-rt-dev libgtest-dev libvterm-dev nlohmann-json3-dev \
  pkg-config build-essential debhelper dpkg-dev devscripts lintian man-db mandoc desktop-file-utils \
  appstream
DEB_PACKAGES := $(BUILD_PACKAGES) build-essential debhelper dpkg-dev
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600
# make deb's output directory (the package lands here, its build under $(DEB_DIR)/deb) and the
# package's Maintainer (empty: debian/control's).
DEB_DIR ?= build
MAINTAINER ?=
export MAINTAINER
# A newly booted machine often runs its own upgrades: apt-get waits for them instead of failing.
APT_GET := apt-get -o DPkg::Lock::Timeout=60

# Installs what $(2) needs when run as root; otherwise prints the one apt-get line that installs it
# and fails. $(1): Debian packages. $(3): commands that must be on PATH, as command:package, the
# package wanted only where the command is missing (nodesource's nodejs brings its own npm, beside
# which Debian's npm cannot be installed).
define require_packages
	@missing=; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	for c in $(3); do \
	  command -v $${c%%:*} >/dev/null || missing="$$missing $${c#*:}"; \
	done; \
	missing=$${missing# }; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    $(APT_GET) update && DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y $$missing; \
	  else \
	    echo "Missing Debian packages for $(2). Install them with:"; \
	    echo "  sudo $(APT_GET) install -y $$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

.PHONY: help build build-deps run install uninstall deb test deps test-gcc test-clang test-sanitize test-fuzz fuzz \
  fuzz-build bench bench-deps bench-web clean web test-web test-web-units web-deps test-web-deps

define help_text
make run            build build/addrmodes and start it in build/, beside its wm.h
make build          build build/addrmodes only
make test           every test: GCC, Clang, sanitizer builds and the fuzzers; one summary
make test-gcc       one build's tests (also test-clang, test-sanitize); test-fuzz: each fuzzer 20 s
make fuzz           each fuzzer for FUZZ_SECONDS (600); fuzz-build only builds them
make install        install what make build built into PREFIX (/usr/local), under DESTDIR if given
make uninstall      remove what make install put into the same PREFIX and DESTDIR
make deb            build/addrmodes_<version>_<arch>.deb with debhelper (MAINTAINER="Name <mail>")
make web            the web page: the folder build/web/ and the one file build/web/addrmodes.html
make test-web       the web page's tests: its pure parts in Node.js, and the page in Chromium
make test-web-units the web page's pure parts alone, in Node.js (no build, no browser)
make bench          the benchmarks, ending with a table of figures and peers
make bench-web      the page's benchmark alone: the page beside its floor page
make deps           the tests' packages (also build-deps, web-deps, test-web-deps, bench-deps)
make clean          remove build/
make help           this list
endef

help:
	$(info $(help_text))@:

build-deps:
	$(call require_packages,$(BUILD_PACKAGES),the program's build)

build: build-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF
	cmake --build build -j$(JOBS) --target addrmodes

# Exit code 1 is the program's normal end (Alt+X, then y): make run succeeds. Any other code is
# named on a line of its own, and make then fails with it ("Error N", make's own exit status 2).
# Ctrl+C reaches make too (the terminal signals its whole foreground group): after the same two
# lines for the program's 255, make ends by that SIGINT (exit status 130).
run: build
	@cd build && { ./addrmodes; status=$$?; [ $$status = 1 ] || { echo "addrmodes ended with exit code $$status" >&2; exit $$status; }; }

# make install [PREFIX=/usr/local] [DESTDIR=...]: the install rules of CMakeLists.txt, for what
# make build built; when nothing is built yet, it builds first. So `sudo make install` after a
# user's make build neither configures nor builds as root in the user's tree, and leaves nothing
# there (CMake's install_manifest.txt is removed: make uninstall reads the record installed with
# the files instead).
install:
	@[ -x build/addrmodes ] && [ -f build/cmake_install.cmake ] || $(MAKE) --no-print-directory build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"
	@rm -f build/install_manifest.txt

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DADDRMODES_PREFIX="$(PREFIX)" -P packaging/uninstall.cmake

# The Debian package (debian/: debhelper, its CMake build system), built by dpkg-buildpackage from
# a copy of the tree in $(DEB_DIR)/deb/addrmodes, so that what it writes beside the tree stays in
# $(DEB_DIR)/deb; the packages are moved to $(DEB_DIR). The last line names the package.
DEB_COPY = $(DEB_DIR)/deb/addrmodes
deb:
	$(call require_packages,$(DEB_PACKAGES),the Debian package)
	rm -rf "$(DEB_DIR)/deb" && mkdir -p "$(DEB_COPY)"
	tar -c --exclude=./build --exclude=./.git --exclude=./web/node_modules --exclude='./obj-*' \
	  --exclude=./debian/addrmodes --exclude=./debian/.debhelper --exclude=./debian/files \
	  --exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp -f - . | \
	  tar -x -C "$(DEB_COPY)" -f -
	@if [ -n "$$MAINTAINER" ]; then \
	  cd "$(DEB_COPY)/debian" && \
	  awk '/^Maintainer:/ { print "Maintainer: " ENVIRON["MAINTAINER"]; next } { print }' control >control.new && \
	  awk '!done && /^ -- / { sub(/^ -- .*>  /, " -- " ENVIRON["MAINTAINER"] "  "); done = 1 } { print }' \
	    changelog >changelog.new && mv control.new control && mv changelog.new changelog; \
	fi
	cd "$(DEB_COPY)" && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS dpkg-buildpackage -b -us -uc -j$(JOBS)
	mv "$(DEB_DIR)"/deb/*.deb "$(DEB_DIR)/"
	@ls "$(DEB_DIR)"/addrmodes_*.deb

deps:
	$(call require_packages,$(TEST_PACKAGES),the tests)

# One build directory per compiler; each runs the whole suite. ctest's output is kept in the build
# directory's ctest.log for make test's summary.
define test_build
	@rm -f build/test-$(1)/ctest.log
	cmake -S . -B build/test-$(1) $(2)
	cmake --build build/test-$(1) -j$(JOBS)
	cd build/test-$(1) && set -o pipefail && $(3) ctest --output-on-failure -j$(JOBS) 2>&1 | tee ctest.log
endef

test-gcc: deps
	$(call test_build,gcc,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++)

test-clang: deps
	$(call test_build,clang,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++)

test-sanitize: deps
	$(call test_build,sanitize,-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DADDRMODES_SANITIZE=ON,\
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)

# Every build and the fuzzers, each to its end whatever the others did; then one summary, whose last
# line is "N passed, N failed" (a fuzzer is one test). make fails when anything failed.
TEST_BUILDS := gcc clang sanitize
test: deps
	@rm -f build/fuzz/*.log; failed=0; \
	for t in $(addprefix test-,$(TEST_BUILDS)) test-fuzz; do \
	  $(MAKE) --no-print-directory $$t || failed=1; \
	done; \
	tests/summary.sh build $(TEST_BUILDS) -- $(FUZZ_TARGETS) || failed=1; \
	exit $$failed

# ---- Fuzzing: clang's libFuzzer with the sanitizers, in build/fuzz; the targets and their seed
# inputs are in tests/fuzz. test-fuzz runs each target for 20 s; fuzz runs each for FUZZ_SECONDS
# (make fuzz FUZZ_SECONDS=3600). New inputs go to build/fuzz/corpus/<target>, crashing inputs to
# build/fuzz/crash-*; the seeds in tests/fuzz/corpus are only read.
FUZZ_TARGETS := key_decoder program_keys theory_file

fuzz-build: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DADDRMODES_SANITIZE=ON -DADDRMODES_FUZZ=ON -DADDRMODES_TESTS=OFF
	cmake --build build/fuzz -j$(JOBS)

# Each target's output goes to build/fuzz/<target>.log, its last lines shown when it fails.
test-fuzz: FUZZ_SECONDS = 20
test-fuzz fuzz: fuzz-build
	@failed=0; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  case $$t in theory_file) length=16384;; *) length=4096;; esac; \
	  echo "fuzz_$$t for $(FUZZ_SECONDS) s (output in build/fuzz/$$t.log)"; \
	  if build/fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$length \
	       -artifact_prefix=build/fuzz/ build/fuzz/corpus/$$t tests/fuzz/corpus/$$t >build/fuzz/$$t.log 2>&1; then \
	    grep '^Done [0-9]* runs' build/fuzz/$$t.log; \
	  else \
	    failed=1; echo "fuzz_$$t failed:"; tail -n 40 build/fuzz/$$t.log; \
	  fi; \
	done; exit $$failed

# ---- The web build: the same program, configured for Emscripten (emcmake cmake, in build/web-cmake),
# in one folder (build/web) that any static web server can serve (with a gzip and a brotli copy
# beside each file, for servers that send those as they are), and the same page as one
# self-contained file (build/web/addrmodes.html) that works opened straight from disk. The page's
# terminal is xterm.js with its WebGL renderer, pinned in web/package-lock.json. The page shows the
# program's title frame before any script: the build takes it from the native program (make
# build), as the program writes it.
WEB_DIR := build/web
WEB_CMAKE_DIR := build/web-cmake
WEB_PACKAGES := emscripten fonts-dejavu-core fonttools python3-brotli librsvg2-bin cmake g++ make
TEST_WEB_PACKAGES := $(WEB_PACKAGES) chromium
# The commands the page's build runs beside Debian's packages: Node.js and npm (see require_packages).
WEB_COMMANDS := node:nodejs npm:npm
# Debian's emscripten finds its JavaScript tools (acorn, ...) only through NODE_PATH. The folder is
# looked up when the recipe runs: on a fresh machine it appears only once web-deps has installed
# emscripten.
EMSCRIPTEN_ENV = NODE_PATH="$$(for d in /usr/share/nodejs /usr/lib/nodejs; do [ -d $$d ] && echo $$d && break; done)"
WEB_FONT := /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
# The page's font: DejaVu Sans Mono cut down (fonttools' pyftsubset) to the characters the page can
# show (web/font_glyphs.mjs lists them), as WOFF2 (brotli, from python3-brotli); without its
# hinting, which halves it (Chromium draws the page the same, pixel for pixel, with or without).
# index.html holds it inside its style sheet (web/bundle.mjs puts it there).
WEB_FONT_SUBSET := $(WEB_CMAKE_DIR)/DejaVuSansMono.woff2
XTERM := web/node_modules/@xterm/xterm
XTERM_WEBGL := web/node_modules/@xterm/addon-webgl
# The page's files as they are; its scripts are bundled from its modules (web/src) by esbuild,
# pinned in web/package-lock.json, and index.html is written from web/index.html with what comes
# before any script inline (web/bundle.mjs says which file holds what). web/src/page_files.js lists
# every file of the folder.
WEB_PAGE_FILES := manifest.webmanifest
# The installed page's icons, from the program's icon (librsvg's rsvg-convert): as it is, and
# maskable (on the program's blue to the edges, the icon inside the middle 80 %, which every mask
# leaves).
WEB_ICON := data/addrmodes.svg
define web_icons
	for size in 192 512; do \
	  rsvg-convert -w $$size -h $$size $(WEB_ICON) -o $(WEB_DIR)/icon-$$size.png && \
	  inner=$$((size * 68 / 100)) && \
	  rsvg-convert -w $$inner -h $$inner --page-width $$size --page-height $$size \
	    --left $$(((size - inner) / 2)) --top $$(((size - inner) / 2)) -b '#0000aa' $(WEB_ICON) \
	    -o $(WEB_DIR)/icon-maskable-$$size.png || exit 1; \
	done
endef

web-deps:
	$(call require_packages,$(WEB_PACKAGES),the web build,$(WEB_COMMANDS))

test-web-deps:
	$(call require_packages,$(TEST_WEB_PACKAGES),the web build and its tests,$(WEB_COMMANDS))

web: web-deps build web/node_modules/.package-lock.json
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_CMAKE_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DADDRMODES_TESTS=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(CURDIR)/$(WEB_DIR)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_CMAKE_DIR) -j$(JOBS) --target addrmodes
	cp $(XTERM)/lib/xterm.js $(XTERM)/css/xterm.css $(XTERM_WEBGL)/lib/addon-webgl.js $(WEB_DIR)/
	cp $(XTERM)/LICENSE $(WEB_DIR)/xterm-LICENSE.txt
	cp $(XTERM_WEBGL)/LICENSE $(WEB_DIR)/addon-webgl-LICENSE.txt
	cp $(addprefix web/,$(WEB_PAGE_FILES)) data/wm.h $(WEB_DIR)/
	$(web_icons)
	node web/font_glyphs.mjs > $(WEB_CMAKE_DIR)/font-unicodes.txt
	pyftsubset $(WEB_FONT) --unicodes-file=$(WEB_CMAKE_DIR)/font-unicodes.txt --no-hinting \
	  --drop-tables+=FFTM --flavor=woff2 --output-file=$(WEB_FONT_SUBSET)
	{ echo "The page's font (inside index.html) is DejaVu Sans Mono of Debian's fonts-dejavu-core, cut"; \
	  echo "down to the characters this page shows. Its licence:"; echo; \
	  cat /usr/share/doc/fonts-dejavu-core/copyright; } > $(WEB_DIR)/DejaVu-LICENSE.txt
	node web/bundle.mjs $(WEB_DIR) build/addrmodes $(WEB_FONT_SUBSET)
	node web/one_file.mjs $(WEB_DIR)
	node web/compress.mjs $(WEB_DIR)

web/node_modules/.package-lock.json: web/package.json web/package-lock.json | web-deps
	cd web && npm ci --no-audit --no-fund

# The page's tests: those of its pure parts (web/tests/units: the size search, the converter of
# teachers' texts, the screen reader's reading, ...) need Node.js alone; the browser tests
# (web/tests) run headless Chromium (Debian's) driven by playwright-core, against build/web.
test-web-units:
	$(call require_packages,,the page's unit tests,node:nodejs)
	node --test web/tests/units/

test-web: test-web-deps web
	node --test web/tests/

# ---- The benchmarks (bench/): decoded keys through the program, bytes per frame against a bound
# from libvterm's pictures, ncurses and a naive redraw, start-up and a menu key in a
# pseudo-terminal beside a minimal ncurses menu and a C floor, idle, a huge theory file beside dd,
# and the page beside its floor page in headless Chromium; one summary table of figures, peers and
# ratios at the end. bench-web runs the page's part alone.
BENCH_PACKAGES := cmake g++ make pkg-config libbenchmark-dev libncurses-dev libvterm-dev valgrind

bench-deps:
	$(call require_packages,$(BENCH_PACKAGES),the benchmarks)

bench: bench-deps test-web-deps web
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF -DADDRMODES_BENCH=ON
	cmake --build build/bench -j$(JOBS)
	bench/run_benchmarks.sh build/bench $(WEB_DIR)

bench-web: test-web-deps web build
	node bench/page_load.mjs $(WEB_DIR) build/addrmodes

clean:
	rm -rf build
