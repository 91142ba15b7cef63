#!/usr/bin/env python3
"""Opens a replay report in headless Chromium at the given widths and prints, per width, what a
reader would see: the charts present (with their title and description), whether the page scrolls
sideways, and the error charts' 0 lines. Saves a screenshot of each width into OUT_DIR. At the first
width it then drags across a tenth of the first chart, points at the middle of the zoomed range and
prints a line "zoom {...}" of what the page shows then, and after the zoom is undone."""
import json
import shutil
import sys

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains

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


SHOWN = """
const group = document.querySelector('.charts');
const svgs = [...group.querySelectorAll('svg.chart')];
const tip = svgs[0].parentNode.querySelector('.tip');
return {
  view: group.dataset.view,
  ticks: [...svgs[0].querySelectorAll('.ticks text')].map(t => t.textContent),
  lastChartTicks: [...svgs[svgs.length - 1].querySelectorAll('.ticks text')].map(t => t.textContent),
  tip: tip && !tip.hidden ? tip.innerText : '',
  unzoom: !group.querySelector('.zoombar button').disabled,
};
"""


def zoom_and_point(driver):
    area = driver.find_element("css selector", ".charts svg.chart .plotarea")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", area)
    box = area.rect
    # Offsets from the area's centre: from a tenth to a fifth of its width, then to the middle.
    x = lambda f: int(box["width"] * (f - 0.5))
    ActionChains(driver).move_to_element_with_offset(area, x(0.1), 0).click_and_hold() \
        .move_to_element_with_offset(area, x(0.2), 0).release().perform()
    ActionChains(driver).move_to_element_with_offset(area, x(0.5), 0).perform()
    zoomed = driver.execute_script(SHOWN)
    driver.find_element("css selector", ".charts .zoombar button").click()
    whole = driver.execute_script(SHOWN)
    print("zoom " + json.dumps({"zoomed": zoomed, "whole": whole}, sort_keys=True))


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
            if width == widths[0]:
                zoom_and_point(driver)
                driver.save_screenshot(f"{out_dir}/report-{width}-zoomed.png")
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
