# The two commands of the README; both set up what is missing first.
.PHONY: all setup test demo fuzz bench clean

all: test

setup:
	scripts/setup.sh

test:
	scripts/test.sh

demo:
	scripts/demo.sh

# Longer fuzz runs than the ones `make test` does.
fuzz:
	scripts/setup.sh
	scripts/build.sh fuzz
	scripts/fuzz-long.sh build/fuzz

bench:
	scripts/setup.sh
	scripts/build.sh bench
	scripts/bench.sh build/bench
	scripts/plugin-timing.sh build/bench build/win64

clean:
	rm -rf build
