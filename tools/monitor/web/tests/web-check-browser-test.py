#!/usr/bin/env python3
"""The page's Check button and motion-axes guide in Debian's headless chromium.

usage: web-check-browser-test.py NEM_MONITOR NEM_SIM OUTPUT_DIR

Starts nem-sim and nem-monitor --web on loopback as web-browser-test.py does (and with its
helpers), presses Check and sees every check's verdict with a link that opens the check's section
of the built-in reference, then starts the guide on slot 0 and sees its first step. Keeps a
screenshot in OUTPUT_DIR/web-check.png. Exits 77 (skipped) as web-browser-test.py does.
"""
import importlib.util
import os
import subprocess
import sys

spec = importlib.util.spec_from_file_location(
    'web_browser_test', os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     'web-browser-test.py'))
page_test = importlib.util.module_from_spec(spec)
spec.loader.exec_module(page_test)


def check_names(monitor_path):
    """Every check's name, as nem-monitor --list gives them."""
    listed = subprocess.run([monitor_path, '--list'], capture_output=True, text=True,
                            check=True).stdout
    return [line.split()[0] for line in listed.splitlines() if line.strip()]


def main():
    monitor_path, sim_path, output = sys.argv[1:4]
    missing = page_test.missing_browser()
    if missing:
        if os.environ.get('CI'):
            print(f'{missing} is missing, and CI needs this test: install it', file=sys.stderr)
            return 1
        print(f'skipped: {missing} is not installed')
        return page_test.SKIPPED
    os.makedirs(output, exist_ok=True)
    names = check_names(monitor_path)
    simulator = page_test.start([sim_path, '--port', '0'])
    monitor = None
    browser = None
    try:
        server = page_test.line_starting(simulator, 'nem-sim listening on ')
        monitor = page_test.start([monitor_path, '--server', server, '--web', '0'])
        address = page_test.line_starting(monitor, 'Open ').split()[0]
        browser = page_test.open_browser()
        browser.get(address)
        find = browser.find_element
        page_test.wait_for('following the server',
                           lambda: find('id', 'view').text == f'following {server}')

        find('id', 'check-run').click()
        page_test.wait_for('the note on the live figures while the checks run',
                           lambda: find('id', 'check-note').is_displayed())
        page_test.wait_for('the summary of the check run',
                           lambda: find('id', 'check-summary').text)
        summary = find('id', 'check-summary').text
        assert summary.startswith(f'{len(names)} checks against {server} in '), summary
        results = browser.find_elements('css selector', '#check-results li')
        shown = [item.get_attribute('data-name') for item in results]
        assert shown == names, (shown, names)
        verdicts = [item.get_attribute('data-verdict') for item in results]
        assert all(v in ('pass', 'warn', 'fail', 'skipped') for v in verdicts), verdicts
        links = [item.find_element('css selector', 'a').get_attribute('href') for item in results]
        for name, link in zip(names, links):
            assert link == f'{address}docs/protocol.md#{name.replace(".", "")}', (name, link)
        assert not find('id', 'check-note').is_displayed()
        assert find('id', 'check-run').is_enabled()
        browser.execute_script('document.getElementById("checks").scrollIntoView()')
        browser.save_screenshot(os.path.join(output, 'web-check.png'))

        find('id', 'guide-start').click()
        page_test.wait_for('the guide\'s first step',
                           lambda: find('id', 'guide-title').text.startswith('Step 1 of '))
        assert find('id', 'guide-instruction').text, 'no instruction'
        assert not find('id', 'guide-repeat').is_enabled()
        assert find('id', 'guide-progress').is_displayed()
        browser.execute_script('document.getElementById("guide-part").scrollIntoView()')
        browser.save_screenshot(os.path.join(output, 'web-guide.png'))

        # A verdict's link opens its section of the reference the program serves.
        browser.get(links[0])
        section = find('id', names[0].replace('.', ''))
        assert section.text == f'### {names[0]}', section.text
        print(f'{len(names)} verdicts with links, the guide\'s first step; screenshots in {output}')
        return 0
    finally:
        if browser is not None:
            browser.quit()
        for process in (monitor, simulator):
            if process is not None:
                process.terminate()
                process.wait(page_test.PATIENCE)


if __name__ == '__main__':
    sys.exit(main())
