# Front door for people: `make check` runs every test, `make demo` shows the
# director at work against the stand-in simulator, `make release` makes the
# release archives (Linux .tar.gz, Windows .zip) in build/release/, `make
# bench` runs every benchmark and prints one table (docs/performance.md).
# `make long-run` runs the five-minute playback run (a private network
# namespace keeps it off other users of port 29999 when run as root).
.PHONY: check demo release bench long-run

check:
	./tools/check.sh

demo:
	./tools/demo.sh

release:
	./tools/release.sh

bench:
	./tools/bench.sh

long-run:
	cmake --preset gcc >/dev/null && cmake --build --preset gcc
	if [ "$$(id -u)" = 0 ]; then \
	  unshare -n bash -c 'ip link set lo up && ctest --preset gcc -L long'; \
	else \
	  ctest --preset gcc -L long; \
	fi
