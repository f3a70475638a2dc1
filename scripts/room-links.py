#!/usr/bin/env python3
"""Prints which room uses which, from a configured build tree: usage: room-links.py [TREE]

The links come from CMake's own build graph (cmake --graphviz) between the project's targets,
each target placed in its room by CMake's file API; what each room's code includes comes from its
#include lines. Tests, benchmarks and their support are left out, since a test may use any room.
The rooms are listed in the order the root CMakeLists.txt adds them; a room that links one added
after it makes the exit status 1. TREE defaults to build/debug-asan, configured with the tests.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)"', re.MULTILINE)
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"', re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def rooms_in_order():
    with open(os.path.join(SOURCE, 'CMakeLists.txt'), encoding='utf-8') as root:
        return re.findall(r'^\s*add_subdirectory\(([\w/]+)\)', root.read(), re.MULTILINE)


def is_test_code(folder):
    return any(name in ('tests', 'bench') for name in folder.split('/'))


def room_of(folder, rooms):
    """The room a source folder belongs to; None for the root, test code and unknown folders."""
    if is_test_code(folder):
        return None
    matches = [room for room in rooms if folder == room or folder.startswith(room + '/')]
    return max(matches, key=len) if matches else None


def configure_with_graph(tree, folder):
    """Reconfigures the tree, asking CMake for its build graph and its file API's code model."""
    query = os.path.join(tree, '.cmake', 'api', 'v1', 'query')
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, 'codemodel-v2'), 'w').close()
    graph = os.path.join(folder, 'nem.dot')
    subprocess.run(['cmake', '--graphviz=' + graph, tree], check=True, stdout=subprocess.DEVNULL)
    with open(graph, encoding='utf-8') as dot:
        return dot.read()


def target_folders(tree):
    """Each target of the project by name, with the source folder that defines it."""
    reply = os.path.join(tree, '.cmake', 'api', 'v1', 'reply')
    index = sorted(name for name in os.listdir(reply) if name.startswith('index-'))[-1]
    with open(os.path.join(reply, index), encoding='utf-8') as file:
        objects = json.load(file)['objects']
    model = next(entry for entry in objects if entry['kind'] == 'codemodel')
    with open(os.path.join(reply, model['jsonFile']), encoding='utf-8') as file:
        configuration = json.load(file)['configurations'][0]
    folders = {}
    for directory in configuration['directories']:
        for target in directory.get('targetIndexes', []):
            name = configuration['targets'][target]['name']
            folders[name] = directory['source']
    return folders


def links_between_rooms(dot, folders, rooms):
    names = dict(NODE.findall(dot))
    links = defaultdict(lambda: defaultdict(set))  # user room -> used room -> target edges
    for user, used in EDGE.findall(dot):
        user, used = names.get(user), names.get(used)
        if user not in folders or used not in folders:
            continue  # a library from outside the project
        user_room, used_room = room_of(folders[user], rooms), room_of(folders[used], rooms)
        if user_room and used_room and user_room != used_room:
            links[user_room][used_room].add(f'{user} -> {used}')
    return links


def includes_between_rooms(rooms):
    """For each room, the other rooms whose headers its own (non-test) code includes."""
    owners = defaultdict(set)
    sources = defaultdict(list)
    for room in rooms:
        for folder, _, files in os.walk(os.path.join(SOURCE, room)):
            relative = os.path.relpath(folder, SOURCE)
            if room_of(relative, rooms) != room:
                continue
            for name in files:
                path = os.path.join(folder, name)
                if name.endswith('.h'):
                    owners[os.path.relpath(path, os.path.join(SOURCE, room))].add(room)
                    owners[name].add(room)
                if name.endswith(('.h', '.cpp')):
                    sources[room].append(path)
    includes = defaultdict(set)
    for room, paths in sources.items():
        for path in paths:
            with open(path, encoding='utf-8', errors='replace') as source:
                for header in INCLUDE.findall(source.read()):
                    found = owners.get(header) or owners.get(os.path.basename(header)) or set()
                    if room not in found:
                        includes[room].update(found)
    return includes


def main():
    tree = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(SOURCE, 'build', 'debug-asan'))
    rooms = rooms_in_order()
    with tempfile.TemporaryDirectory() as folder:
        dot = configure_with_graph(tree, folder)
    folders = target_folders(tree)
    links = links_between_rooms(dot, folders, rooms)
    includes = includes_between_rooms(rooms)
    configured = {room_of(folder, rooms) for folder in folders.values()}
    upward = True
    print(f'{"room":16}{"links (the build graph)":50}includes too, through those links')
    for position, room in enumerate(rooms):
        if room_of(room, rooms) != room:
            continue  # a room of tests only
        used = sorted(links[room], key=rooms.index)
        through = sorted(includes[room] - set(used), key=rooms.index)
        shown = ', '.join(used) or ('-' if room in configured else '(not in this tree)')
        print(f'{room:16}{shown:50}{", ".join(through) or "-"}')
        for other in used:
            if rooms.index(other) > position:
                upward = False
                print(f'  added after {room}: {", ".join(sorted(links[room][other]))}')
    return 0 if upward else 1


if __name__ == '__main__':
    sys.exit(main())
