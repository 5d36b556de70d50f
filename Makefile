# The front door: `make demo` and `make test` set up, build and run
# everything on a fresh Debian 12 machine.

.PHONY: all deps build demo test clean help

all: build

help:
	@echo "make demo    build, then run the demo match in the stand-in host"
	@echo "make test    build, then run every test"
	@echo "make build   configure and build (build/)"
	@echo "make deps    install the Debian packages that are missing"
	@echo "make clean   remove the build folders"

deps:
	@scripts/install-deps.sh build test

build: deps
	cmake --preset native
	cmake --build --preset native

demo: build
	build/bin/ostrevin-host examples/demo.cfg

test: build
	ctest --preset native

clean:
	rm -rf build build-*
