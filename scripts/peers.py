"""Runs a Python test script so that a peer it lacks fails it with the line scripts/test.sh
prints for it, "missing: NAME (Debian package P)", instead of a traceback about a file or module
that was not found:

    /usr/bin/python3 scripts/peers.py run SCRIPT [ARGS...]

A program started through subprocess that is not on PATH raises FileNotFoundError with that
line as its text; a module that can not be imported raises ModuleNotFoundError with it, and one
missing when the script is loaded ends the run with the line alone. Names come from
scripts/peers.txt (BRANNOCH_PEERS_FILE names another list, for the tests of this runner); a name
the list lacks says so instead of naming a package."""
import importlib.abc
import os
import runpy
import shutil
import subprocess
import sys

LIST = os.environ.get("BRANNOCH_PEERS_FILE") or os.path.join(os.path.dirname(__file__), "peers.txt")


def load(path=LIST):
    """{kind: {name: package}} of the list."""
    table = {"program": {}, "module": {}, "file": {}}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) == 3 and not words[0].startswith("#"):
                table.setdefault(words[0], {})[words[1]] = words[2]
    return table


def missing_line(name, packages):
    if name in packages:
        return f"missing: {name} (Debian package {packages[name]})"
    return f"missing: {name} (not in scripts/peers.txt)"


class MissingModuleFinder(importlib.abc.MetaPathFinder):
    """Last on sys.meta_path: asked only for a module no other finder has found."""

    def __init__(self, modules):
        self.modules = modules

    def find_spec(self, fullname, path=None, target=None):
        if "." in fullname or fullname not in self.modules:
            return None
        raise ModuleNotFoundError(missing_line(fullname, self.modules), name=fullname)


def program_of(args, kwargs):
    if kwargs.get("shell"):
        return None
    program = kwargs.get("executable")
    if program is None:
        program = args if isinstance(args, (str, bytes, os.PathLike)) else next(iter(args), None)
    return os.fsdecode(program) if program is not None else None


def install(table):
    sys.meta_path.append(MissingModuleFinder(table["module"]))
    start = subprocess.Popen.__init__

    def checked_start(self, args, *rest, **kwargs):
        try:
            start(self, args, *rest, **kwargs)
        except FileNotFoundError:
            program = program_of(args, kwargs)
            env = kwargs.get("env") or os.environ
            if program is None or shutil.which(program, path=env.get("PATH", os.defpath)):
                raise
            # The program itself is what was not found.
            raise FileNotFoundError(2, missing_line(program, table["program"]), program) from None

    subprocess.Popen.__init__ = checked_start


def run(script, args):
    install(load())
    sys.argv = [script, *args]
    sys.path[0] = os.path.dirname(os.path.abspath(script))
    try:
        runpy.run_path(script, run_name="__main__")
    except ModuleNotFoundError as error:
        if not str(error).startswith("missing: "):
            raise
        print(error, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "run":
        sys.exit("usage: peers.py run SCRIPT [ARGS...]")
    run(sys.argv[2], sys.argv[3:])
