#!/usr/bin/env python3
"""Runs the command blocks of README.md, in order, against a virtual access
point on a fresh device folder, as a reader would paste them.

  readme_commands.py --root REPO --build BUILD [--list]

A block is a run of lines indented by four spaces after a blank line. A
block right after the line "<!-- readme-test: not run -->" is not run (a
picture, an output, a command that would not return). After "<!--
readme-test: restart -->" the device is stopped before the block and
started again after it (the block remakes the device folder).

The reader's checkout stays as it is: the blocks run in private mount and
PID namespaces, over an overlay of the repository in which .device is a
fresh folder and build/release is BUILD, with a /tmp of their own; every
process the blocks start ends with the PID namespace. curl answers an HTTP
error with a failure (--fail-with-body). Needs root.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

NOT_RUN = "<!-- readme-test: not run -->"
RESTART = "<!-- readme-test: restart -->"


def blocks(text):
    """(line number, marker, lines) of each indented block."""
    out = []
    lines = text.split("\n")
    i = 0
    marker = None
    prev_blank = True
    while i < len(lines):
        line = lines[i]
        if line.strip() in (NOT_RUN, RESTART):
            marker = line.strip()
            prev_blank = False
            i += 1
            continue
        if prev_blank and line.startswith("    ") and line.strip():
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            out.append((start + 1, marker, body))
            marker = None
            prev_blank = False
            continue
        if line.strip():
            if not line.strip().startswith("<!--"):
                marker = None
            prev_blank = False
        else:
            prev_blank = True
        i += 1
    return out


def script(readme, root):
    """The shell script of the blocks to run, one after the other."""
    parts = [
        "set -e -o pipefail",
        "cd " + shlex_quote(root),
        'curl() { command curl --silent --show-error --fail-with-body "$@"; echo; }',
        "device_start() { scripts/sandbox --background /tmp/readme-device.pid >/dev/null; }",
        "device_stop() { scripts/sandbox --stop; }",
        "device_start",
    ]
    for number, marker, body in blocks(readme):
        if marker == NOT_RUN:
            continue
        parts.append("echo '### README.md line %d' >&2" % number)
        if marker == RESTART:
            parts.append("device_stop")
        parts.extend(body)
        if marker == RESTART:
            parts.append("device_start")
    parts.append("device_stop")
    return "\n".join(parts) + "\n"


def shlex_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def inside(args):
    """In the private namespaces: the overlay, then the blocks."""
    root, build = args.root, args.build
    work = args.work
    for d in ("upper", "work", "tmp"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    # The blocks' own /tmp, and the overlay's folders outside it.
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    "lowerdir=%s,upperdir=%s/upper,workdir=%s/work" % (root, work, work), root], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp"], check=True)
    shutil.rmtree(os.path.join(root, ".device"), ignore_errors=True)
    release = os.path.join(root, "build", "release")
    if os.path.realpath(build) != os.path.realpath(release):
        if os.path.islink(release) or os.path.isfile(release):
            os.unlink(release)
        elif os.path.isdir(release):
            shutil.rmtree(release)
        os.makedirs(os.path.dirname(release), exist_ok=True)
        os.symlink(os.path.realpath(build), release)
    with open(os.path.join(root, "README.md")) as f:
        text = script(f.read(), root)
    env = dict(os.environ)
    env.pop("AP_CLI_USER", None)
    env.pop("AP_CLI_PASSWORD", None)
    env.pop("AP_CLI_ENABLE_PASSWORD", None)
    # The SNMP block's manager keeps its files in the blocks' own /tmp, not
    # in the host's /var/lib/snmp.
    env["SNMP_PERSISTENT_DIR"] = "/tmp/snmp-manager"
    rc = subprocess.run(["bash", "-c", text], stdin=subprocess.DEVNULL, env=env).returncode
    if rc != 0:
        console = os.path.join(root, ".device", "console.log")
        if os.path.exists(console):
            with open(console, errors="replace") as f:
                sys.stderr.write("--- the end of .device/console.log\n" + "".join(f.readlines()[-30:]))
        sys.stderr.write("readme: a command of the block last named above failed (status %d)\n" % rc)
    return rc


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--list", action="store_true", help="print the script, run nothing")
    p.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    args = p.parse_args()
    args.root = os.path.realpath(args.root)
    args.build = os.path.realpath(args.build)
    if args.list:
        with open(os.path.join(args.root, "README.md")) as f:
            sys.stdout.write(script(f.read(), args.root))
        return 0
    if args.inside:
        return inside(args)
    if os.geteuid() != 0:
        print("readme: needs root (private mount and PID namespaces, the device sandbox)", file=sys.stderr)
        return 1 if os.environ.get("CI") == "true" else 77  # under CI a test that cannot run fails
    work = tempfile.mkdtemp(prefix="readme-", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--mount-proc",
                               sys.executable, os.path.abspath(__file__), "--inside", "--work", work,
                               "--root", args.root, "--build", args.build]).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
