# Thin front door: the real work lives in scripts/.
.PHONY: run test build clean bootstrap lint

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@scripts/build

run: build
	@scripts/run

lint: bootstrap
	@scripts/lint

test: build
	@scripts/test-all

clean:
	rm -rf build dist client/dist
