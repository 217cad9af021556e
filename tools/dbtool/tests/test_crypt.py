"""Contract of `dbtool crypt`: the stored password form is plain DES-ECB, checked against OpenSSL."""
import hashlib
import subprocess
import sys
import unittest

DBTOOL = sys.argv.pop(1)


def run(*args):
    return subprocess.run([DBTOOL, *args], capture_output=True, text=True)


def openssl_des_ecb(key, data):
    padded = data + b"\0" * (-len(data) % 8)
    result = subprocess.run(
        ["openssl", "enc", "-des-ecb", "-nopad", "-K", key.hex(),
         "-provider", "legacy", "-provider", "default"],
        input=padded, capture_output=True, check=True)
    return result.stdout.hex().upper()


class CryptCommand(unittest.TestCase):
    def key_text(self):
        result = run("crypt", "keytext")
        self.assertEqual(result.returncode, 0, result.stderr)
        key_text = result.stdout.rstrip("\n")
        self.assertRegex(key_text, r"^[0-9A-F]{32}$")
        return key_text

    def test_key_text_is_md5_of_a_five_digit_number_over_utf16le(self):
        # Only the first 5 bytes of the key number's UTF-16LE form are digested: its first 3 digits.
        key_text = self.key_text()
        prefixes = [f"{n:03d}" for n in range(1000)
                    if hashlib.md5(f"{n:03d}00".encode("utf-16-le")[:5]).hexdigest().upper() == key_text]
        self.assertEqual(len(prefixes), 1)

    def test_encryption_matches_openssl_des_ecb(self):
        key = self.key_text()[:8].encode("ascii")
        for password in ["", "a", "secret", "12345678", "123456789", "pass word  ", "\u00e9t\u00e9\u00ff"]:
            with self.subTest(password=password):
                result = run("crypt", "enc", password)
                self.assertEqual(result.returncode, 0, result.stderr)
                stored = result.stdout.rstrip("\n")
                self.assertEqual(stored, openssl_des_ecb(key, password.encode("latin-1")))
                back = run("crypt", "dec", stored.lower())
                self.assertEqual(back.stdout, password + "\n")

    def test_errors(self):
        cases = [
            (["dec", "ZZ"], "Error: not a Hex String\n"),
            (["enc", "p\u0100ss"], "Can not save the password: the character U+0100 is not allowed "
                                   "in a saved password (only characters up to U+00FF are).\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run("crypt", *args)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (1, message, ""))
        self.assertEqual(run("crypt", "bogus").returncode, 1)


if __name__ == "__main__":
    unittest.main()
