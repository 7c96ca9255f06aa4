#!/usr/bin/env bash
# Draws the graphics' page over a black frame with headless Chromium
# (Debian's `chromium`), 1920x1080, as OBS's browser source would lay it
# over the video, and writes it as a PNG, so that a person can look at it.
# The page must be served: run Shotwright (a film, or `make demo` during its
# film session) and point this at its overlay.
#
# Usage: tools/render_page.sh OUT.png [URL] [SECONDS]
#   URL      default http://127.0.0.1:29990/overlay
#   SECONDS  how long the page may take to show its first graphics, default
#            10; the picture is taken 1 s after they show (the panels fade
#            in), or after SECONDS if they never do
#
# The browser is driven over its DevTools protocol on a pair of pipes
# (--remote-debugging-pipe): no port is opened for it.
set -euo pipefail

if (($# < 1 || $# > 3)); then
  echo "usage: $0 OUT.png [URL] [SECONDS]" >&2
  exit 2
fi
out=$(realpath -m "$1")
url=${2:-http://127.0.0.1:29990/overlay}
seconds=${3:-10}

browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]]; then
  echo "chromium is not installed: apt-get install -y chromium" >&2
  exit 1
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
python3 - "$browser" "$profile" "$url" "$out" "$seconds" <<'PYTHON'
import base64, fcntl, json, os, subprocess, sys, time

browser, profile, url, out, seconds = sys.argv[1:6]
seconds = float(seconds)

# fd 3: the browser reads commands; fd 4: it writes answers. Each message
# is JSON ended by a NUL byte.
commands_read, commands_write = os.pipe()
answers_read, answers_write = os.pipe()

def child_fds():
    # Both move above 4 first, so that neither overwrites the other.
    reads = fcntl.fcntl(commands_read, fcntl.F_DUPFD, 10)
    writes = fcntl.fcntl(answers_write, fcntl.F_DUPFD, 10)
    os.dup2(reads, 3)
    os.dup2(writes, 4)

proc = subprocess.Popen(
    [browser, "--headless", "--no-sandbox", "--disable-gpu",
     "--remote-debugging-pipe", "--user-data-dir=" + profile + "/profile",
     "--no-first-run", "--disable-background-networking",
     "--disable-component-update", "--disable-sync", "--hide-scrollbars",
     "--mute-audio", "--window-size=1920,1080", "about:blank"],
    pass_fds=(3, 4), preexec_fn=child_fds,
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
    stderr=subprocess.DEVNULL)
os.close(commands_read)
os.close(answers_write)
to_browser = os.fdopen(commands_write, "wb", buffering=0)
from_browser = os.fdopen(answers_read, "rb", buffering=0)
pending = b""
last_id = 0
session = None

def next_message():
    global pending
    while b"\0" not in pending:
        chunk = from_browser.read(65536)
        if not chunk:
            sys.exit("the browser ended")
        pending += chunk
    message, pending = pending.split(b"\0", 1)
    return json.loads(message)

def command(method, params=None, to_browser_itself=False):
    global last_id
    last_id += 1
    message = {"id": last_id, "method": method, "params": params or {}}
    if not to_browser_itself:
        message["sessionId"] = session
    to_browser.write(json.dumps(message).encode() + b"\0")
    while True:
        answer = next_message()
        if answer.get("id") == last_id:
            if "error" in answer:
                sys.exit(method + ": " + json.dumps(answer["error"]))
            return answer.get("result", {})

try:
    target = command("Target.createTarget", {"url": "about:blank"}, True)
    session = command("Target.attachToTarget",
                      {"targetId": target["targetId"], "flatten": True},
                      True)["sessionId"]
    command("Emulation.setDeviceMetricsOverride",
            {"width": 1920, "height": 1080, "deviceScaleFactor": 1,
             "mobile": False})
    command("Emulation.setDefaultBackgroundColorOverride",
            {"color": {"r": 0, "g": 0, "b": 0, "a": 1}})
    navigated = command("Page.navigate", {"url": url})
    if "errorText" in navigated:
        sys.exit(url + ": " + navigated["errorText"])
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shown = command("Runtime.evaluate", {
            "expression": "!document.body.classList.contains('offline') && "
                          "!document.getElementById('tower').hidden",
            "returnByValue": True})
        if shown.get("result", {}).get("value") is True:
            time.sleep(1)
            break
        time.sleep(0.2)
    else:
        print("the page showed no graphics within %g s" % seconds,
              file=sys.stderr)
    shot = command("Page.captureScreenshot", {"format": "png"})
    with open(out, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
finally:
    proc.kill()
    proc.wait()
print(out)
PYTHON
