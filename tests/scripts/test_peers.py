"""What a fresh machine needs is listed and checked: `scripts/test.sh --check-only` passes here
and names the package of a program that PATH lacks; a test run through scripts/peers.py fails
with that same line when it meets a missing module or program; and every program and module
that the repository's Python scripts call is in scripts/peers.txt."""
import ast
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("BRANNOCH_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.append(os.path.join(ROOT, "scripts"))
import peers  # noqa: E402  (the list's reader, from the scripts folder)


def path_without(folder, program):
    """A PATH of folders that link to everything the current PATH finds, except program."""
    folders, seen = [], set()
    for index, entry in enumerate(os.environ["PATH"].split(os.pathsep)):
        real = os.path.realpath(entry)
        if not os.path.isdir(real) or real in seen:
            continue
        seen.add(real)
        copy = os.path.join(folder, str(index))
        os.mkdir(copy)
        for name in os.listdir(real):
            if name != program:
                os.symlink(os.path.join(real, name), os.path.join(copy, name))
        folders.append(copy)
    return os.pathsep.join(folders)


class InstallCheck(unittest.TestCase):
    def check_only(self, env):
        return subprocess.run([os.path.join(ROOT, "scripts", "test.sh"), "--check-only"],
                              capture_output=True, text=True, env=env, timeout=120)

    def test_check_only_passes_here_and_names_the_package_of_what_path_lacks(self):
        result = self.check_only(os.environ)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, PATH=path_without(folder, "ssconvert"))
            result = self.check_only(env)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["missing: ssconvert (Debian package gnumeric)"])
        self.assertEqual(result.stderr, "")


class Runner(unittest.TestCase):
    """scripts/peers.py under a list of peers that no machine has."""

    def run_script(self, text):
        with tempfile.TemporaryDirectory() as folder:
            listing = os.path.join(folder, "peers.txt")
            with open(listing, "w", encoding="utf-8") as f:
                f.write("module brannoch_absent_module python3-absent\n"
                        "program brannoch-absent-program absent-bin\n")
            script = os.path.join(folder, "script.py")
            with open(script, "w", encoding="utf-8") as f:
                f.write(text)
            return subprocess.run(
                ["/usr/bin/python3", os.path.join(ROOT, "scripts", "peers.py"), "run", script],
                capture_output=True, text=True, timeout=60,
                env=dict(os.environ, BRANNOCH_PEERS_FILE=listing))

    def test_a_module_missing_when_the_script_loads_ends_it_with_the_line_alone(self):
        result = self.run_script("import os\nimport brannoch_absent_module\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "missing: brannoch_absent_module (Debian package python3-absent)\n")

    def test_a_missing_program_or_module_fails_the_test_that_calls_it(self):
        result = self.run_script(
            "import subprocess, unittest\n"
            "class T(unittest.TestCase):\n"
            "    def test_listed(self):\n"
            "        subprocess.run(['brannoch-absent-program', '-x'], check=True)\n"
            "    def test_unlisted(self):\n"
            "        subprocess.run('brannoch-unlisted-program')\n"
            "    def test_late_import(self):\n"
            "        import brannoch_absent_module\n"
            "    def test_present_program(self):\n"
            "        self.assertEqual(subprocess.run(['true']).returncode, 0)\n"
            "unittest.main()\n")
        self.assertEqual(result.returncode, 1)
        for line in [
                "FileNotFoundError: [Errno 2] missing: brannoch-absent-program "
                "(Debian package absent-bin): 'brannoch-absent-program'",
                "FileNotFoundError: [Errno 2] missing: brannoch-unlisted-program "
                "(not in scripts/peers.txt): 'brannoch-unlisted-program'",
                "ModuleNotFoundError: missing: brannoch_absent_module "
                "(Debian package python3-absent)",
                "Ran 4 tests"]:
            self.assertIn(line, result.stderr)
        self.assertIn("FAILED (errors=3)", result.stderr)


def python_files():
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in files:
            if name.endswith(".py"):
                yield os.path.join(folder, name)


def called_programs(tree):
    """Programs named by a literal first word: subprocess.run(["psql", ...]), a list assigned to
    `command` or `cmd`, addCleanup(subprocess.run, [...]) and shutil.which("...")."""
    def first_word(node):
        if isinstance(node, (ast.List, ast.Tuple)) and node.elts:
            node = node.elts[0]
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            return node.value
        return None

    def attribute(node):
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            return node.value.id + "." + node.attr
        return node.id if isinstance(node, ast.Name) else ""

    starters = {"subprocess.run", "subprocess.Popen", "subprocess.check_output",
                "subprocess.check_call", "subprocess.call", "Popen"}
    for node in ast.walk(tree):
        word = None
        if isinstance(node, ast.Call):
            name = attribute(node.func)
            if name in starters and node.args:
                word = first_word(node.args[0])
            elif name == "shutil.which" and node.args:
                word = first_word(node.args[0])
            elif name.endswith("addCleanup") and len(node.args) > 1 and \
                    attribute(node.args[0]) in starters:
                word = first_word(node.args[1])
        elif isinstance(node, ast.Assign) and len(node.targets) == 1 and \
                isinstance(node.targets[0], ast.Name) and node.targets[0].id in ("command", "cmd"):
            word = first_word(node.value)
        if word and not word.startswith("-"):
            yield word.split()[0]


class EverythingListed(unittest.TestCase):
    def test_every_program_and_module_the_scripts_call_is_listed(self):
        table = peers.load(os.path.join(ROOT, "scripts", "peers.txt"))
        files = list(python_files())
        local = {os.path.splitext(os.path.basename(path))[0] for path in files}
        unlisted = set()
        for path in files:
            with open(path, encoding="utf-8") as f:
                tree = ast.parse(f.read(), path)
            for node in ast.walk(tree):
                names = []
                if isinstance(node, ast.Import):
                    names = [alias.name for alias in node.names]
                elif isinstance(node, ast.ImportFrom) and node.level == 0:
                    names = [node.module]
                for name in names:
                    top = name.split(".")[0]
                    if top not in sys.stdlib_module_names and top not in local and \
                            top not in table["module"]:
                        unlisted.add(f"module {top} ({os.path.relpath(path, ROOT)})")
            for program in called_programs(tree):
                if program not in table["program"]:
                    unlisted.add(f"program {program} ({os.path.relpath(path, ROOT)})")
        self.assertEqual(sorted(unlisted), [], "add these to scripts/peers.txt")
        # The scan sees the calls it is meant to see.
        self.assertGreater(len(files), 40)


if __name__ == "__main__":
    unittest.main()
