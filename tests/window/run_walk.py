#!/usr/bin/env python3
"""Runs one walk through the real editor window on an X server of its own.

usage: run_walk.py --binary PATH --output DIR [--scale S] [--wm none|openbox] WALK_FILE NAME

Runs `walk_NAME(editor)` of WALK_FILE (see driver.py); on a failure it keeps a
screenshot and prints the editor's log.
"""

import argparse
import importlib.util
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402
from driver import Display, Editor, Failure  # noqa: E402


def load(path):
    name = "walk_" + os.path.splitext(os.path.basename(path))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--wm", default="none", choices=("none", "openbox"))
    parser.add_argument("walk_file")
    parser.add_argument("name")
    args = parser.parse_args()
    module = load(args.walk_file)
    walk = getattr(module, "walk_" + args.name)
    binary = os.path.abspath(args.binary)
    os.makedirs(args.output, exist_ok=True)
    label = args.name if args.scale == 1 else "%s@%sx" % (args.name, args.scale)
    if args.wm != "none":
        label += "@" + args.wm
    workdir = tempfile.mkdtemp(prefix="lv-window-")
    try:
        with Display(args.wm, getattr(module, "SCREEN", driver.SCREEN)) as display:
            editor = Editor(binary, display, workdir, args.output, args.scale, args.wm)
            try:
                walk(editor)
            except Failure as failure:
                try:
                    editor.screenshot("failed-%s.png" % args.name)
                except Exception:
                    pass
                for log in sorted(os.listdir(workdir)):
                    if log.endswith(".log"):
                        print("---- %s" % log)
                        print(open(os.path.join(workdir, log)).read()[-3000:])
                print("FAILED: %s" % failure)
                return 1
            finally:
                editor.close()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("passed: %s" % label)
    return 0


if __name__ == "__main__":
    sys.exit(main())
