#!/usr/bin/env python3
"""Finds two definitions of one type name in the same named namespace in different files.

Two such types linked into one program break the one-definition rule: the linker keeps one copy
of each inline member function the compiler emitted, constructors included, and an unoptimized
build may then construct one type with the other's constructor. Nothing warns about it short of
link-time optimization, so every file's namespace-scope types are listed here instead. A type
local to one file belongs in an anonymous namespace, which this check leaves alone.
"""
import re
import subprocess
import sys
from collections import defaultdict

DEFINITION = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum class|enum struct|enum)\s+'
                        r'(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)(?!\w|::)([^;]*)$')
OPEN = re.compile(r'^(?:inline\s+)?namespace\s*([\w:]*)\s*\{')
CLOSE = re.compile(r'^\}\s*//\s*namespace')


def definitions(path):
    stack = []
    with open(path, encoding='utf-8', errors='replace') as source:
        for number, line in enumerate(source, 1):
            opened = OPEN.match(line)
            if opened:
                stack.append(opened.group(1) or None)  # None: anonymous
                continue
            if CLOSE.match(line):
                if stack:
                    stack.pop()
                continue
            found = DEFINITION.match(line.rstrip())
            if found and None not in stack:
                yield '::'.join(stack), found.group(1), number


def main():
    files = subprocess.run(['git', 'ls-files', '*.h', '*.hpp', '*.cpp'], check=True,
                           capture_output=True, text=True).stdout.split()
    seen = defaultdict(list)
    for path in files:
        for namespace, name, number in definitions(path):
            seen[(namespace, name)].append(f'{path}:{number}')
    clashes = {key: places for key, places in seen.items()
               if len({place.rsplit(':', 1)[0] for place in places}) > 1}
    for (namespace, name), places in sorted(clashes.items()):
        print(f'{namespace}::{name} is defined in more than one file: rename one, or move a '
              f'file-local one into an anonymous namespace:', file=sys.stderr)
        for place in places:
            print(f'    {place}', file=sys.stderr)
    return 1 if clashes else 0


if __name__ == '__main__':
    sys.exit(main())
