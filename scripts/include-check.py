#!/usr/bin/env python3
"""Missing-include check for a tree built in batches (P9K_UNITY=ON), and the
stand-alone header compiles of a tree configured with P9K_HEADER_CHECK_BY_SCRIPT.

A source compiled in a batch sees every declaration the sources before it in
the batch brought in, so one that forgets an include still builds there and
breaks only a build without batches. This check compiles sources on their own
with the flags of their batch, syntax only (no code is generated).

Compiling every batched source alone costs several times the batched build,
so by default only the sources a change can have broken are checked: the
batched sources changed since a base commit, and those that include (through
the project's own headers) a header that lost an #include line since then.
Headers are chosen the same way: each header changed since the base or
reaching a header that lost an #include is compiled alone, with the flags of
its deliverable, from the source the header check generated for it.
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
HEADER_SOURCE = re.compile(r"/header_check/([^/]+)/[^/]+\.cpp$")


def fail_setup(text):
    print("include check: " + text, file=sys.stderr)
    sys.exit(2)


def compile_entries(build_dir):
    path = os.path.join(build_dir, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail_setup(f"cannot read {path}: {e}")


def syntax_only_args(entry):
    """The entry's compiler and flags without its -o and -c, and its include folders."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    includes = [a[2:] for a in args if a.startswith("-I") and len(a) > 2]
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
    return [args[0]] + flags, includes


def batched_sources(entries):
    """Each source compiled inside a batch: what to compile, where, and how."""
    sources = {}
    for entry in entries:
        batch = entry["file"]
        if not BATCH.search(batch):
            continue
        args, includes = syntax_only_args(entry)
        with open(batch, encoding="utf-8") as f:
            names = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        for name in names:
            # Found as the compiler finds it: in the first include folder holding it.
            found = next((os.path.join(d, name) for d in includes if os.path.isfile(os.path.join(d, name))), None)
            if found is None:
                fail_setup(f"{batch} names {name}, found in none of its include folders")
            found = os.path.realpath(found)
            sources[found] = (entry["directory"], args, found)
    return sources


def header_sources(entries):
    """Each header the header check compiles alone, with its generated source."""
    headers = {}
    for entry in entries:
        generated = entry["file"]
        folder = HEADER_SOURCE.search(generated)
        if not folder:
            continue
        args, _ = syntax_only_args(entry)
        with open(generated, encoding="utf-8") as f:
            names = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        if len(names) != 1:
            fail_setup(f"{generated} should include one header")
        header = os.path.realpath(os.path.join(ROOT, folder.group(1), names[0]))
        headers[header] = (entry["directory"], args, generated)
    return headers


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
    untracked = git("ls-files", "--others", "--exclude-standard", "*.cpp", "*.h")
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


def headers_left_to_script(build_dir):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            return re.search(r"^P9K_HEADER_CHECK_BY_SCRIPT:BOOL=(ON|TRUE|1|YES)$", f.read(), re.M | re.I) is not None
    except OSError:
        return False


def compile_alone(item):
    source, (directory, args, compiled) = item
    run = subprocess.run(args + ["-fsyntax-only", compiled], cwd=directory, capture_output=True, text=True)
    return source, run.returncode, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser(description="Compile batched sources on their own, syntax only.")
    parser.add_argument("build_dir")
    parser.add_argument("--all", action="store_true", help="check every batched source and stand-alone header")
    parser.add_argument("--base", help="commit to compare with (default: the one in .ci/include-check-base)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    opts = parser.parse_args()

    entries = compile_entries(os.path.abspath(opts.build_dir))
    sources = batched_sources(entries)
    if not sources:
        fail_setup(f"no batched sources in {opts.build_dir}: configure it with -DP9K_UNITY=ON")
    # Checked here only when the build leaves its header compiles to this script.
    headers = header_sources(entries) if headers_left_to_script(opts.build_dir) else {}
    checked = dict(sources)
    checked.update(headers)
    if opts.all:
        picked = set(checked)
        what = "every one"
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
            print(f"include check: base {base} is not in this clone; checking every one")
            picked = set(checked)
            what = "every one"
        else:
            picked = affected(base, set(checked))
            what = f"affected since {base[:12]}"
    print(f"include check: {len(picked & set(sources))} of {len(sources)} batched sources and "
          f"{len(picked & set(headers))} of {len(headers)} stand-alone headers, {what}", flush=True)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for source, rc, output in pool.map(compile_alone, sorted((s, checked[s]) for s in picked)):
            if rc != 0:
                failed += 1
                print(f"INCLUDE CHECK FAILED: {os.path.relpath(source, ROOT)} does not compile on its own")
                print(output.rstrip())
    if failed:
        print(f"include check: {failed} file(s) depend on what was included before them")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
