#!/usr/bin/python3
"""The floor rule of the program, checked.

Reads the floor table of docs/ARCHITECTURE.md (the one table whose header is
"| floor | folders | builds |"), every #include "..." line under app/ (app/resources excluded),
and the link graph CMake writes at generate time (cmake/FloorCheck.cmake). Fails, naming each,
on an include of a higher floor (file and line), a link to a library of a higher floor and a
link cycle (the targets), and on a program folder the table does not place.

A folder of the table claims every file below it; app/pending/<folder>/ sits on the floor of
app/<folder>/ unless the table places it itself. A library sits on the highest floor of its
sources; one whose sources the table does not place sits on the floor of its folder, where a
table folder "X/include/" also places the libraries built in "X/" (a library's public headers
are what the program sees of it).

Usage: floor_check.py --root SOURCE_DIR --graph LINK_GRAPH_FILE [--doc docs/ARCHITECTURE.md]
Exit code: 0 clean, 1 violations found, 2 the inputs could not be read.
"""

import argparse
import os
import re
import sys

HEADER = re.compile(r"^\|\s*floor\s*\|\s*folders\s*\|\s*builds\s*\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx")


class InputError(Exception):
    pass


def read_lines(path):
    """The lines of a UTF-8 text file; an unreadable file is an input error."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        raise InputError(f"{path}: {e.strerror}")


def read_floor_table(doc_path):
    """The (folder, floor) pairs of the document's floor table."""
    lines = read_lines(doc_path)
    starts = [i for i, line in enumerate(lines) if HEADER.match(line.strip())]
    if len(starts) != 1:
        raise InputError(f"{doc_path}: expected one floor table headed '| floor | folders | builds |', "
                         f"found {len(starts)}")
    folders = {}
    for number, line in enumerate(lines[starts[0] + 2:], start=starts[0] + 3):
        line = line.strip()
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) < 2 or not cells[0].isdigit():
            raise InputError(f"{doc_path}:{number}: a floor row starts with its floor number")
        for folder in re.findall(r"`([^`]+/)`", cells[1]):
            if folder in folders:
                raise InputError(f"{doc_path}:{number}: {folder} is placed twice")
            folders[folder] = int(cells[0])
    if not folders:
        raise InputError(f"{doc_path}: the floor table places no folder")
    return folders


class Floors:
    def __init__(self, folders):
        # Longest folder first, so the most specific entry wins.
        self.folders = sorted(folders.items(), key=lambda kv: -len(kv[0]))

    def of_file(self, rel):
        """The floor of a file (path relative to the root), or None."""
        for folder, floor in self.folders:
            if rel.startswith(folder):
                return floor
        m = re.match(r"app/pending/([^/]+/.*)$", rel)
        if m:
            return self.of_file("app/" + m.group(1))
        return None

    def of_library_folder(self, rel_dir):
        rel_dir = rel_dir.rstrip("/") + "/"
        floor = self.of_file(rel_dir)
        if floor is not None:
            return floor
        for folder, floor in self.folders:
            if folder.endswith("/include/") and rel_dir.startswith(folder[: -len("include/")]):
                return floor
        return None


def relative(root, path):
    rel = os.path.relpath(os.path.normpath(path), root)
    return None if rel.startswith("..") else rel.replace(os.sep, "/")


def check_includes(root, floors, problems):
    app = os.path.join(root, "app")
    roots = [app, os.path.join(app, "pending"), os.path.join(root, "ZDDeviceKit", "include"),
             os.path.join(root, "ZDCore", "include")]
    unplaced = set()
    for dirpath, dirnames, filenames in os.walk(app):
        dirnames.sort()
        if relative(root, dirpath) == "app/resources":
            dirnames[:] = []
            continue
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, name)
            rel = relative(root, path)
            own = floors.of_file(rel)
            if own is None:
                folder = os.path.dirname(rel) + "/"
                if folder not in unplaced:
                    unplaced.add(folder)
                    problems.append(f"{folder}: a program folder the floor table does not place")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, start=1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    name_included = m.group(1)
                    found = None
                    for base in [dirpath] + roots:
                        candidate = os.path.join(base, name_included)
                        if os.path.isfile(candidate):
                            found = relative(root, candidate)
                            break
                    if found is None:
                        continue  # a generated or system header
                    floor = floors.of_file(found)
                    if floor is not None and floor > own:
                        problems.append(f"{rel}:{number}: upward include of \"{name_included}\" "
                                        f"({found}, floor {floor}) from floor {own}")


def read_graph(graph_path):
    """{target: (type, folder, [sources], [links])} from the file CMake wrote."""
    lines = read_lines(graph_path)
    graph = {}
    for number, line in enumerate(lines, start=1):
        if not line.strip():
            continue
        cells = line.split("\t")
        if len(cells) != 5:
            raise InputError(f"{graph_path}:{number}: expected 5 tab-separated fields")
        name, kind, folder, sources, links = cells
        names = []
        for link in links.split(";"):
            link = re.sub(r"::@\(.*\)$", "", link.strip())
            if link and not link.startswith("::@"):
                names.append(link)
        graph[name] = (kind, folder, [s for s in sources.split(";") if s], names)
    return graph


def library_floor(root, floors, folder, sources):
    placed = []
    for source in sources:
        path = source if os.path.isabs(source) else os.path.join(folder, source)
        rel = relative(root, path)
        floor = floors.of_file(rel) if rel else None
        if floor is not None:
            placed.append(floor)
    if placed:
        return max(placed)
    rel_dir = relative(root, folder)
    return floors.of_library_folder(rel_dir) if rel_dir is not None else None


def link_cycles(edges):
    """The strongly connected components with a cycle (Tarjan), each as a sorted list."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1 or v in edges.get(v, ()):
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def cycle_path(component, edges):
    """One cycle through the component's first target, as "A -> B -> A"."""
    members = set(component)
    start = component[0]
    path, seen = [start], {start}
    # Depth-first walk inside the component back to the start.
    def walk(v):
        for w in sorted(edges.get(v, ())):
            if w not in members:
                continue
            if w == start:
                return path + [start]
            if w not in seen:
                seen.add(w)
                path.append(w)
                found = walk(w)
                if found:
                    return found
                path.pop()
        return None
    return " -> ".join(walk(start) or component)


def check_links(root, floors, graph, problems):
    placed = {}
    for name, (kind, folder, sources, links) in graph.items():
        floor = library_floor(root, floors, folder, sources)
        if floor is not None:
            placed[name] = floor
    edges = {}
    for name, (kind, folder, sources, links) in sorted(graph.items()):
        targets = sorted({l for l in links if l in graph})
        edges[name] = targets
        if name not in placed:
            continue
        for target in targets:
            if target in placed and placed[target] > placed[name]:
                problems.append(f"upward link: {name} (floor {placed[name]}) links {target} "
                                f"(floor {placed[target]})")
    for component in link_cycles(edges):
        knot = f" (one of the knot {', '.join(component)})" if len(component) > 2 else ""
        problems.append(f"link cycle: {cycle_path(component, edges)}{knot}")
    return placed


def main():
    parser = argparse.ArgumentParser(description="Checks the program's floors.")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--graph", required=True, help="the link graph written at generate time")
    parser.add_argument("--doc", default="docs/ARCHITECTURE.md", help="the floor table, relative to --root")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    problems = []
    try:
        floors = Floors(read_floor_table(os.path.join(root, args.doc)))
        graph = read_graph(args.graph)
    except InputError as e:
        print(f"floor check: {e}", file=sys.stderr)
        return 2
    check_includes(root, floors, problems)
    placed = check_links(root, floors, graph, problems)
    for problem in problems:
        print(problem)
    print(f"floor check: {len(placed)} libraries placed, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
