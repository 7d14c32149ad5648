# Front door: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
LISTEN     ?= 127.0.0.1:8610
DATA       ?= var/server

UI_SOURCES := $(shell find ui -path ui/node_modules -prune -o -path ui/dist -prune -o -type f -print 2>/dev/null) \
              $(shell find assets proto -type f 2>/dev/null)

.PHONY: all deps build package run test test-cpp test-ui test-e2e bench clean

all: build

deps: .deps-ok
.deps-ok: tools/debian-packages.txt tools/ensure-deps.sh
	@tools/ensure-deps.sh
	@touch $@

ui/node_modules/.ci-stamp: ui/package-lock.json | .deps-ok
	cd ui && npm ci --no-audit --no-fund
	@touch $@

e2e/node_modules/.ci-stamp: e2e/package-lock.json | .deps-ok
	cd e2e && npm ci --no-audit --no-fund
	@touch $@

ui/dist/index.html: ui/node_modules/.ci-stamp $(UI_SOURCES)
	cd ui && npm run build

$(BUILD)/build.ninja: CMakeLists.txt | .deps-ok
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: .deps-ok ui/dist/index.html $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The client's Debian package: $(BUILD)/lumo-im_<version>_amd64.deb
package: build
	cmake --build $(BUILD) --target package

run: package
	@tools/run.sh "$(BUILD)/bin" "$(LISTEN)" "$(DATA)"

test: build e2e/node_modules/.ci-stamp
	@tools/test.sh "$(BUILD)"

test-cpp: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-ui: ui/node_modules/.ci-stamp
	cd ui && npx vitest run

test-e2e: build e2e/node_modules/.ci-stamp
	cd e2e && npx vitest run

bench: build e2e/node_modules/.ci-stamp
	@tools/bench.sh "$(BUILD)"

clean:
	rm -rf $(BUILD) ui/dist .deps-ok
