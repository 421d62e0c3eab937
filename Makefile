# Set-up commands: `make run` starts the simulator, `make test` runs every test.
# Both install the Debian packages they need first (apt-get; root or sudo).

BUILD ?= build
JOBS ?= $(shell nproc)
CHECKED ?= build-checked
PACKAGES = cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
           qt6-qpa-plugins libgl-dev locales zlib1g-dev nlohmann-json3-dev libcli11-dev \
           clang libclang-rt-14-dev python3-matplotlib pybind11-dev python3-dev python3-numpy python3-pytest \
           libtomlplusplus-dev libstb-dev xvfb libxcb-cursor0 ffmpeg \
           python3-nbclient python3-ipykernel python3-nbformat
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build build-tests build-checked run test test-checked test-checked-all test-cluster bench soak fuzz clean package package-test test-pip docs

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@# A comma-decimal locale, so that the tests can show that files keep their decimal point.
	@locale -a 2>/dev/null | grep -qix 'de_DE.utf8' || { \
	  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' | $(SUDO) tee -a /etc/locale.gen >/dev/null; \
	  $(SUDO) locale-gen >/dev/null; }

# Everything: programs, tests and benchmarks.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKORVEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# Programs and tests, without the benchmarks (`make bench` builds those).
build-tests: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKORVEL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The window alone: no test or benchmark is built.
run: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target korvel
	./$(BUILD)/korvel

# The tests run twice: on the Release build, and on a clang build under AddressSanitizer
# (leaks included) and UndefinedBehaviorSanitizer, which also runs each fuzz target briefly
# (without the unoptimised and portable-lane twins of the model, which the Release run tests).
test: build-tests build-checked
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-checked

# The tutorial's pictures (docs/tutorial/) from real runs: docs/make-docs.sh, about five
# minutes on two cores. KORVEL_DOCS_QUICK=1 makes every step short (the ctest docs.quick).
docs: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKORVEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target korvel-train korvel-screenshot
	docs/make-docs.sh $(BUILD) docs/tutorial

# A parameter sweep on a real Slurm: a one-node cluster started by hand under a scratch
# directory, a job array of four runs checked against the same runs made directly
# (tests/cluster/cluster-test.sh). It runs as root (through sudo otherwise): it starts
# munged, slurmctld and slurmd.
CLUSTER_PACKAGES = slurm-wlm munge
test-cluster: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(CLUSTER_PACKAGES)"
	@[ -f $(BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKORVEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target korvel-train
	$(SUDO) tests/cluster/cluster-test.sh $(BUILD)

# The Debian package korvel_VERSION_amd64.deb in $(PKGBUILD) (VERSION+dirty from a tree
# with uncommitted changes); lintian's findings where lintian is installed.
# `make package-test` installs it into a fresh Debian 12 and runs the programs there.
PKGBUILD ?= build-package
PACKAGE_PACKAGES = help2man dpkg-dev
package: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_PACKAGES)"
	cmake -S . -B $(PKGBUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_BENCH=OFF \
	  -DKORVEL_PACKAGING=ON -DCMAKE_INSTALL_PREFIX=/usr -DKORVEL_PYTHON_INSTALL_DIR:STRING=lib/python3/dist-packages
	cmake --build $(PKGBUILD) -j $(JOBS)
	rm -f $(PKGBUILD)/korvel_*.deb
	cd $(PKGBUILD) && cpack -G DEB
	@if command -v lintian >/dev/null; then lintian --info $(PKGBUILD)/korvel_*.deb || true; \
	else echo "lintian is not installed: the package is not checked"; fi
	@ls $(PKGBUILD)/korvel_*.deb

package-test: package
	@$(MAKE) --no-print-directory deps PACKAGES="debootstrap"
	$(SUDO) packaging/package-test.sh $(PKGBUILD)/korvel_*.deb

# `pip install .` into a venv over Debian's Python (tests/python/pip-install-test.sh);
# it compiles the module, so it is not part of `make test`.
PIP_PACKAGES = cmake g++ pybind11-dev python3-dev python3-numpy python3-venv python3-setuptools python3-wheel \
               libcli11-dev nlohmann-json3-dev zlib1g-dev libtomlplusplus-dev libstb-dev git
test-pip:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PIP_PACKAGES)"
	tests/python/pip-install-test.sh

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

build-checked: deps
	CC=clang CXX=clang++ cmake -S . -B $(CHECKED) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKORVEL_SANITIZE=ON -DKORVEL_FUZZ=ON -DKORVEL_BENCH=OFF -DKORVEL_WERROR=ON -DKORVEL_TWINS=OFF
	cmake --build $(CHECKED) -j $(JOBS)

# The longest checks that two computations give the same bytes (many iterations, or whole
# trainer runs, compared with the reference) run once, in the Release build and its twins:
# under the sanitizers the shorter runs of the same kernels and programs cover them.
EQUAL_OUTPUT_ONCE = ^(Seeds/TrainingEquality\.|Sizes/SheetSizesEquality\..*/Scale2|Networks/OcularDominanceEquality\..*/IndependentEyesWiderWindowsTrained|TrainedNetwork\.NextIterationEqualsTheReference|KernelTest\.(WeightsWrittenFromOutsideBetweenIterationsReachTheNextIteration|RunTrainingOnThePackedSetEqualsTheReference)|TrainerParameters\.RunsAreReproducedByTheTestsOwnModel|TrainerKit\.SavedAndContinuedRunEqualsTheUninterruptedOne)

test-checked:
	cd $(CHECKED) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -E '$(EQUAL_OUTPUT_ONCE)'

# Every test of the checked build, those above too.
test-checked-all:
	cd $(CHECKED) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (a minute by default).
fuzz: build-checked
	cd $(CHECKED) && $(SANITIZER_ENV) FUZZ_SECONDS=$${FUZZ_SECONDS:-60} ctest --output-on-failure -R '^fuzz\.'

bench: build
	./$(BUILD)/bench/korvel-bench --benchmark_enable_random_interleaving=true
	./$(BUILD)/bench/korvel-window-bench

soak: build
	./$(BUILD)/korvel-soak

clean:
	rm -rf $(BUILD) $(CHECKED)
