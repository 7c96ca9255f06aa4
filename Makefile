# Front door for people: `make check` runs every test, `make demo` shows the
# director at work against the stand-in simulator.
.PHONY: check demo

check:
	./tools/check.sh

demo:
	./tools/demo.sh
