#!/usr/bin/env python3
"""Opens a replay report in headless Chromium at the given widths and prints, per width, what a
reader would see: the charts present (with their title and description), whether the page scrolls
sideways, and the error charts' 0 lines. Saves a screenshot of each width into OUT_DIR."""
import json
import shutil
import sys

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

MEASURE = """
const charts = [...document.querySelectorAll('svg[role=img]')];
const described = charts.filter(s => s.querySelector('title') && s.querySelector('desc') &&
                                     s.querySelector('desc').textContent.trim().length > 0);
return {
  charts: charts.length,
  described: described.length,
  drawn: charts.filter(s => s.getBoundingClientRect().width > 100).length,
  pageWidth: document.documentElement.scrollWidth,
  windowWidth: window.innerWidth,
  zeroLines: document.querySelectorAll('svg line.zero').length,
  viewport: document.querySelector('meta[name=viewport]') !== null,
  framesWithAlt: [...document.querySelectorAll('.frame img')].filter(i => i.alt.includes('%')).length,
  frames: document.querySelectorAll('.frame img').length,
};
"""


def main():
    report, out_dir, widths = sys.argv[1], sys.argv[2], [int(w) for w in sys.argv[3:]]
    options = Options()
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars"):
        options.add_argument(flag)
    options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    try:
        for width in widths:
            driver.set_window_size(width, 1000)
            driver.get("file://" + report)
            seen = driver.execute_script(MEASURE)
            seen["width"] = width
            driver.save_screenshot(f"{out_dir}/report-{width}.png")
            print(json.dumps(seen, sort_keys=True))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
