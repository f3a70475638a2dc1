#!/usr/bin/env python3
"""The browser view's cost: nem-monitor --web and one page in headless chromium, both watched.

usage: web-load.py NEM_MONITOR NEM_SIM SECONDS [--plots]

Starts nem-sim with its default slots and nem-monitor --web on loopback, opens the page in
Debian's headless chromium (chromium-driver, python3-selenium) and, over SECONDS, prints the CPU
time over wall time of nem-monitor and of all of chromium's processes, and the page's arrival to
draw latency (median and 99th percentile) from the stamps the messages carry. With --plots the
page is scrolled so that the slots' plots are in view (at 1280x720 they start below the fold).
"""
import os
import shutil
import subprocess
import sys
import time

TICKS = os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def descendants(root):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as stat:
                    parent = int(stat.read().rsplit(')', 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    found, stack = [], [root]
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def group_cpu(pids):
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass
    return total


def line_starting(process, prefix):
    for line in process.stdout:
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise RuntimeError(f'no line starting {prefix!r}')


def main():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    monitor_path, sim_path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    plots_in_view = '--plots' in sys.argv[4:]
    simulator = subprocess.Popen([sim_path, '--port', '0'], stdout=subprocess.PIPE, text=True)
    server = line_starting(simulator, 'nem-sim listening on ')
    monitor = subprocess.Popen([monitor_path, '--server', server, '--web', '0'],
                               stdout=subprocess.PIPE, text=True)
    address = line_starting(monitor, 'Open ').split()[0]
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu',
                     '--disable-dev-shm-usage', '--window-size=1280,720'):
        options.add_argument(argument)
    service = Service(shutil.which('chromedriver'))
    browser = webdriver.Chrome(service=service, options=options)
    try:
        browser.get(address)
        if plots_in_view:
            time.sleep(1)  # the greeting made the plots
            browser.execute_script(
                'document.querySelector(".plots").scrollIntoView({block: "center"});')
        time.sleep(2)  # the page settles
        browser.execute_script('window.nemDrawLatency.samples.length = 0;')
        chromium = descendants(service.process.pid)
        start_wall = time.monotonic()
        start_monitor, start_page = cpu_seconds(monitor.pid), group_cpu(chromium)
        time.sleep(seconds)
        wall = time.monotonic() - start_wall
        monitor_share = (cpu_seconds(monitor.pid) - start_monitor) / wall
        page_share = (group_cpu(chromium) - start_page) / wall
        samples = sorted(browser.execute_script('return window.nemDrawLatency.samples;'))
        print(f'nem-monitor --web: {100 * monitor_share:.2f} % of a core over {wall:.1f} s')
        print(f'chromium (all processes): {100 * page_share:.2f} % of a core')
        if samples:
            median = samples[len(samples) // 2]
            p99 = samples[min(len(samples) - 1, int(len(samples) * 0.99))]
            print(f'arrival to draw: {len(samples)} draws, median {median:.1f} ms, '
                  f'99th percentile {p99:.1f} ms')
    finally:
        browser.quit()
        monitor.terminate()
        simulator.terminate()
        monitor.wait()
        simulator.wait()


if __name__ == '__main__':
    sys.exit(main())
