#!/usr/bin/env python3
"""Checks every #include of the program's sources against the layers in cmake/layers.txt.

    scripts/check-includes.py [--root DIR] [--table FILE]

A source may include its own layer's headers and those of the layers its line names; a
layer without Qt may include no Qt header; a source under a layer's folder (platform/,
app/...) that no layer's files name is a problem too. Prints one line per forbidden include
("file:line: layer includes what"), and exits 1 when there is any, 2 when the table or
a source cannot be read. cmake/Layers.cmake checks the libraries' links by the same table.
"""

import argparse
import fnmatch
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's headers: <QWidget>, <QtCore>, <QtCore/qobject.h>, <qpa/...>, <qglobal.h>.
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*(/.*)?|qpa/.*|q\w+\.h)$")


class Layer:
    def __init__(self, name, globs, uses, qt):
        self.name, self.globs, self.uses, self.qt = name, globs, uses, qt


def read_table(path):
    layers = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split()
        if len(fields) != 5 or fields[4] not in ("yes", "no"):
            raise ValueError(f"{path}:{number}: a layer takes five columns, Qt yes or no")
        name, _, files, uses, qt = fields
        split = lambda column: [] if column == "-" else column.split(",")
        layers.append(Layer(name, split(files), set(split(uses)), qt == "yes"))
    names = {layer.name for layer in layers}
    for layer in layers:
        unknown = layer.uses - names
        if unknown:
            raise ValueError(f"{path}: {layer.name} uses no such layer: {', '.join(unknown)}")
    return layers


def layer_of(layers, relative):
    for layer in layers:
        if any(fnmatch.fnmatchcase(relative, glob) for glob in layer.globs):
            return layer
    return None


def check(root, layers):
    problems = []
    folders = {glob.split("/")[0] for layer in layers for glob in layer.globs}
    for folder in sorted(folders):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            layer = layer_of(layers, relative)
            if layer is None:
                # A new folder is a line of the table first, or nothing checks it.
                problems.append(f"{relative}: in no layer of the table")
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(2)
                where = f"{relative}:{number}: {layer.name}"
                if QT_HEADER.match(included) and not layer.qt:
                    problems.append(f"{where} (no Qt) includes <{included}>")
                    continue
                if match.group(1) != '"':
                    continue
                used = layer_of(layers, included)
                if used is not None and used is not layer and used.name not in layer.uses:
                    problems.append(f"{where} includes {included} ({used.name})")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = pathlib.Path(__file__).resolve().parent.parent
    parser.add_argument("--root", type=pathlib.Path, default=here)
    parser.add_argument("--table", type=pathlib.Path)
    args = parser.parse_args()
    try:
        layers = read_table(args.table or args.root / "cmake" / "layers.txt")
        problems = check(args.root, layers)
    except (OSError, ValueError) as error:
        print(f"check-includes: {error}", file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layers of cmake/layers.txt", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
