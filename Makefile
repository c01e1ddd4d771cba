# make run: build and start the program. make test: install what the tests need, then build with
# GCC, with Clang and with the sanitizers, and run every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_PACKAGES := cmake g++ clang libgtest-dev libvterm-dev pkg-config make
FUZZ_SECONDS ?= 600

.PHONY: build run test deps test-gcc test-clang test-sanitize fuzz bench clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DADDRMODES_TESTS=OFF
	cmake --build build -j$(JOBS) --target addrmodes

run: build
	cd build && ./addrmodes

deps:
	@missing=$$(for p in $(TEST_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "The tests need these Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y $$missing"; \
	    exit 1; \
	  fi; \
	fi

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

test: test-gcc test-clang test-sanitize

clean:
	rm -rf build
