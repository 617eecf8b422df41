# Thin front door: the real work lives in scripts/.
.PHONY: run test build clean bootstrap lint package

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@scripts/build

# Only what it runs: the program and its update helper, not the tests and test programs.
run: bootstrap
	@scripts/build tarnwick-hq tarnwick-hq-swap
	@scripts/run

# The Debian package of the build: build/shell/package/deb/tarnwick-hq_<version>_<arch>.deb
package: build
	@scripts/package

lint: bootstrap
	@scripts/lint

test: build
	@scripts/test-all

clean:
	rm -rf build dist client/dist
