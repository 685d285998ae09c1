#!/usr/bin/env python3
"""Missing-include check for a tree built in batches (P9K_UNITY=ON).

A source compiled in a batch sees every declaration the sources before it in
the batch brought in, so one that forgets an include still builds there and
breaks only a build without batches. This check compiles sources on their own
with the flags of their batch, syntax only (no code is generated).

Compiling every batched source alone costs several times the batched build,
so by default only the sources a change can have broken are checked: the
batched sources changed since a base commit, and those that include (through
the project's own headers) a header that lost an #include line since then.
The base is the commit named in .ci/include-check-base, the last one whose
whole tree passed `--all`; after a whole pass, record HEAD there.

Usage: include-check.py <build-dir> [--all] [--base <commit>] [--jobs N]
Exit status: 0 when every checked source compiles alone, 1 when one does not,
2 on a usage or set-up error.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASE_FILE = os.path.join(ROOT, ".ci", "include-check-base")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
BATCH = re.compile(r"/unity/[^/]+_\d+\.cpp$")


def fail_setup(text):
    print("include check: " + text, file=sys.stderr)
    sys.exit(2)


def batched_sources(build_dir):
    """Each source compiled inside a batch, with the batch's compile arguments."""
    path = os.path.join(build_dir, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        fail_setup(f"cannot read {path}: {e}")
    sources = {}
    for entry in entries:
        batch = entry["file"]
        if not BATCH.search(batch):
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        includes = [a[2:] for a in args if a.startswith("-I") and len(a) > 2]
        # The batch's -o and -c give way to a syntax-only run over the source.
        flags = []
        skip = False
        for a in args[1:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-c"):
                skip = True
                continue
            flags.append(a)
        with open(batch, encoding="utf-8") as f:
            names = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        for name in names:
            # Found as the compiler finds it: in the first include folder holding it.
            found = next((os.path.join(d, name) for d in includes if os.path.isfile(os.path.join(d, name))), None)
            if found is None:
                fail_setup(f"{batch} names {name}, found in none of its include folders")
            sources[os.path.realpath(found)] = (entry["directory"], [args[0]] + flags)
    return sources


def git(*args):
    return subprocess.run(["git", "-C", ROOT] + list(args), capture_output=True, text=True)


def project_files():
    out = git("ls-files", "*.h", "*.cpp")
    if out.returncode != 0:
        return []
    return [os.path.join(ROOT, p) for p in out.stdout.split()]


def affected(base, candidates):
    """The candidates changed since base, or reaching a header that lost an include."""
    changed = git("diff", "--name-only", base, "--")
    if changed.returncode != 0:
        fail_setup(f"git diff against {base} failed: {changed.stderr.strip()}")
    changed_paths = {os.path.realpath(os.path.join(ROOT, p)) for p in changed.stdout.split()}
    # Untracked sources are new: check them too.
    untracked = git("ls-files", "--others", "--exclude-standard", "*.cpp")
    changed_paths |= {os.path.realpath(os.path.join(ROOT, p)) for p in untracked.stdout.split()}

    diff = git("diff", "-U0", base, "--", "*.h")
    thinned = set()
    current = None
    for line in diff.stdout.splitlines():
        if line.startswith("--- a/"):
            current = os.path.realpath(os.path.join(ROOT, line[6:]))
        elif line.startswith("--- "):
            current = None
        elif current and re.match(r"^-\s*#\s*include\b", line):
            thinned.add(current)

    picked = {s for s in candidates if s in changed_paths}
    if thinned:
        files = project_files()
        by_suffix = {}
        for p in files:
            by_suffix.setdefault(os.path.basename(p), []).append(p)

        def resolve(name):
            return [p for p in by_suffix.get(os.path.basename(name), []) if p.endswith("/" + name)]

        graph = {}
        for p in files:
            try:
                with open(p, encoding="utf-8", errors="replace") as f:
                    graph[os.path.realpath(p)] = [os.path.realpath(h) for n in QUOTED_INCLUDE.findall(f.read())
                                                  for h in resolve(n)]
            except OSError:
                graph[os.path.realpath(p)] = []
        for source in candidates:
            seen, stack = set(), [source]
            while stack:
                p = stack.pop()
                for h in graph.get(p, []):
                    if h not in seen:
                        seen.add(h)
                        stack.append(h)
            if seen & thinned:
                picked.add(source)
    return picked


def compile_alone(item):
    source, (directory, args) = item
    run = subprocess.run(args + ["-fsyntax-only", source], cwd=directory, capture_output=True, text=True)
    return source, run.returncode, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser(description="Compile batched sources on their own, syntax only.")
    parser.add_argument("build_dir")
    parser.add_argument("--all", action="store_true", help="check every batched source")
    parser.add_argument("--base", help="commit to compare with (default: the one in .ci/include-check-base)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    opts = parser.parse_args()

    sources = batched_sources(os.path.abspath(opts.build_dir))
    if not sources:
        fail_setup(f"no batched sources in {opts.build_dir}: configure it with -DP9K_UNITY=ON")
    if opts.all:
        picked = set(sources)
        what = "every batched source"
    else:
        base = opts.base
        if base is None:
            try:
                with open(BASE_FILE, encoding="utf-8") as f:
                    base = f.read().split()[0]
            except (OSError, IndexError):
                fail_setup(f"no base commit in {BASE_FILE}")
        if git("cat-file", "-e", base + "^{commit}").returncode != 0:
            # A clone without that history: nothing to compare with, so all.
            print(f"include check: base {base} is not in this clone; checking every batched source")
            picked = set(sources)
            what = "every batched source"
        else:
            picked = affected(base, set(sources))
            what = f"batched sources affected since {base[:12]}"
    print(f"include check: {len(picked)} of {len(sources)} {what}", flush=True)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for source, rc, output in pool.map(compile_alone, sorted((s, sources[s]) for s in picked)):
            if rc != 0:
                failed += 1
                print(f"INCLUDE CHECK FAILED: {os.path.relpath(source, ROOT)} does not compile on its own")
                print(output.rstrip())
    if failed:
        print(f"include check: {failed} source(s) depend on what their batch brought in")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
