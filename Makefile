# Set-up commands: `make run` starts the simulator, `make test` runs every test.
# Both install the Debian packages they need first (apt-get; root or sudo).

BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
           qt6-qpa-plugins libgl-dev locales zlib1g-dev nlohmann-json3-dev
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test bench soak fuzz clean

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

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/korvel

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/korvel-bench

soak: build
	./$(BUILD)/korvel-soak

clean:
	rm -rf $(BUILD)
