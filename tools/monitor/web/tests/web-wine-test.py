#!/usr/bin/env python3
"""The Windows nem-monitor's browser view, fetched from Linux: the page and the stream.

usage: web-wine-test.py NEM_MONITOR_EXE NEM_SIM [WINE]

Starts the Linux nem-sim and the Windows nem-monitor.exe --web under Wine on loopback, then, as a
browser on Linux would, fetches the page, its scripts and the preview's model over HTTP and opens
the stream with a WebSocket handshake of its own, until each of the four slots has sent a message.
scripts/windows-test.sh runs it in the Windows stage.
"""
import base64
import json
import os
import socket
import subprocess
import sys
import urllib.request

PATIENCE = 60  # seconds: Wine starts slowly on a loaded machine


def line_starting(process, prefix):
    for line in process.stdout:
        line = line.replace('\r', '')
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise RuntimeError(f'no line starting {prefix!r}: {process.stderr.read()}')


def fetch(address, path):
    with urllib.request.urlopen(address + path, timeout=PATIENCE) as answer:
        return answer.headers.get('Content-Type'), answer.read().decode('utf-8')


def read_exactly(connection, count):
    data = b''
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise RuntimeError('nem-monitor.exe closed the stream')
        data += chunk
    return data


def read_frame(connection):
    """One frame: whether it ends its message, its opcode and its payload (never masked)."""
    first, second = read_exactly(connection, 2)
    length = second & 0x7F
    if length == 126:
        length = int.from_bytes(read_exactly(connection, 2), 'big')
    elif length == 127:
        length = int.from_bytes(read_exactly(connection, 8), 'big')
    return bool(first & 0x80), first & 0x0F, read_exactly(connection, length)


def read_message(connection):
    """One text message, whole: a long one comes in several frames, continued with opcode 0."""
    final, opcode, payload = read_frame(connection)
    if opcode != 1:
        raise RuntimeError(f'expected a text frame, got opcode {opcode}')
    while not final:
        final, opcode, more = read_frame(connection)
        if opcode != 0:
            raise RuntimeError(f'expected a continuation frame, got opcode {opcode}')
        payload += more
    return json.loads(payload.decode('utf-8'))


def open_stream(host, port):
    connection = socket.create_connection((host, port), timeout=PATIENCE)
    key = base64.b64encode(os.urandom(16)).decode()
    connection.sendall((f'GET /stream HTTP/1.1\r\nHost: {host}:{port}\r\n'
                        f'Origin: http://{host}:{port}\r\nUpgrade: websocket\r\n'
                        'Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n'
                        f'Sec-WebSocket-Key: {key}\r\n\r\n').encode())
    head = b''
    while b'\r\n\r\n' not in head:
        head += read_exactly(connection, 1)
    status = head.split(b'\r\n', 1)[0].decode()
    if ' 101 ' not in status:
        raise RuntimeError(f'expected 101 Switching Protocols, got {status!r}')
    return connection


def main():
    monitor_path, sim_path = sys.argv[1:3]
    wine = sys.argv[3] if len(sys.argv) > 3 else 'wine'
    simulator = subprocess.Popen([sim_path, '--port', '0'], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
    monitor = None
    try:
        server = line_starting(simulator, 'nem-sim listening on ')
        monitor = subprocess.Popen([wine, monitor_path, '--server', server, '--web', '0'],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        address = line_starting(monitor, 'Open ').split()[0]
        kind, page = fetch(address, '')
        assert kind == 'text/html; charset=utf-8', kind
        for script in ('page.js', 'preview.js'):
            assert f'<script src="{script}"></script>' in page, f'the page loads no {script}'
            kind, _ = fetch(address, script)
            assert kind == 'text/javascript; charset=utf-8', f'{script}: {kind}'
        _, mesh = fetch(address, 'preview-mesh.json')
        triangles = len(json.loads(mesh)['triangles']) // 3
        host, port = address.split('//')[1].rstrip('/').rsplit(':', 1)
        connection = open_stream(host, int(port))
        greeting = read_message(connection)
        assert (greeting['type'], greeting['server']) == ('view', server), greeting
        slots = {}
        while len(slots) < 4 or any(not slots[n]['reporting'] for n in range(3)):
            message = read_message(connection)
            assert message['type'] == 'slot', message
            slots[message['slot']] = message
        for slot in range(3):
            text = slots[slot]['text']
            assert text.startswith(f'Pad {slot}\n'), f'slot {slot}: {text!r}'
            assert len(slots[slot]['preview']['model']) == 16, slots[slot]['preview']
        assert slots[3]['state'] == 'disconnected', slots[3]['state']
        connection.close()
        print(f'the page, its scripts, a model of {triangles} triangles and the four slots '
              f'came from {address} under Wine')
        return 0
    finally:
        for process in (monitor, simulator):
            if process is not None:
                process.terminate()
                process.wait(PATIENCE)


if __name__ == '__main__':
    sys.exit(main())
