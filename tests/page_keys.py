"""Drives chemins-dessiner's HTML page in headless Chromium through the
keyboard, as a person would: Chromium's DevTools protocol over a pipe
(--remote-debugging-pipe) sends real key events to the page, which reach it
through the browser's own input path, so that a focused slider gets the key
as it would from a keyboard.

    page_keys.py CHROMIUM PAGE_URL ACTION...

ACTION is one of
    key:NAME      press and release the key NAME (ArrowLeft, ArrowRight, ...)
    focus:ID      give the focus to the element of that id
    blur          take the focus away from whatever has it
    read          print the layer shown, the slider's value and the layers of
                  the text lines shown, separated by tabs
    text          print the text lines shown, one a line
    click:ID      click the element of that id with the mouse
    zoom          print the scale shown, whether the drawing is wider than its
                  frame (1 or 0), and the height in pixels of point 1's name
                  on the screen, separated by tabs
Exits with status 1 and a message when the browser does not answer."""

import json
import os
import subprocess
import sys
import tempfile
import time

KEY_CODES = {"ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40, "Home": 36, "End": 35}

READ = """(function () {
  const lines = Array.from(document.querySelectorAll('#lignes p')).filter(function (p) { return !p.hidden; });
  return [document.getElementById('couche').textContent, document.getElementById('curseur').value,
          lines.map(function (p) { return p.dataset.couche; }).join(',')].join('\\t');
})()"""

ZOOM = """(function () {
  const svg = document.querySelector('#dessin svg');
  const name = document.querySelector('#point1 text').getBoundingClientRect();
  return [document.getElementById('zoom').textContent,
          svg.getBoundingClientRect().width > document.getElementById('dessin').clientWidth + 1 ? 1 : 0,
          Math.round(name.height)].join('\\t');
})()"""

TEXT = """Array.from(document.querySelectorAll('#lignes p')).filter(function (p) { return !p.hidden; })
  .map(function (p) { return p.textContent; }).join('\\n')"""


class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.TemporaryDirectory()
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-quic",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + self.profile.name, "--remote-debugging-pipe", "about:blank"]
        # Chromium's sandbox refuses to start as root.
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")

        def pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(command, preexec_fn=pipes, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.pending = b""
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.navigate", {"url": url})
        for _ in range(200):
            if self.evaluate("document.readyState") == "complete" and self.evaluate(
                    "document.getElementById('couche') !== null"):
                return
            time.sleep(0.05)
        raise RuntimeError("the page did not load")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def key(self, name):
        code = KEY_CODES[name]
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": name,
                                                 "windowsVirtualKeyCode": code, "nativeVirtualKeyCode": code})

    def click(self, element):
        box = self.evaluate("(function () { const b = document.getElementById(%s).getBoundingClientRect();"
                            " return [b.x + b.width / 2, b.y + b.height / 2]; })()" % json.dumps(element))
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.profile.cleanup()


def main(chromium, url, actions):
    browser = Browser(chromium)
    try:
        browser.open(url)
        for action in actions:
            if action.startswith("key:"):
                browser.key(action[4:])
            elif action.startswith("focus:"):
                browser.evaluate("document.getElementById(%s).focus()" % json.dumps(action[6:]))
            elif action == "blur":
                browser.evaluate("document.activeElement && document.activeElement.blur()")
            elif action == "read":
                print(browser.evaluate(READ))
            elif action == "text":
                print(browser.evaluate(TEXT))
            elif action.startswith("click:"):
                browser.click(action[6:])
            elif action == "zoom":
                print(browser.evaluate(ZOOM))
            else:
                raise RuntimeError("unknown action " + action)
        return 0
    except (RuntimeError, OSError, StopIteration) as error:
        print("page_keys: %s" % error, file=sys.stderr)
        return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
