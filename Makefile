# make run: build and start the program. make test: install what the tests need, then build with
# GCC, with Clang and with the sanitizers, and run every test. make help lists the other targets.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# What the build runs, looked for as commands (command:package, the Debian package wanted only
# where the command is missing): a cmake or a compiler installed from elsewhere serves as well.
BUILD_COMMANDS := cmake:cmake c++:g++ make:make
# The package builds need Debian's own cmake (dpkg-buildpackage checks Build-Depends); their unit
# and program tests need the packages in debian/control's <!nocheck> Build-Depends.
DEB_PACKAGES := cmake build-essential debhelper dpkg-dev
DEB_CHECK_PACKAGES := libgtest-dev libvterm-dev nlohmann-json3-dev pkg-config
RPM_COMMANDS := rpmbuild:rpm $(BUILD_COMMANDS)
TEST_PACKAGES := $(DEB_PACKAGES) $(DEB_CHECK_PACKAGES) g++ clang libclang-rt-dev devscripts lintian \
  man-db mandoc desktop-file-utils appstream rpm rpmlint
TEST_COMMANDS := $(BUILD_COMMANDS) ctest:cmake
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600
# make deb's and make rpm's output directories (the package lands here, its build under
# $(DEB_DIR)/deb, $(RPM_DIR)/rpm), and the Debian package's Maintainer (empty: debian/control's).
DEB_DIR ?= build
RPM_DIR ?= build
MAINTAINER ?=
export MAINTAINER

# Installs what $(2) needs when run as root; otherwise prints the one line that installs it and
# fails. $(1): Debian packages. $(3): commands that must be on PATH, as command:package.
define require_packages
	@packaging/require_packages.sh "$(2)" "$(1)" "$(3)"
endef

.PHONY: help build build-deps run install uninstall deb rpm rpm-deps test deps test-gcc test-clang \
  test-sanitize test-fuzz fuzz fuzz-build bench bench-deps bench-web clean web test-web \
  test-web-units web-deps test-web-deps scorm

define help_text
make run            build build/addrmodes and start it in build/, beside its wm.h
make build          build build/addrmodes only
make build-deps     install (or name) the packages that make build needs
make test           every test: GCC, Clang, sanitizer builds and the fuzzers; one summary
make deps           install (or name) the packages that make test needs
make test-gcc       the tests of the GCC build alone
make test-clang     the tests of the Clang build alone
make test-sanitize  the tests of the AddressSanitizer and UndefinedBehaviorSanitizer build alone
make test-fuzz      each fuzzer for 20 s
make fuzz           each fuzzer for FUZZ_SECONDS (600), keeping new inputs in build/fuzz/corpus
make fuzz-build     build the fuzzers only
make install        install what make build built into PREFIX (/usr/local), under DESTDIR if given
make uninstall      remove what make install put into the same PREFIX and DESTDIR
make deb            build/addrmodes_<version>_<arch>.deb with debhelper (MAINTAINER="Name <mail>")
make rpm            build/addrmodes-<version>-1.<arch>.rpm with rpmbuild
make rpm-deps       install (or name) the packages that make rpm needs
make web            the web page: the folder build/web/ and the one file build/web/addrmodes.html
make web-deps       install (or name) the packages that make web needs
make scorm          build/addrmodes-scorm12.zip: the page as a SCORM 1.2 package for a course
make test-web       the web page's tests: its pure parts in Node.js, and the page in Chromium
make test-web-units the web page's pure parts alone, in Node.js (no build, no browser)
make test-web-deps  install (or name) the packages that make test-web needs
make bench          the benchmarks, ending with a table of figures and peers
make bench-deps     install (or name) the packages that make bench needs
make bench-web      the page's benchmark alone: the page beside its floor page
make clean          remove build/
make help           this list
endef

help:
	$(info $(help_text))@:

build-deps:
	$(call require_packages,,the program's build,$(BUILD_COMMANDS))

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

# The tree as the packages are built from it: without the builds, git's own files, the page's npm
# modules and what a package build in the tree itself (dpkg-buildpackage) leaves there.
SOURCE_EXCLUDES := --exclude=./build --exclude=./.git --exclude=./web/node_modules --exclude='./obj-*' \
  --exclude=./debian/addrmodes --exclude=./debian/.debhelper --exclude=./debian/files \
  --exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp
# The one place of the version: the latest entry of debian/changelog.
VERSION = $(shell sed -n '1s/^addrmodes (\([^ ]*\)) .*/\1/p' debian/changelog)

# The Debian package (debian/: debhelper, its CMake build system), built by dpkg-buildpackage from
# a copy of the tree in $(DEB_DIR)/deb/addrmodes, so that what it writes beside the tree stays in
# $(DEB_DIR)/deb; the packages are moved to $(DEB_DIR). The last line names the package. Its build
# runs the unit and program tests; DEB_BUILD_OPTIONS=nocheck builds without them (and without
# their packages: the nocheck build profile).
DEB_COPY = $(DEB_DIR)/deb/addrmodes
DEB_NOCHECK = $(filter nocheck,$(DEB_BUILD_OPTIONS))
deb:
	$(call require_packages,$(DEB_PACKAGES) $(if $(DEB_NOCHECK),,$(DEB_CHECK_PACKAGES)),the Debian package)
	@[ -z "$$MAINTAINER" ] || packaging/set_maintainer.sh "$$MAINTAINER"
	rm -rf "$(DEB_DIR)/deb" && mkdir -p "$(DEB_COPY)"
	tar -c $(SOURCE_EXCLUDES) -f - . | tar -x -C "$(DEB_COPY)" -f -
	@[ -z "$$MAINTAINER" ] || packaging/set_maintainer.sh "$$MAINTAINER" "$(DEB_COPY)/debian"
	cd "$(DEB_COPY)" && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS \
	  dpkg-buildpackage -b -us -uc -j$(JOBS) $(if $(DEB_NOCHECK),-Pnocheck)
	mv "$(DEB_DIR)"/deb/*.deb "$(DEB_DIR)/"
	@ls "$(DEB_DIR)"/addrmodes_*.deb

# The RPM for the RPM-based distributions (packaging/addrmodes.spec), built by rpmbuild (Debian's
# rpm package has it; the build's own packages are looked for as commands, as for make build) from
# a source archive of the tree in $(RPM_DIR)/rpm/SOURCES; the package is moved to $(RPM_DIR). The
# spec's Version must be debian/changelog's. The last line names the package.
RPM_TOP = $(RPM_DIR)/rpm
rpm-deps:
	$(call require_packages,,the RPM,$(RPM_COMMANDS))

rpm: rpm-deps
	@spec=$$(sed -n 's/^Version:[[:space:]]*//p' packaging/addrmodes.spec); \
	if [ "$$spec" != "$(VERSION)" ]; then \
	  echo "packaging/addrmodes.spec has Version $$spec, debian/changelog $(VERSION): they must agree" >&2; \
	  exit 1; \
	fi
	rm -rf "$(RPM_TOP)" && mkdir -p "$(RPM_TOP)/SOURCES"
	tar -c $(SOURCE_EXCLUDES) --transform='s,^\.,addrmodes-$(VERSION),' -f - . | \
	  gzip -n >"$(RPM_TOP)/SOURCES/addrmodes-$(VERSION).tar.gz"
	@[ -z "$$MAINTAINER" ] || packaging/set_maintainer.sh "$$MAINTAINER"
	packager=$${MAINTAINER:-$$(sed -n 's/^Maintainer: //p' debian/control)}; \
	env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS rpmbuild -bb --nodeps \
	  --define "_topdir $$(realpath "$(RPM_TOP)")" --define "_smp_build_ncpus $(JOBS)" \
	  --define "packager $${packager//%/%%}" --define "_build_id_links none" \
	  --define "__brp_compress bash %{_rpmconfigdir}/brp-compress %{?_prefix}" \
	  packaging/addrmodes.spec
	mv "$(RPM_TOP)"/RPMS/*/*.rpm "$(RPM_DIR)/"
	@ls "$(RPM_DIR)"/addrmodes-$(VERSION)-*.rpm

deps:
	$(call require_packages,$(TEST_PACKAGES),the tests,$(TEST_COMMANDS))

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
WEB_PACKAGES := emscripten fonts-dejavu-core fonttools python3-brotli librsvg2-bin
TEST_WEB_PACKAGES := $(WEB_PACKAGES) chromium
# The commands the page's build runs beside Debian's packages: Node.js and npm, cmake and make (see
# packaging/require_packages.sh).
WEB_COMMANDS := node:nodejs npm:npm cmake:cmake make:make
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
	cp web/node_modules/jschardet/LICENSE $(WEB_DIR)/jschardet-LICENSE.txt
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

# The page as a SCORM 1.2 package, the activity a learning system (Moodle, ...) tracks: the files
# of the page's folder and an imsmanifest.xml, zipped by fflate (pinned in web/package-lock.json);
# web/src/scorm_package.js says what it holds.
SCORM_PACKAGE := build/addrmodes-scorm12.zip

scorm: web
	node web/scorm_package.mjs $(WEB_DIR) $(SCORM_PACKAGE)

# The page's tests: those of its pure parts (web/tests/units: the size search, the converter of
# teachers' texts with its detector of encodings, the screen reader's reading, ...) need Node.js
# and the page's npm packages alone; the browser tests (web/tests) run headless Chromium (Debian's)
# driven by playwright-core, against build/web.
# The npm packages without the rest of the web build's (-o: web-deps is not made).
test-web-units:
	$(call require_packages,,the page's unit tests,$(WEB_COMMANDS))
	$(MAKE) --no-print-directory -o web-deps web/node_modules/.package-lock.json
	node --test web/tests/units/

test-web: test-web-deps web scorm
	node --test web/tests/

# ---- The benchmarks (bench/): decoded keys through the program, bytes per frame against a bound
# from libvterm's pictures, ncurses and a naive redraw, start-up and a menu key in a
# pseudo-terminal beside a minimal ncurses menu and a C floor, idle, a huge theory file beside dd,
# and the page beside its floor page and taking a burst of typed input in headless Chromium; one
# summary table of figures, peers and ratios at the end. bench-web runs the page's part alone.
BENCH_PACKAGES := pkg-config libbenchmark-dev libncurses-dev libvterm-dev valgrind

bench-deps:
	$(call require_packages,$(BENCH_PACKAGES),the benchmarks,$(BUILD_COMMANDS))

bench: bench-deps test-web-deps web
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF -DADDRMODES_BENCH=ON
	cmake --build build/bench -j$(JOBS)
	bench/run_benchmarks.sh build/bench $(WEB_DIR)

bench-web: test-web-deps web build
	node bench/page_load.mjs $(WEB_DIR) build/addrmodes
	node bench/page_input.mjs $(WEB_DIR)

clean:
	rm -rf build
