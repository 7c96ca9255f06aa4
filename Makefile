# Front door for people: `make check` runs every test, `make demo` shows the
# director at work against the stand-in simulator, `make release` makes the
# release archives (Linux .tar.gz, Windows .zip) in build/release/, `make
# bench` runs every benchmark and prints one table (docs/performance.md).
.PHONY: check demo release bench

check:
	./tools/check.sh

demo:
	./tools/demo.sh

release:
	./tools/release.sh

bench:
	./tools/bench.sh
