#!/usr/bin/env python3
"""nem-monitor --web in a real browser: Debian's chromium, headless, driven by chromium-driver.

usage: web-browser-test.py NEM_MONITOR NEM_SIM OUTPUT_DIR

Starts nem-sim and nem-monitor --web on loopback, opens the page, checks what a person sees (four
slots, the simulator's identities, each reporting slot's report text, the controller preview
drawn and turning) and keeps a screenshot of
the page in OUTPUT_DIR/web-page.png. Exits 77 (skipped) when chromium, chromium-driver or
python3-selenium is missing, unless CI is set in the environment: there it must run.
"""
import os
import shutil
import subprocess
import sys
import time

SKIPPED = 77
PATIENCE = 120  # seconds: the programs may run under sanitizers on a loaded machine


def missing_browser():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return 'python3-selenium'
    for program in ('chromium', 'chromedriver'):
        if shutil.which(program) is None:
            return program
    return None


def line_starting(process, prefix):
    for line in process.stdout:
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise RuntimeError(f'no line starting {prefix!r}: {process.stderr.read()}')


def start(args):
    return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def open_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu',
                     '--disable-dev-shm-usage', '--window-size=1280,720',
                     '--no-proxy-server', '--disable-background-networking'):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(shutil.which('chromedriver')), options=options)


def wait_for(what, check):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f'the page never showed {what}')


# Slot 0's preview as drawn: its pixels (as a PNG in a data URL) and how many are lit.
PREVIEW_PIXELS = """
const canvas = document.querySelectorAll('section.slot canvas.preview')[arguments[0]];
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let lit = 0;
for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 0) ++lit;
return [canvas.toDataURL(), lit, canvas.width * canvas.height];
"""


def check_previews_turn(browser):
    # nem-sim's motion turns slot 0: the model is drawn, and a later drawing differs.
    def drawn():
        picture, lit, total = browser.execute_script(PREVIEW_PIXELS, 0)
        return picture if 0.02 * total < lit < 0.9 * total else None
    first = wait_for("slot 0's controller preview drawn", drawn)
    wait_for("slot 0's controller preview turning",
             lambda: (picture := drawn()) is not None and picture != first)


def main():
    monitor_path, sim_path, output = sys.argv[1:4]
    missing = missing_browser()
    if missing:
        if os.environ.get('CI'):
            print(f'{missing} is missing, and CI needs this test: install it', file=sys.stderr)
            return 1
        print(f'skipped: {missing} is not installed')
        return SKIPPED
    os.makedirs(output, exist_ok=True)
    simulator = start([sim_path, '--port', '0'])
    monitor = None
    browser = None
    try:
        server = line_starting(simulator, 'nem-sim listening on ')
        monitor = start([monitor_path, '--server', server, '--web', '0'])
        address = line_starting(monitor, 'Open ').split()[0]
        browser = open_browser()
        browser.get(address)

        def slot_texts():
            slots = browser.find_elements('css selector', 'section.slot')
            if len(slots) != 4:
                return None
            texts = [slot.find_element('css selector', 'pre.report').text for slot in slots]
            return texts if all(text.startswith('Pad ') for text in texts[:3]) else None

        texts = wait_for('the report text of slots 0 to 2', slot_texts)
        for slot, text in enumerate(texts[:3]):
            assert text.startswith(f'Pad {slot}\nType: '), text
        states = [element.text for element in browser.find_elements('css selector', 'dd.state')]
        assert states == ['connected', 'connected', 'connected', 'disconnected'], states
        models = [element.text for element in browser.find_elements('css selector', 'dd.model')]
        assert models == ['ds4', 'ds3', 'ds4', 'off'], models
        view = browser.find_element('id', 'view').text
        assert view == f'following {server}', view
        check_previews_turn(browser)
        browser.save_screenshot(os.path.join(output, 'web-page.png'))
        print(f'four slots shown; screenshot in {output}/web-page.png')
        return 0
    finally:
        if browser is not None:
            browser.quit()
        for process in (monitor, simulator):
            if process is not None:
                process.terminate()
                process.wait(PATIENCE)


if __name__ == '__main__':
    sys.exit(main())
