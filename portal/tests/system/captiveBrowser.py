#!/usr/bin/env python3
"""A guest at the captive portal: headless Chromium opens the captive page,
waits for the login form, fills it in, submits it and waits for the page it
ends on. Chromium is driven over its DevTools pipe (file descriptors 3 and 4,
NUL-ended JSON), so nothing beyond the standard library is needed.

    captiveBrowser.py URL [--username U] [--password P] [--timeout SECONDS]
    captiveBrowser.py --show URL [--timeout SECONDS]

Prints "ended: welcome URL" (exit 0), or "ended: ..." with the reason (exit 1).
--show opens a page, as a guest types an address, and
prints where the browser lands: "shown: login URL" (the portal's login
form) or "shown: page URL TEXT" (any other page with text).
"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, deadline):
        self.deadline = deadline
        self.profile = tempfile.mkdtemp(prefix="guestbrowser")
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()

        def fds():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)

        self.proc = subprocess.Popen(
            ["/usr/bin/chromium", "--headless", "--no-sandbox", "--remote-debugging-pipe", "--no-first-run",
             "--disable-gpu", "--disable-dev-shm-usage", "--no-proxy-server", "--user-data-dir=" + self.profile,
             "about:blank"],
            pass_fds=(3, 4), preexec_fn=fds, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.buf = b""
        self.next_id = 0
        self.session = None

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.to_w, json.dumps(msg).encode() + b"\0")
        while True:
            while b"\0" in self.buf:
                raw, self.buf = self.buf.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    return reply
            left = self.deadline - time.time()
            if left <= 0:
                raise TimeoutError(method)
            ready, _, _ = select.select([self.from_r], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self.from_r, 1 << 16)
                if not chunk:
                    raise RuntimeError("chromium went away")
                self.buf += chunk

    def open(self, url):
        target = self.call("Target.createTarget", {"url": url}, session=False)["result"]["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["result"]["sessionId"]

    def show(self, url):
        self.open(url)
        return self.wait_for(
            "(function(){var f=document.getElementById('login');"
            "if (f) return f.hidden ? '' : 'login ' + location.href;"
            "var t=document.body ? document.body.innerText.trim() : '';"
            "return document.readyState == 'complete' && t ? 'page ' + location.href + ' ' + t.split('\\n')[0] : '';})()",
            "a page at " + url)

    def eval(self, expression):
        """The value of the expression, or None while the page is changing."""
        reply = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        result = reply.get("result", {})
        if "exceptionDetails" in result or "result" not in result:
            return None
        return result["result"].get("value")

    def wait_for(self, expression, what):
        while time.time() < self.deadline:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(0.2)
        raise TimeoutError(what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("url", nargs="?")
    ap.add_argument("--show")
    ap.add_argument("--username", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--timeout", type=float, default=60)
    args = ap.parse_args()
    browser = Browser(time.time() + args.timeout)
    try:
        if args.show:
            print("shown: " + browser.show(args.show))
            return 0
        browser.open(args.url)
        shown = browser.wait_for(
            "(function(){var f=document.getElementById('login');"
            "return f && !f.hidden ? location.href : (document.getElementById('welcome') ? 'welcome' : '');})()",
            "the login form")
        if shown == "welcome":
            print("ended: welcome " + browser.eval("location.href") + " (no login asked)")
            return 0
        print("login page: " + shown)
        fill = ("(function(){document.getElementById('username').value=%s;"
                "document.getElementById('password').value=%s;"
                "var a=document.getElementById('accept'); if (a) a.checked=true;"
                "document.getElementById('submit').click(); return true;})()"
                % (json.dumps(args.username), json.dumps(args.password)))
        browser.wait_for(fill, "the form's submission")
        ended = browser.wait_for(
            "(function(){if (document.getElementById('welcome')) return 'welcome ' + location.href;"
            "var m=document.getElementById('message'); return m && m.textContent ? 'message ' + m.textContent : '';})()",
            "the page after the login")
        print("ended: " + ended)
        return 0 if ended.startswith("welcome") else 1
    except TimeoutError as e:
        browser.deadline = time.time() + 5
        print("ended: timed out waiting for %s at %s" % (e, browser.eval("location.href")))
        return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
