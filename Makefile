# SPDX-License-Identifier: MIT
# Shortcuts; CMake does the real work. Every path is quoted, so BUILD may
# hold a space.
BUILD ?= build
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
MAKEFLAGS += --no-print-directory
# Without -j, make builds with one job per core, whatever variables it is
# given; make -jN hands its own job slots down, which the + on each build
# line lets the build take.
JOBS = $(if $(filter -j% --jobserver%,$(MAKEFLAGS)),,-j$(shell nproc))

.PHONY: all compiler configure run test bench breaches sanitize fuzz lint install package dist clean

# $(call need,COMMAND=PACKAGE ...) stops, naming the packages to install,
# when a command is missing.
missing = $(sort $(foreach pair,$(1),$(if $(shell command -v $(firstword $(subst =, ,$(pair)))),,$(lastword $(subst =, ,$(pair))))))
need = @$(if $(call missing,$(1)),echo "missing tools: apt-get install $(call missing,$(1))" >&2; exit 1,:)

all: configure
	@+cmake --build "$(BUILD)" $(JOBS)

# A build directory keeps the compiler it was first configured with, so a
# CXX that names another compiler stops make instead of going unheeded.
compiler:
	@configured=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$(BUILD)/CMakeCache.txt" 2>/dev/null); \
	if [ -n "$$configured" ] && [ "$(origin CXX)" != default ] && \
	    [ "$$(realpath "$$configured")" != "$$(realpath -q "$$(command -v $(firstword $(CXX)))")" ]; then \
	    echo "$(BUILD) is configured with $$configured, not $(CXX); for a build directory of its own: make BUILD=build-$(notdir $(firstword $(CXX))) CXX=$(CXX)" >&2; exit 1; fi

# A build directory is configured once; after that its own build
# reconfigures when a CMake file changes. What configuring says goes to
# standard error, as does what make run's build says.
configure: compiler
	@test -f "$(BUILD)/cmake_install.cmake" || cmake -S . -B "$(BUILD)" >&2

# Only the program: nothing else stands between a new user and the menu,
# and standard output holds the program's output alone.
run: configure
	@+cmake --build "$(BUILD)" $(JOBS) --target stackmenu >&2
	@"$(BUILD)/stackmenu"

# Configured again (quietly) first, so that test tools installed since are
# found. Without them the one test there is names the packages to install.
test: compiler
	@cmake -S . -B "$(BUILD)" >/dev/null
	@+cmake --build "$(BUILD)" $(JOBS)
	ctest --test-dir "$(BUILD)" --output-on-failure --no-tests=error -j2

# REFERENCE=another/stackmenu, or its build directory, is measured beside.
bench: configure
	$(call need,python3=python3)
	@+cmake --build "$(BUILD)" $(JOBS) --target stackmenu baseline
	python3 bench/bench.py "$(BUILD)/stackmenu" "$(BUILD)/baseline" $(if $(REFERENCE),"$(REFERENCE)")

# Each breach of tests/breaches/ planted in a copy of the tree in BUILD, and
# caught by the check it names.
breaches:
	$(call need,python3=python3 patch=patch)
	@bash tests/run_breaches.sh "$(BUILD)/breaches" tests/breaches/*.patch

# Any sanitizer report stops the program and fails its test. LeakSanitizer
# cannot run under strace, which the cases that inject a fault use, and
# would find nothing: the program allocates no memory at all.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSTACKMENU_SANITIZE=ON -DSTACKMENU_HARDEN=OFF
	@+cmake --build build-sanitize $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j2

# AFL++ builds the program with AddressSanitizer and UndefinedBehaviorSanitizer,
# so a fault that does not crash a plain build still stops it.
AFL_SANITIZERS = AFL_USE_ASAN=1 AFL_USE_UBSAN=1
fuzz:
	$(call need,afl-clang-fast++=afl++ afl-fuzz=afl++ python3=python3)
	$(AFL_SANITIZERS) cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=afl-clang-fast++ \
	    -DBUILD_TESTING=OFF -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF -DSTACKMENU_HARDEN=OFF
	@+$(AFL_SANITIZERS) cmake --build build-fuzz $(JOBS) --target stackmenu
	python3 tests/fuzz.py build-fuzz/stackmenu tests/dialogues.txt build-fuzz/findings $(FUZZ_SECONDS)

SOURCES = $(wildcard src/*.cpp src/*.hpp tests/*.cpp bench/*.cpp)

# Silent when clean, a first configure too. clang-tidy reads the compile
# commands of the build, whose link-time optimisation flags it does not know,
# and takes those of a like file for one the build leaves out (the unit test,
# where the tests are off or a test tool is missing), with src/ to include.
lint: compiler
	$(call need,clang-format=clang-format clang-tidy=clang-tidy /usr/include/gtest/gtest.h=libgtest-dev)
	@test -f "$(BUILD)/cmake_install.cmake" || cmake -S . -B "$(BUILD)" >/dev/null
	@clang-format --dry-run --Werror $(SOURCES)
	@out=$$(clang-tidy -p "$(BUILD)" --quiet --extra-arg=-Wno-ignored-optimization-argument "--extra-arg=-I$(CURDIR)/src" \
	    $(filter %.cpp,$(SOURCES)) 2>&1) || { printf '%s\n' "$$out"; exit 1; }

# DESTDIR=dir installs under dir.
install: configure
	@+cmake --build "$(BUILD)" $(JOBS) --target stackmenu
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"

# debian/ says how the package is built, tested and dated. It is built
# from the source package of the working tree, unpacked in BUILD, so the
# tree is only read and all that is made lands in BUILD. A BUILD inside
# the tree stays out of the source package. Ends with the path of each .deb.
package:
	$(call need,dpkg-buildpackage=dpkg-dev dh=debhelper)
	@mkdir -p "$(BUILD)" && rm -rf "$(BUILD)"/stackmenu_* "$(BUILD)"/stackmenu-dbgsym_* "$(BUILD)/source"
	@inside=$$(realpath -m --relative-to=. "$(BUILD)"); case "$$inside" in ..*|/*) inside=build;; esac; \
	    cd "$(BUILD)" && dpkg-source --tar-ignore="*/$$inside" -b "$(CURDIR)" && dpkg-source -x stackmenu_*.dsc source
	+cd "$(BUILD)/source" && dpkg-buildpackage -b -us -uc
	@rm -rf "$(BUILD)/source"
	@realpath "$(BUILD)"/*.deb

# The tarball is the last commit, named by that commit's debian/changelog,
# so it needs a git checkout.
dist:
	@test -e .git || { echo "make dist needs a git checkout: the tarball is made from the last commit" >&2; exit 1; }
	@version=$$(git show HEAD:debian/changelog | sed -n '1s/^[^(]*(\([0-9]*:\)\{0,1\}\([^)]*\)).*/\2/p') && \
	    mkdir -p "$(BUILD)" && git archive --format=tar.gz --prefix="stackmenu-$$version/" \
	        -o "$(BUILD)/stackmenu-$$version.tar.gz" HEAD && echo "$(BUILD)/stackmenu-$$version.tar.gz"

clean:
	rm -rf "$(BUILD)" build-sanitize build-fuzz
