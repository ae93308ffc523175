#!/usr/bin/env python3
"""Size figures of the code: lines of src/ and tests/, the largest files, the longest functions,
std::function in the headers, TForm1's public data members and the files that hold SQL text.
Run from the repository's root: python3 tools/misure.py"""
import re
import subprocess
from pathlib import Path


def tracciati(*schemi):
    out = subprocess.run(["git", "ls-files", *schemi], capture_output=True, text=True, check=True)
    return [Path(p) for p in out.stdout.split()]


def righe(p):
    return p.read_text(encoding="utf-8", errors="replace").splitlines()


def funzioni(p):
    """(lines, name) of each function defined at the outer level of a .cpp: a signature at column
    0 (or inside a namespace, which is not indented here) and its body up to the closing brace at
    column 0."""
    testo = righe(p)
    i = 0
    while i < len(testo):
        riga = testo[i]
        if re.match(r"^[A-Za-z_~].*\(", riga) and not riga.startswith(("namespace", "#")) \
                and not riga.rstrip().endswith(";"):
            j = i
            while j < len(testo) and "{" not in testo[j] and not testo[j].rstrip().endswith(";"):
                j += 1
            if j < len(testo) and "{" in testo[j]:
                k = j
                while k < len(testo) and not testo[k].startswith("}"):
                    k += 1
                nome = re.search(r"([\w:~]+)\s*\(", riga)
                yield k - i + 1, nome.group(1) if nome else riga.strip()
                i = k
        i += 1


def membri_pubblici(p):
    dentro = False
    conta = 0
    for riga in righe(p):
        s = riga.strip()
        if re.match(r"^class TForm1\b", s):
            dentro = None
        if dentro is None and s.startswith("public:"):
            dentro = True
            continue
        if dentro and re.match(r"^(private|protected|signals|public slots|private slots):", s):
            dentro = False
        if dentro and s.endswith(";") and "(" not in s.split("=")[0] and not s.startswith(
                ("using", "friend", "//", "static constexpr", "enum", "Q_")):
            conta += 1
        if riga.startswith("};") and dentro is not False and dentro is not None:
            break
    return conta


def main():
    src = tracciati("src")
    tests = tracciati("tests")
    codice = [p for p in src if p.suffix in (".h", ".cpp")]
    print("lines src/:", sum(len(righe(p)) for p in codice))
    print("lines tests/:", sum(len(righe(p)) for p in tests if p.suffix in (".h", ".cpp")))
    print("largest files:")
    for n, p in sorted(((len(righe(p)), p) for p in codice), reverse=True)[:5]:
        print(f"  {n:5d} {p}")
    lunghe = sorted(((n, nome, p) for p in codice if p.suffix == ".cpp" for n, nome in funzioni(p)),
                    reverse=True)
    print("longest functions:")
    for n, nome, p in lunghe[:5]:
        print(f"  {n:5d} {nome} ({p})")
    print("functions over 60 lines:", sum(1 for n, _, _ in lunghe if n > 60))
    print("std::function in src/*.h:",
          sum(p.read_text().count("std::function") for p in codice if p.suffix == ".h"))
    print("TForm1 public data members:", membri_pubblici(Path("src/app/form1.h")))
    sql = re.compile(r'"\s*(SELECT|INSERT|UPDATE|DELETE|CREATE|REPLACE)\b', re.I)
    print("files with SQL text:")
    for p in codice:
        if sql.search(p.read_text(encoding="utf-8", errors="replace")):
            print("  ", p)


if __name__ == "__main__":
    main()
