#!/usr/bin/env python3
"""Lists every function whose body is longer than a limit (60 lines by default).

    scripts/long-functions.py [--limit N] [PATH...]     (default: platform/)

Prints "file:line: Name: N lines" for each, longest first, and exits 1 when it found any.
A function's length is the lines strictly between its braces. It reads the sources as a
careful brace counter does, not as a compiler: comments, string and character literals
(raw strings too) and preprocessor lines are blanked first, and a brace opens a function
when it follows a parameter list at namespace or class scope. A brace after '=' is an
initializer (a table of data), which is no function and is not listed.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
# Heads of blocks that are no function, even with a parenthesis before their brace.
NOT_FUNCTION = re.compile(r"\b(class|struct|union|enum|namespace|extern)\b")


def blank_literals(text):
    """The text with comments, literals and preprocessor lines blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive, with its continuation lines.
            j = i
            while j < n and text[j] != "\n":
                if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                    out.append(" \n")
                    j += 2
                    continue
                out.append(" ")
                j += 1
            i = j
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(c + " " * (end - i - 2) + c if end - i >= 2 else " ")
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def function_name(head):
    """The name before the parameter list of a definition's head, or None."""
    # The parameter list is the first parenthesis outside template brackets: what follows
    # it (qualifiers, a trailing return type, a member initializer list) has parentheses too.
    head = re.sub(r"\boperator\s*(\(\)|[^\w\s(]+)", lambda m: "operator" +
                  re.sub(r"\W", "_", m.group(1)), head)
    angle = 0
    for k, ch in enumerate(head):
        if ch == "<":
            angle += 1
        elif ch == ">" and angle:
            angle -= 1
        elif ch == "(" and angle == 0:
            m = re.search(r"((?:[A-Za-z_]\w*\s*(?:<[^()]*>)?\s*::\s*)*~?[A-Za-z_]\w*)\s*$",
                          head[:k])
            if not m:
                return None
            name = re.sub(r"\s+", "", m.group(1))
            if name.split("::")[-1] in {"if", "for", "while", "switch", "catch", "return",
                                        "sizeof", "alignof", "decltype", "noexcept",
                                        "requires", "static_assert", "alignas"}:
                return None
            return name
    return None


def long_functions(path, limit):
    text = blank_literals(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    # Each open brace: (kind, line, name); kind is "scope" (namespace, class, extern) or
    # "function" or "other" (a block or initializer inside either).
    stack = []
    head_start = 0
    line = 1
    for i, ch in enumerate(text):
        if ch == "\n":
            line += 1
        elif ch in ";":
            if not any(kind != "scope" for kind, _, _ in stack):
                head_start = i + 1
        elif ch == "{":
            inside = any(kind != "scope" for kind, _, _ in stack)
            if inside:
                stack.append(("other", line, None))
                continue
            head = text[head_start:i]
            flat = " ".join(head.split())
            # Access labels (public:) are no part of the next head.
            flat = re.sub(r"^(?:(?:public|private|protected)\s*:\s*)+", "", flat)
            flat = re.sub(r"(?:^|\s)(?:public|private|protected)\s*:(?!:)", " ", flat)
            if NOT_FUNCTION.search(flat.split("(")[0]) or "(" not in flat:
                stack.append(("scope", line, None))
            elif re.search(r"=\s*$", flat) or re.search(r"=\s*[^=(){}]*$", flat.split(")")[-1]):
                stack.append(("other", line, None))  # an initializer: data, not code
            else:
                name = function_name(flat)
                stack.append(("function" if name else "other", line, name))
            head_start = i + 1
        elif ch == "}":
            if not stack:
                continue
            kind, start, name = stack.pop()
            if kind == "function":
                length = line - start - 1
                if length > limit:
                    found.append((path, start, name, length))
            if not any(k != "scope" for k, _, _ in stack):
                head_start = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("paths", nargs="*", default=["platform"])
    args = parser.parse_args()
    files = []
    for p in map(pathlib.Path, args.paths):
        files += sorted(f for f in p.rglob("*") if f.suffix in SOURCE_SUFFIXES) if p.is_dir() \
            else [p]
    found = [hit for f in files for hit in long_functions(f, args.limit)]
    for path, line, name, length in sorted(found, key=lambda hit: -hit[3]):
        print(f"{path}:{line}: {name}: {length} lines")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
