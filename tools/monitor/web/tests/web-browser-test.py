#!/usr/bin/env python3
"""nem-monitor --web in a real browser: Debian's chromium, headless, driven by chromium-driver.

usage: web-browser-test.py NEM_MONITOR NEM_SIM OUTPUT_DIR

Starts nem-sim and nem-monitor --web on loopback, opens the page, checks what a person sees (four
slots, the simulator's identities, each reporting slot's report text, the controller preview
drawn and turning) and keeps a screenshot of
the page in OUTPUT_DIR/web-page.png. Then the plots: the report text shown is the latest
message's, whole; a plot moves while live and stands still while paused though samples keep
coming, and moves again on resume; the CSV of what is shown has the window's header and about as
many rows as the slot's rate gives; the PNG is a picture (OUTPUT_DIR/web-plots.png). Exits 77 (skipped) when chromium, chromium-driver or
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


def check_report_text_is_the_latest(browser):
    """In one task of the page, so that no message comes between the two readings."""
    def shown_and_latest():
        cards = browser.execute_script(
            'return cards.map((v) => [v.drawn, v.report.textContent,'
            ' v.latest ? v.latest.text : null]);')
        return cards if all(drawn for drawn, _, _ in cards[:3]) else None
    cards = wait_for('every reporting slot drawn after its latest message', shown_and_latest)
    for slot, (_, shown, latest) in enumerate(cards[:3]):
        assert latest and shown == latest, (
            f'slot {slot}: the page shows\n{shown}\nwhere the latest message says\n{latest}')
    print('the report text shown is the latest message\'s, whole')


def plot_pixels(browser):
    return browser.execute_script('return document.querySelector("canvas.plot").toDataURL();')


def samples_taken(browser):
    return browser.execute_script('return nemPlots.slots[0].store.taken;')


def check_plots(browser, output):
    browser.execute_script('document.querySelector(".plots").scrollIntoView({block: "center"});')
    first = plot_pixels(browser)
    wait_for('slot 0\'s plot moving while live', lambda: plot_pixels(browser) != first)

    # Over a second of slot 0's reports (250 Hz) before the pause, for the CSV's rate to be read.
    wait_for('a second of slot 0\'s samples', lambda: samples_taken(browser) >= 300)
    browser.find_element('css selector', '#plot-controls .pause').click()
    browser.execute_script('return 0;')  # the click's task has run
    wait_for('the pause taking hold', lambda: browser.execute_script(
        'return nemPlots.paused;'))
    paused = plot_pixels(browser)
    taken = samples_taken(browser)
    wait_for('samples still arriving while paused', lambda: samples_taken(browser) > taken + 50)
    assert plot_pixels(browser) == paused, 'the plot moved while paused'

    csv = browser.execute_script('return nemPlots.csvText();').splitlines()
    header = ('slot,time (s),packet_number,motion_timestamp (us),accel_x (g),accel_y (g),'
              'accel_z (g),accel_magnitude (g),gyro_pitch (deg/s),gyro_yaw (deg/s),'
              'gyro_roll (deg/s),report_interval (ms)')
    assert csv[0] == header, f'the CSV header is {csv[0]!r}, not the window\'s {header!r}'
    rows = [line.split(',') for line in csv[1:]]
    assert all(len(row) == 12 for row in rows), 'a CSV row without its twelve columns'
    # What is shown covers at least the chosen span, to a whole pixel column.
    shown = browser.execute_script('const s = nemPlots.shownSpan(); return (s.to - s.from) / 1e6;')
    span = browser.execute_script('return nemPlots.spanS;')
    assert span <= shown <= span * 1.05, f'the plot shows {shown} s for a span of {span} s'
    times = [float(row[1]) for row in rows]
    assert all(0 <= t <= shown for t in times), f'a CSV time outside 0 to {shown} s'
    # Slot 0 reports at its link's rate over the part of the span the page has seen.
    rate = browser.execute_script('return cards[0].latest.link.arrivalRateHz;')
    slot0 = [t for row, t in zip(rows, times) if row[0] == '0']
    seen = max(slot0) - min(slot0)
    assert seen > 0.5 and 0.8 * rate * seen <= len(slot0) <= 1.2 * rate * seen + 2, (
        f'{len(slot0)} rows of slot 0 over {seen:.2f} s where its {rate:.0f} Hz gives '
        f'{rate * seen:.0f}')
    assert {row[0] for row in rows} <= {'0', '1', '2', '3'}, 'a CSV row of no slot'

    png = browser.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'nemPlots.picture().toBlob((blob) => { const reader = new FileReader();'
        ' reader.onload = () => done(reader.result); reader.readAsDataURL(blob); }, "image/png");')
    assert png.startswith('data:image/png;base64,'), png[:40]
    import base64
    with open(os.path.join(output, 'web-plots.png'), 'wb') as picture:
        picture.write(base64.b64decode(png.split(',', 1)[1]))

    # Another span while paused: drawn afresh up to the same moment, then still again, and the
    # CSV follows what is shown.
    browser.execute_script('const span = document.querySelector("#plot-controls .span");'
                           ' span.value = 2; span.dispatchEvent(new Event("input"));')
    wait_for('the plot redrawn over 2 s while paused', lambda: plot_pixels(browser) != paused)
    paused = plot_pixels(browser)
    taken = samples_taken(browser)
    wait_for('samples still arriving while paused', lambda: samples_taken(browser) > taken + 50)
    assert plot_pixels(browser) == paused, 'the plot moved while paused, after the span changed'
    times = [float(line.split(',')[1]) for line in
             browser.execute_script('return nemPlots.csvText();').splitlines()[1:]]
    assert times and max(times) <= 2.1, f'a CSV time of {max(times)} s over a 2 s span'

    browser.find_element('css selector', '#plot-controls .pause').click()
    # A plot out of sight is not drawn: the click may have scrolled to the button.
    browser.execute_script('document.querySelector(".plots").scrollIntoView({block: "center"});')
    wait_for('slot 0\'s plot moving again on resume', lambda: plot_pixels(browser) != paused)
    print(f'plots move, pause and resume; CSV of {len(rows)} rows; PNG in {output}/web-plots.png')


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
        check_report_text_is_the_latest(browser)
        check_plots(browser, output)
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
