"""Checks the layers of the code through its includes: each #include "..." of
src/, cli/ and tools/ is resolved as the build resolves it (the including
file's folder, then the folders of the libraries below it), and

- src/platform/ includes only itself; cli/ only itself and the platform;
- src/ includes nothing of tools/ (cli/ is below it);
- tools/file_checks/, what the tools share, includes nothing of one program's
  folder, and no program's folder includes another's;
- no file includes itself again through others (no include cycle).

    python3 tests/check_includes.py [ROOT]
prints each include across the layers and each cycle, and fails if there is one.
"""

import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def layer(path):
    """The layer a file belongs to: platform, cli, src, or a folder of tools/."""
    parts = path.split("/")
    if parts[0] == "src":
        return "platform" if parts[1:2] == ["platform"] else "src"
    if parts[0] == "tools":
        return "/".join(parts[:2])
    return parts[0]


def allowed(source, target):
    if source == target or target == "platform":
        return True
    below = {"platform": (), "cli": (), "src": ("cli",), "tools/file_checks": ("cli", "src")}
    return target in below.get(source, ("cli", "src", "tools/file_checks"))


def project_files(root):
    files = set()
    for top in ("src", "cli", "tools"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.add(os.path.relpath(os.path.join(folder, name), root))
    return files


def resolve(files, source, name):
    """The file an include names: beside the including file, else in one of
    the folders of the libraries every file may see, else anywhere (which the
    layers then refuse)."""
    candidates = [os.path.dirname(source), "src", "cli", "tools/file_checks"]
    candidates += sorted({os.path.dirname(f) for f in files})
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, name))
        if path in files:
            return path
    return None


def cycles_of(graph):
    found, state = [], {}

    def visit(node, stack):
        state[node] = "open"
        stack.append(node)
        for target in graph[node]:
            if state.get(target) == "open":
                found.append(stack[stack.index(target):] + [target])
            elif target not in state:
                visit(target, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = project_files(root)
    graph = {}
    for source in files:
        with open(os.path.join(root, source), encoding="utf-8") as text:
            names = [m.group(1) for m in map(INCLUDE.match, text) if m]
        graph[source] = [t for t in (resolve(files, source, n) for n in names) if t]
    crossings = [(s, t) for s in sorted(graph) for t in graph[s] if not allowed(layer(s), layer(t))]
    cycles = cycles_of(graph)
    for source, target in crossings:
        print(f"check_includes: {source} includes {target}, across the layers")
    for cycle in cycles:
        print("check_includes: include cycle: " + " -> ".join(cycle))
    edges = sum(len(targets) for targets in graph.values())
    print(f"check_includes: {len(files)} files, {edges} includes, {len(crossings)} across the layers, "
          f"{len(cycles)} cycles")
    return 1 if crossings or cycles else 0


if __name__ == "__main__":
    sys.exit(main())
