#!/usr/bin/env python3
"""Real browser profiles for the tests: Debian's firefox-esr and chromium, run headless in a
temporary HOME against pages served here on 127.0.0.1 (the machine has no other network).

  browser-profiles.py make BROWSER PROFILE HOME [--kill]
      Visits a few pages that set cookies, bookmarks one of them and searches once, then quits the
      browser through its own remote protocol (a clean exit), or with --kill ends it with SIGKILL
      once the data is written (Firefox then leaves its write-ahead logs without -shm). Prints one
      JSON line: the visited URLs, the cookie names and values, the bookmarked URL, the search term.
  browser-profiles.py hold BROWSER PROFILE HOME
      Starts the browser on the profile, prints "ready" once it holds its databases, and quits it
      cleanly when its standard input closes.
  browser-profiles.py reopen BROWSER PROFILE HOME
      Starts the browser on the profile, asks it for its bookmarks (Firefox) and quits it cleanly.
      Prints one JSON line: the bookmarked URLs the browser sees (Firefox only) and whether the
      exit was clean.

BROWSER is "firefox" (a Firefox profile folder) or "chromium" (a Chromium user-data folder whose
profile is PROFILE/Default). Every wait is for a condition and bounded; on any failure the script
prints the reason to stderr and ends with status 1, never leaving a browser behind.
"""

import http.server
import json
import os
import re
import shutil
import signal
import socket
import struct
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import zlib

STEP_TIMEOUT = 90  # seconds for one step of a browser on a loaded machine
SEARCH_TERM = "korvexsecretsearch"
PAGES = ["/visit/alpha", "/visit/beta", "/visit/gamma"]
BOOKMARKED = "/visit/beta"


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def cookie_name(path):
    return "korvex_" + re.sub(r"[^a-z0-9]", "", path)


def cookie_value(path):
    return "cookievalue" + re.sub(r"[^a-z0-9]", "", path) + "x7q"


def png(width, height, rgb):
    """A PNG image of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


ICON = png(16, 16, (200, 40, 40))


class Pages:
    """Each page sets a cookie of its own; the search page echoes its term."""

    def __init__(self):
        pages = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/icon.png":
                    self.send_response(200)
                    self.send_header("Content-Type", "image/png")
                    self.send_header("Content-Length", str(len(ICON)))
                    self.end_headers()
                    self.wfile.write(ICON)
                    return
                # Each page has an icon of its own address, so the browser keeps one per page.
                body = ("<html><head><title>Korvex test page %s</title><link rel=\"icon\" href=\"/icon.png?for=%s\">"
                        "</head><body>%s</body></html>" % (path, path, path)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                if path != "/favicon.ico":
                    self.send_header("Set-Cookie", "%s=%s; Max-Age=864000; Path=/"
                                     % (cookie_name(path), cookie_value(path)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    pass  # a browser ended by a signal leaves its requests unread

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.server.server_port

    def close(self):
        self.server.shutdown()


def browser_environment(home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                "MOZ_CRASHREPORTER_DISABLE": "1", "MOZ_HEADLESS": "1", "NO_AT_BRIDGE": "1"})
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    return env


class Browser:
    def stop(self, timeout=STEP_TIMEOUT):
        """Waits for the exit the remote protocol asked for; True when it was clean."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the browser did not exit after it was asked to quit")
        return code == 0

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        else:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)  # helpers left in its group
            except ProcessLookupError:
                pass


class Firefox(Browser):
    """Firefox driven over Marionette (length-prefixed JSON over TCP)."""

    def __init__(self, profile, home):
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in [("marionette.port", 0), ("browser.shell.checkDefaultBrowser", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.reportingpolicy.firstRun", False),
                                ("app.update.disabledForTesting", True), ("browser.aboutwelcome.enabled", False),
                                ("network.cookie.cookieBehavior", 0), ("places.history.enabled", True)]:
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        port_file = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.profile = profile
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--marionette", "--remote-allow-system-access",
             "--profile", profile, "about:blank"],
            env=browser_environment(home), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            port = wait_for("Firefox's Marionette port", lambda: self._port(port_file))
            self.socket = socket.create_connection(("127.0.0.1", port), timeout=STEP_TIMEOUT)
            self.buffer = b""
            self.message_id = 0
            self._read()  # the greeting
            self.command("WebDriver:NewSession", {"capabilities": {}})
        except Exception:
            self.kill()
            raise

    def _port(self, port_file):
        if self.process.poll() is not None:
            raise Failure("Firefox ended at start-up with status %d" % self.process.returncode)
        try:
            with open(port_file) as f:
                text = f.read().strip()
            return int(text) if text else None
        except (OSError, ValueError):
            return None

    def _read(self):
        while b":" not in self.buffer:
            self._receive()
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            self.buffer = length + b":" + rest
            self._receive()
            length, rest = self.buffer.split(b":", 1)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _receive(self):
        data = self.socket.recv(65536)
        if not data:
            raise Failure("Marionette closed the connection")
        self.buffer += data

    def command(self, name, parameters=None):
        self.message_id += 1
        text = json.dumps([0, self.message_id, name, parameters or {}]).encode()
        self.socket.sendall(str(len(text)).encode() + b":" + text)
        while True:
            reply = self._read()
            if reply[0] == 1 and reply[1] == self.message_id:
                if reply[2]:
                    raise Failure("%s: %s" % (name, reply[2]))
                return reply[3]

    def visit(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def chrome_script(self, script):
        self.command("Marionette:SetContext", {"value": "chrome"})
        try:
            return self.command("WebDriver:ExecuteAsyncScript", {"script": script, "args": []})["value"]
        finally:
            self.command("Marionette:SetContext", {"value": "content"})

    def bookmark(self, url, title):
        self.chrome_script(
            "const done = arguments[arguments.length - 1];"
            "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
            "PlacesUtils.bookmarks.insert({parentGuid: PlacesUtils.bookmarks.toolbarGuid, url: %s, title: %s})"
            ".then(() => done(true), e => done(String(e)));" % (json.dumps(url), json.dumps(title)))

    def bookmarks(self):
        return self.chrome_script(
            "const done = arguments[arguments.length - 1];"
            "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
            "const urls = []; PlacesUtils.bookmarks.fetch({parentGuid: PlacesUtils.bookmarks.toolbarGuid}, "
            "b => urls.push(b.url.href), {includeItemIds: false}).then(() => done(urls), e => done(String(e)));")

    def search(self, base, term):
        # Firefox keeps what is typed for a page in moz_inputhistory when it is picked from the
        # address bar; the browser's own history API records the same.
        self.chrome_script(
            "const done = arguments[arguments.length - 1];"
            "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
            "PlacesUtils.withConnectionWrapper('korvex-test', db => db.execute("
            "'INSERT OR REPLACE INTO moz_inputhistory (place_id, input, use_count) "
            "SELECT id, :term, 1 FROM moz_places WHERE url_hash = hash(:url) AND url = :url', "
            "{term: %s, url: %s})).then(() => done(true), e => done(String(e)));"
            % (json.dumps(term), json.dumps(base + PAGES[0])))

    def open_databases(self):
        """Firefox opens its history and cookie databases when it first needs them."""
        self.chrome_script(
            "const done = arguments[arguments.length - 1];"
            "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
            "Services.cookies.cookies.length;"
            "PlacesUtils.history.fetch('about:blank').then(() => done(true), e => done(String(e)));")

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eAttemptQuit"]})
        except (Failure, OSError):
            pass  # the connection may close before the answer
        return self.stop()

    def wait_icon(self, page):
        """Until the page's icon is in the icon database (a copy is read). The browser fetches an
        icon after its page has loaded and stores it later; a page left or a browser quit before
        that keeps none, and which pages kept one would change from run to run."""
        def stored():
            with tempfile.TemporaryDirectory() as copy:
                for name in os.listdir(self.profile):
                    if name.startswith("favicons.sqlite"):
                        shutil.copy(os.path.join(self.profile, name), copy)
                try:
                    icons = sqlite3.connect(os.path.join(copy, "favicons.sqlite"))
                    found = icons.execute("SELECT count(*) FROM moz_pages_w_icons WHERE page_url = ?",
                                          (page,)).fetchone()[0]
                    icons.close()
                except sqlite3.Error:
                    return False
                return found > 0
        wait_for("the icon of %s in Firefox's files" % page, stored)

    def wait_written(self, pages, cookies):
        """Until the visits and cookies are in the database files (a copy is read, the browser
        holds the originals locked)."""
        def written():
            with tempfile.TemporaryDirectory() as copy:
                for name in os.listdir(self.profile):
                    if name.startswith(("places.sqlite", "cookies.sqlite")):
                        shutil.copy(os.path.join(self.profile, name), copy)
                try:
                    places = sqlite3.connect(os.path.join(copy, "places.sqlite"))
                    visited = {row[0] for row in places.execute(
                        "SELECT p.url FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id")}
                    places.close()
                    jar = sqlite3.connect(os.path.join(copy, "cookies.sqlite"))
                    stored = {row[0] for row in jar.execute("SELECT name FROM moz_cookies")}
                    jar.close()
                except sqlite3.Error:
                    return False
                return set(pages) <= visited and set(cookies) <= stored
        wait_for("the visits and cookies in Firefox's files", written)


def pipe_ends_at_3_and_4(read_end, write_end):
    # Copied out of the way first: either end may itself be 3 or 4.
    read_copy, write_copy = os.dup(read_end), os.dup(write_end)
    os.dup2(read_copy, 3)
    os.dup2(write_copy, 4)


class Chromium(Browser):
    """Chromium driven over the DevTools protocol on a pipe (fd 3 in, fd 4 out, NUL-ended JSON)."""

    def __init__(self, user_data, home, bookmarks=None):
        profile = os.path.join(user_data, "Default")
        os.makedirs(profile, exist_ok=True)
        if bookmarks is not None:
            with open(os.path.join(profile, "Bookmarks"), "w") as f:
                json.dump(bookmarks, f)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--password-store=basic", "--remote-debugging-pipe", "--user-data-dir=" + user_data, "about:blank"],
            env=browser_environment(home), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True,
            pass_fds=(3, 4), preexec_fn=lambda: pipe_ends_at_3_and_4(to_browser_read, from_browser_write))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.message_id = 0
        try:
            self.command("Browser.getVersion")
        except Exception:
            self.kill()
            raise

    def command(self, method, parameters=None, session=None):
        self.message_id += 1
        message = {"id": self.message_id, "method": method, "params": parameters or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            while b"\0" not in self.buffer:
                if time.monotonic() > deadline:
                    raise Failure(method + ": no answer")
                data = os.read(self.from_browser, 65536)
                if not data:
                    raise Failure(method + ": the browser closed its pipe")
                self.buffer += data
            text, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(text)
            if reply.get("id") == self.message_id:
                if "error" in reply:
                    raise Failure("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def visit(self, url):
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.command("Page.navigate", {"url": url}, session)
        # The page is in the history once it has loaded: the visit is recorded at commit.
        loaded = ("new Promise(r => document.readyState === 'complete' ? r(location.href)"
                  " : addEventListener('load', () => r(location.href)))")
        wait_for("the page " + url, lambda: self.command(
            "Runtime.evaluate", {"expression": loaded, "awaitPromise": True, "returnByValue": True},
            session)["result"].get("value") == url)

    def quit(self):
        try:
            self.command("Browser.close")
        except Failure:
            pass  # the pipe may close before the answer
        return self.stop()


def chromium_bookmarks(url, title):
    node = {"date_added": "13370000000000000", "guid": "00000000-0000-4000-a000-00000000b001", "id": "4",
            "name": title, "type": "url", "url": url}
    folder = lambda name, guid, fid, children: {  # noqa: E731
        "children": children, "date_added": "13370000000000000", "date_modified": "0", "guid": guid,
        "id": fid, "name": name, "type": "folder"}
    return {"roots": {"bookmark_bar": folder("Bookmarks bar", "0bc5d13f-2cba-5d74-951f-3f233fe6c908", "1", [node]),
                      "other": folder("Other bookmarks", "82b081ec-3dd3-529c-8475-ab6c344590dd", "2", []),
                      "synced": folder("Mobile bookmarks", "4cf2e351-0e85-532b-bb37-df045d8f8d0f", "3", [])},
            "version": 1}


def chromium_search_term(user_data, base, term):
    """Files a search of TERM for the first page as the browser does for a keyword search, through its
    own schema, while it is closed (its default engine is out of reach without a network)."""
    db = sqlite3.connect(os.path.join(user_data, "Default", "History"))
    try:
        row = db.execute("SELECT id FROM urls WHERE url = ?", (base + PAGES[0],)).fetchone()
        if row is None:
            raise Failure("Chromium did not record " + base + PAGES[0])
        db.execute("INSERT INTO keyword_search_terms (keyword_id, url_id, term, normalized_term) VALUES (2, ?, ?, ?)",
                   (row[0], term, term))
        db.commit()
    finally:
        db.close()


def write_profiles_ini(profile):
    """Makes PROFILE the default profile of the profile folder it lies in, as Firefox's own
    profile manager does."""
    root, name = os.path.split(profile.rstrip("/"))
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "profiles.ini"), "w") as ini:
        ini.write("[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                  "[Profile0]\nName=default-release\nIsRelative=1\nPath=%s\nDefault=1\n" % name)


def make(kind, profile, home, kill):
    pages = Pages()
    browser = None
    try:
        urls = [pages.base + page for page in PAGES]
        bookmarked = pages.base + BOOKMARKED
        if kind == "firefox":
            write_profiles_ini(profile)
            browser = Firefox(profile, home)
        else:
            browser = Chromium(profile, home, chromium_bookmarks(bookmarked, "Korvex bookmarked page"))
        for url in urls:
            browser.visit(url)
            if kind == "firefox":
                browser.wait_icon(url)
        if kind == "firefox":
            browser.bookmark(bookmarked, "Korvex bookmarked page")
            browser.search(pages.base, SEARCH_TERM)
        if kill:
            if kind != "firefox":
                raise Failure("--kill is made for Firefox only")
            browser.wait_written(urls, [cookie_name(p) for p in PAGES])
            browser.kill()
        elif not browser.quit():
            raise Failure("the browser's exit status was %d" % browser.process.returncode)
        browser = None
        if kind == "chromium":
            chromium_search_term(profile, pages.base, SEARCH_TERM)
        print(json.dumps({"urls": urls, "cookieNames": [cookie_name(p) for p in PAGES],
                          "cookieValues": [cookie_value(p) for p in PAGES], "bookmarked": bookmarked,
                          "searchTerm": SEARCH_TERM}), flush=True)
    finally:
        if browser is not None:
            browser.kill()
        pages.close()


def start(kind, profile, home):
    return Firefox(profile, home) if kind == "firefox" else Chromium(profile, home)


def hold(kind, profile, home):
    pages = Pages()
    browser = start(kind, profile, home)
    try:
        # A page seen makes the browser take its history and cookie databases as it does in use.
        browser.visit(pages.base + "/visit/held")
        if kind == "firefox":
            browser.open_databases()
        print("ready", flush=True)
        sys.stdin.read()
        clean = browser.quit()
        browser = None
        if not clean:
            raise Failure("the browser did not exit cleanly")
    finally:
        if browser is not None:
            browser.kill()
        pages.close()


def reopen(kind, profile, home):
    browser = start(kind, profile, home)
    try:
        seen = browser.bookmarks() if kind == "firefox" else []
        clean = browser.quit()
        browser = None
        print(json.dumps({"bookmarks": seen, "clean": clean}), flush=True)
    finally:
        if browser is not None:
            browser.kill()


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("make", "hold", "reopen") or sys.argv[2] not in ("firefox", "chromium"):
        print(__doc__, file=sys.stderr)
        return 2
    # Ended from outside (a test's deadline): the finally clauses still end the browser.
    signal.signal(signal.SIGTERM, lambda *args: sys.exit(1))
    command, kind = sys.argv[1:3]
    profile, home = os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    try:
        if command == "make":
            make(kind, profile, home, "--kill" in sys.argv[5:])
        elif command == "hold":
            hold(kind, profile, home)
        else:
            reopen(kind, profile, home)
    except (Failure, OSError, sqlite3.Error) as e:
        print("%s %s: %s" % (command, kind, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
