#!/usr/bin/env python3
"""Opens a page written by ornivo-list --html in headless Chromium and prints, as one JSON
line: the first view (loading start to the page ready, from its own performance mark), the
answer time of search keystrokes (input to the next frame), the JS heap and the renderer's
resident memory.   Usage: html_view.py PAGE [RUNS]"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# Keystrokes as typed: each text is one more character of a search, then a glob.
TYPED = ["s", "sr", "src", "src_", "x", "xq", "xqz", "*.c", "*.[ch]", "m?in*",
         "s/", "s/a", "api/", "a/*.py", "/api52/ap"]  # the last five by path


def renderer_rss_kib(root_pid):
    """The resident memory of the renderers below root_pid (they are the zygote's children)."""
    rows = {}
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,rss=,args="], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        pid, ppid, rss, args = (line.strip().split(None, 3) + [""])[:4]
        rows[int(pid)] = (int(ppid), int(rss), args)
    def below(pid):
        while pid in rows:
            if pid == root_pid:
                return True
            pid = rows[pid][0]
        return False
    return sum(rss for pid, (_, rss, args) in rows.items()
               if "--type=renderer" in args and below(pid))


def one(page):
    options = webdriver.ChromeOptions()
    profile = tempfile.mkdtemp(prefix="ornivo-bench-")
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
                "--disable-dev-shm-usage", "--enable-precise-memory-info",
                "--user-data-dir=" + profile):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        start = time.monotonic()
        driver.get("file://" + os.path.abspath(page))
        while driver.execute_script("return document.documentElement.dataset.ready") != "true":
            time.sleep(0.01)
        wall = time.monotonic() - start
        ready = driver.execute_script(
            "return performance.getEntriesByName('ornivo-ready')[0].startTime")
        # A second to settle, as a reader takes before typing: the page makes its lower-case
        # copy of the names when idle.
        time.sleep(1)
        keys = []
        for text in TYPED:
            keys.append(driver.execute_async_script(
                """const done = arguments[1], q = document.getElementById('q');
                   const t0 = performance.now();
                   q.value = arguments[0];
                   q.dispatchEvent(new Event('input'));
                   requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0)));""",
                text))
        heap = driver.execute_script("return performance.memory.usedJSHeapSize")
        rss = renderer_rss_kib(driver.service.process.pid)
        timing = driver.execute_script(
            "const n = performance.getEntriesByType('navigation')[0];"
            "return [n.responseEnd, n.domInteractive,"
            " performance.getEntriesByName('ornivo-script')[0].startTime]")
        return {"ready_ms": ready, "wall_ms": wall * 1000, "keys_ms": keys,
                "heap_mib": heap / 2**20, "renderer_rss_mib": rss / 1024,
                "loaded_ms": timing[0], "script_ms": timing[2]}
    finally:
        driver.quit()


def main():
    page = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    results = [one(page) for _ in range(runs)]
    keys = [k for r in results for k in r["keys_ms"]]
    print(json.dumps({
        "ready_ms": statistics.median(r["ready_ms"] for r in results),
        "wall_ms": statistics.median(r["wall_ms"] for r in results),
        "key_median_ms": statistics.median(keys),
        "key_max_ms": max(keys),
        "heap_mib": statistics.median(r["heap_mib"] for r in results),
        "renderer_rss_mib": statistics.median(r["renderer_rss_mib"] for r in results),
        "loaded_ms": statistics.median(r["loaded_ms"] for r in results),
        "script_ms": statistics.median(r["script_ms"] for r in results),
    }))


if __name__ == "__main__":
    main()
