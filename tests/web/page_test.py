#!/usr/bin/env python3
"""The page written by `ornivo-list --html`, opened from file:// in headless Chromium.

Usage: page_test.py ORNIVO_LIST

Needs Debian's chromium, chromium-driver and python3-selenium (scripts/deps.sh installs them);
without them the test fails, saying what is missing, rather than passing unseen.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

ORNIVO_LIST = None
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def shown(text):
    """A name as the page shows it: control characters as their pictures."""
    return "".join(
        "\u2421" if c == "\x7f" else chr(0x2400 + ord(c)) if ord(c) < 0x20 else c for c in text
    )


# Names that must stay text: (bytes on disk below the root, a search that finds the entry,
# the name the page shows). Any payload that runs sets window.__pwned or opens a dialog.
HOSTILE = [
    (b"<img src=x onerror=window.__pwned=1;alert(1)>", "<img", None),
    (b"<script>window.__pwned=2;alert(2)<\\script>", "<script>", None),
    (b"<!--<script a=\"b\">", "<!--", None),
    (b"q\"'\\b`${x}\\u003c\\\\", "q\"'", None),
    (b"&lt;amp&amp;&#60;", "&lt;", None),
    (b"ls\xe2\x80\xa8ps\xe2\x80\xa9end", "ls\u2028", None),
    (b"c\x01\x1b\x7fx\nline", "c\x01", None),
    (b"\xe2\x80\x8f\xe2\x80\xaertl\xe2\x80\xac.txt", "rtl", None),
    (b"bad\xff\xfe.bin", "bad", "bad\ufffd\ufffd.bin"),
]
# A path, not a name, may close the data's script element: "<" / "script>...<" / "script>".
CLOSER = [b"<", b"script><script>window.__pwned=3;alert(3)<", b"script>"]
SIBLINGS = [b"<", b"script><script>window.__pwned=4;alert(4)<", b"script>"]
ROOT_NAME = b'root<b>"&\'x'
PROBE = "http://127.0.0.1:9/"  # what the policy test tries to fetch
NEW_TIME = 1893456000  # 2030-01-01
OLD_TIME = 978307200  # 2001-01-01


def make_tree(base):
    root = os.path.join(base, ROOT_NAME)
    deep = os.path.join(root, b"a", b"b", b"c")
    os.makedirs(deep)
    with open(os.path.join(deep, b"deep-needle.txt"), "w") as f:
        f.write("deep\n")
    os.makedirs(os.path.join(root, b"big"))
    with open(os.path.join(root, b"big", b"huge.iso"), "wb") as f:
        f.truncate(5 << 20)
    for name, when in ((b"new.txt", NEW_TIME), (b"old.txt", OLD_TIME)):
        path = os.path.join(root, name)
        with open(path, "w") as f:
            f.write("12")
        os.utime(path, (when, when))
    for name, _, _ in HOSTILE:
        with open(os.path.join(root, name), "w") as f:
            f.write("x")
    closer = os.path.join(root, *CLOSER[:-1])
    os.makedirs(closer)
    with open(os.path.join(closer, CLOSER[-1]), "w") as f:
        f.write("x")
    # The same three as neighbours in one folder: their names follow one another in the data.
    for name in SIBLINGS[:-1]:
        os.makedirs(os.path.join(root, b"closer", name))
    with open(os.path.join(root, b"closer", SIBLINGS[-1]), "w") as f:
        f.write("x")
    return root


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="ornivo-web-")
        cls.root = make_tree(cls.tmp.encode())
        cls.page = os.path.join(cls.tmp, "page.html")
        run = subprocess.run(
            [ORNIVO_LIST, "--html", cls.page, "--size", "--date", os.fsdecode(cls.root)],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        if run.returncode != 0:
            raise RuntimeError("ornivo-list failed: " + run.stderr.decode(errors="replace"))
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
                    "--disable-dev-shm-usage", "--no-first-run", "--user-data-dir=" +
                    os.path.join(cls.tmp, "profile")):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        # A dialog a name opened must stay open to be seen, not be dismissed on the next step.
        options.set_capability("unhandledPromptBehavior", "ignore")
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        # Policy violations are recorded from before the page's first byte.
        cls.driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument",
            {"source": "window.__violations = [];"
                       "document.addEventListener('securitypolicyviolation',"
                       " e => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));"})
        cls.url = "file://" + cls.page
        cls.driver.get(cls.url)
        cls.driver.implicitly_wait(0)
        cls.load_log = cls.driver.get_log("browser")
        cls.requests = []

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    # Helpers reading what the page shows.
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def rows(self, list_id="tree"):
        return self.js(
            """return [...document.querySelectorAll('#' + arguments[0] + ' .layer .row')]
                 .filter(r => r.style.display !== 'none')
                 .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
                 .map(r => ({name: r.querySelector('.name').textContent,
                             path: r.querySelector('.path').textContent,
                             size: r.querySelector('.size').textContent,
                             sel: r.classList.contains('sel'),
                             indent: parseFloat(r.querySelector('.c0').style.paddingLeft) || 0}));""",
            list_id)

    def names(self, list_id="tree"):
        return [r["name"] for r in self.rows(list_id)]

    def search(self, text):
        self.js("const q = document.getElementById('q'); q.value = arguments[0];"
                "q.dispatchEvent(new Event('input'));", text)
        return self.rows("results")

    def click_row(self, name, list_id="tree", part=".name", path=None):
        target = self.js(
            """return [...document.querySelectorAll('#' + arguments[0] + ' .layer .row')]
                 .find(r => r.style.display !== 'none' &&
                            r.querySelector('.name').textContent === arguments[1] &&
                            (arguments[2] === null ||
                             r.querySelector('.path').textContent === arguments[2])) || null""",
            list_id, name, path)
        if target is None:
            self.fail("no row %r in %s: %r" % (name, list_id, self.names(list_id)))
        target.find_element(By.CSS_SELECTOR, part).click()

    def selected_name(self):
        return self.js("return document.querySelector('#facts dd').textContent")

    def crumbs(self):
        return self.js("return [...document.querySelectorAll('#crumbs a')].map(a => a.textContent)")

    def assert_nothing_ran(self):
        self.assertIsNone(self.js("return window.__pwned === undefined ? null : window.__pwned"))
        try:
            text = self.driver.switch_to.alert.text
            self.fail("a dialog is open: %r" % text)
        except NoAlertPresentException:
            pass

    def setUp(self):
        self.search("")

    # The tests.
    def test_opens_without_console_errors_or_requests(self):
        self.assertEqual(self.js("return document.documentElement.dataset.ready"), "true")
        self.assertEqual([e for e in self.load_log if e["level"] == "SEVERE"], [])
        self.assertEqual(self.js("return window.__violations"), [])
        root = os.fsdecode(self.root)
        self.assertEqual(self.js("return document.getElementById('root-name').textContent"), root)
        # The policy forbids every fetch: try three kinds and see each refused.
        self.js("fetch('http://127.0.0.1:9/x').catch(() => {});"
                "new Image().src = 'http://127.0.0.1:9/i.png';"
                "const s = document.createElement('script'); s.src = 'http://127.0.0.1:9/s.js';"
                "document.head.append(s);")
        time.sleep(0.3)
        blocked = self.js("return window.__violations")
        self.assertEqual(len(blocked), 3, blocked)
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if url.split(":")[0] in ("http", "https", "ws", "wss", "ftp", "file"):
                    self.assertTrue(url == self.url or url.startswith(PROBE), url)
        self.assertEqual(self.js("return window.__violations.length"), 3)
        self.assert_nothing_ran()

    def test_expand_collapse_and_keyboard(self):
        self.driver.find_element(By.ID, "collapse-all").click()
        self.assertNotIn("b", self.names())
        self.click_row("a", part=".tw")
        names = self.names()
        self.assertIn("b", names)
        rows = {r["name"]: r for r in self.rows()}
        self.assertGreater(rows["b"]["indent"], rows["a"]["indent"])
        self.click_row("b")
        tree = self.driver.find_element(By.ID, "tree")
        tree.send_keys(Keys.ARROW_RIGHT)  # opens b
        self.assertIn("c", self.names())
        tree.send_keys(Keys.ARROW_DOWN)
        self.assertEqual(self.selected_name(), "c")
        tree.send_keys(Keys.ENTER)  # opens c
        self.assertIn("deep-needle.txt", self.names())
        tree.send_keys(Keys.ARROW_LEFT)  # closes c
        self.assertNotIn("deep-needle.txt", self.names())
        tree.send_keys(Keys.ARROW_LEFT)  # to b
        self.assertEqual(self.selected_name(), "b")
        tree.send_keys(Keys.END)
        last = [r for r in self.rows() if r["sel"]]
        self.assertEqual(len(last), 1)
        self.assertEqual(last[0]["name"], self.names()[-1])
        tree.send_keys(Keys.HOME)
        self.assertEqual(self.selected_name(), os.fsdecode(self.root))
        self.driver.find_element(By.ID, "expand-all").click()
        self.assertIn("deep-needle.txt", self.names())
        self.driver.find_element(By.ID, "collapse-all").click()
        self.assertNotIn("b", self.names())

    def test_search_finds_a_deep_name_and_opens_the_tree_there(self):
        self.driver.find_element(By.ID, "collapse-all").click()
        box = self.driver.find_element(By.ID, "q")
        box.send_keys("NEEDLE")  # typed: case-blind by default
        found = self.rows("results")
        self.assertEqual([r["name"] for r in found], ["deep-needle.txt"])
        self.assertEqual(found[0]["path"], os.fsdecode(self.root) + "/a/b/c/deep-needle.txt")
        self.click_row("deep-needle.txt", "results")
        self.assertEqual(self.crumbs()[1:], ["a", "b", "c", "deep-needle.txt"])
        selected = [r for r in self.rows() if r["sel"]]
        self.assertEqual([r["name"] for r in selected], ["deep-needle.txt"])
        self.js("document.getElementById('case').click()")
        self.assertEqual(self.rows("results"), [])
        self.js("document.getElementById('case').click()")

    def test_search_forms_and_filters(self):
        cases = [
            # (query, filters {id: value}, names expected, in any order)
            ("*.iso", {}, {"huge.iso"}),
            ("*.ISO", {}, {"huge.iso"}),
            ("HUGE", {}, {"huge.iso"}),
            ("??w.txt", {}, {"new.txt"}),
            ("[no]*.txt", {}, {"new.txt", "old.txt"}),
            ("[!n]ew.txt", {}, set()),
            ("e", {"size-min": "1M"}, {"huge.iso"}),
            ("", {"size-min": "4M", "size-max": "6M", "type": "file"}, {"huge.iso"}),
            (".txt", {"date-to": "2005-01-01"}, {"old.txt"}),
            (".txt", {"date-from": "2029-06-01"}, {"new.txt"}),
            ("", {"type": "folder", "date-to": "2005-01-01"}, set()),
            ("b", {"type": "folder"}, {"b", "big"}),
            # With "/": paths below the root, the match ending in the entry's own name.
            ("b/c", {}, {"c"}),
            ("c/deep", {}, {"deep-needle.txt"}),
            ("B/C/DEEP", {}, {"deep-needle.txt"}),
            ("a/b/c/*.txt", {}, {"deep-needle.txt"}),
            ("a/?/c/*", {}, {"deep-needle.txt"}),
            ("/big/*.iso", {}, {"huge.iso"}),
            ("/b/c", {}, set()),
            ("/a", {}, {"a"}),
            ("ig/", {}, {"big"}),
            ("ig/", {"type": "file"}, set()),
            ("big/h", {"size-min": "1M"}, {"huge.iso"}),
        ]
        for query, filters, expected in cases:
            with self.subTest(query=query, filters=filters):
                for key, value in filters.items():
                    self.js("const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                            "e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input'));",
                            key, value)
                found = self.search(query)
                self.assertEqual({r["name"] for r in found}, expected)
                for key in filters:
                    self.js("const e = document.getElementById(arguments[0]); e.value = '';"
                            "e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input'));",
                            key)

    def test_search_has_no_cap(self):
        count = len(self.search("*"))  # only the rows in view are in the document
        total = self.js("return document.getElementById('status').textContent")
        entries = sum(len(dirs) + len(files) for _, dirs, files in os.walk(self.root))
        self.assertEqual(total.split(" ")[0], str(entries))
        self.assertGreater(count, 0)

    def child_names(self):
        top = min(r["indent"] for r in self.rows() if r["indent"] > 0)
        return [r["name"] for r in self.rows() if r["indent"] == top]

    def test_sort_by_size_date_and_name(self):
        self.driver.find_element(By.ID, "collapse-all").click()
        heads = {b.get_attribute("data-sort"): b
                 for b in self.driver.find_elements(By.CSS_SELECTOR, "#tree-cols button")}
        by_name = self.child_names()
        heads["size"].click()
        self.assertEqual(self.child_names()[0], "big")
        heads["size"].click()  # smallest first
        self.assertEqual(self.child_names()[-1], "big")
        heads["date"].click()
        self.assertEqual(self.child_names()[0], "new.txt")
        self.assertEqual(self.child_names()[-1], "old.txt")
        heads["name"].click()
        self.assertEqual(self.child_names(), by_name)
        self.assertLess(by_name.index("a"), by_name.index("new.txt"))  # folders first
        # One folder's own order: the root by size, the tree still by name.
        self.js("const s = document.getElementById('folder-sort'); s.value = 'size';"
                "s.dispatchEvent(new Event('change'))")
        self.assertEqual(self.child_names()[0], "big")
        self.js("const s = document.getElementById('folder-sort'); s.value = '';"
                "s.dispatchEvent(new Event('change'))")
        self.assertEqual(self.child_names(), by_name)

    def test_treemap_click_descends(self):
        self.driver.find_element(By.ID, "collapse-all").click()
        root = os.fsdecode(self.root)
        title = self.driver.find_element(By.ID, "map-title")
        self.assertTrue(title.text.startswith(root + " "), title.text)
        canvas = self.driver.find_element(By.ID, "map")
        # The largest entry's tile starts at the top left corner.
        self.driver.execute_script(
            "const c = arguments[0], b = c.getBoundingClientRect();"
            "c.dispatchEvent(new MouseEvent('click', {clientX: b.left + 8, clientY: b.top + 6,"
            " bubbles: true}))", canvas)
        self.assertTrue(title.text.startswith(root + "/big "), title.text)
        self.assertEqual(self.crumbs()[-1], "big")
        self.assertIn("huge.iso", self.names())
        self.driver.execute_script(
            "const c = arguments[0], b = c.getBoundingClientRect();"
            "c.dispatchEvent(new MouseEvent('click', {clientX: b.left + b.width / 2,"
            " clientY: b.top + b.height / 2, bubbles: true}))", canvas)
        self.assertEqual(self.selected_name(), "huge.iso")
        self.driver.find_element(By.ID, "map-up").click()
        self.assertTrue(title.text.startswith(root + " "), title.text)

    def test_hostile_names_are_found_and_shown_as_text(self):
        for name, query, display in HOSTILE:
            display = display or shown(name.decode())
            with self.subTest(name=name):
                found = self.search(query)
                self.assertIn(display, [r["name"] for r in found])
                self.click_row(display, "results")
                self.assertEqual(self.selected_name(), display)
                self.assertEqual(self.crumbs()[-1], display)
                self.assertEqual([r["name"] for r in self.rows() if r["sel"]], [display])
                if b"\xff" in name:
                    facts = self.js("return document.getElementById('facts').textContent")
                    self.assertIn(" ".join("%02x" % b for b in name), facts)
        self.assert_nothing_ran()

    def test_a_path_that_closes_the_script_element_stays_text(self):
        path = os.fsdecode(os.path.join(self.root, *CLOSER))
        # Searched by its path too: the text that would close the element finds the two entries
        # whose own name holds the text's last part (the folder and the file in it), no other.
        self.assertEqual({r["path"] for r in self.search("</script>")},
                         {path, os.fsdecode(os.path.join(self.root, *CLOSER[:2]))})
        found = self.search("script>")
        self.assertIn(path, [r["path"] for r in found])
        self.click_row(CLOSER[-1].decode(), "results", path=path)
        self.assertEqual(self.crumbs()[1:], [c.decode() for c in CLOSER])
        self.driver.find_element(By.ID, "collapse-all").click()
        self.click_row("closer", part=".tw")
        names = self.names()
        at = names.index("<", names.index("closer"))
        self.assertEqual(names[at:at + 3], [c.decode() for c in SIBLINGS])
        self.assert_nothing_ran()

    def test_theme_toggle(self):
        bg = lambda: self.js("return getComputedStyle(document.body).backgroundColor")
        first = bg()
        self.driver.find_element(By.ID, "theme").click()
        self.assertNotEqual(bg(), first)
        self.driver.find_element(By.ID, "theme").click()
        self.assertEqual(bg(), first)

    def test_zz_no_console_error_after_use(self):
        # Last (by name): everything the other tests did left no error behind.
        errors = [e for e in self.driver.get_log("browser")
                  if e["level"] == "SEVERE" and PROBE not in e["message"]]
        self.assertEqual(errors, [])
        self.assert_nothing_ran()


def main():
    global ORNIVO_LIST
    if len(sys.argv) < 2:
        sys.exit("usage: page_test.py ORNIVO_LIST")
    ORNIVO_LIST = sys.argv.pop(1)
    missing = [what for what, ok in (
        ("python3-selenium", webdriver is not None),
        ("chromium", shutil.which("chromium") or os.path.exists("/usr/bin/chromium")),
        ("chromium-driver", os.path.exists(CHROMEDRIVER)),
    ) if not ok]
    if missing:
        sys.exit("page_test: missing %s (run scripts/deps.sh)" % ", ".join(missing))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
