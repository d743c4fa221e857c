#!/usr/bin/env python3
"""Writes the language files and the language list of the manifest from
resources/languages/texts.tsv.

The files are rini text stored as UTF-16LE with a byte-order mark and CR LF
line ends: every text stands in section ".Vask" as key=text. Run it after
editing the table and commit the files it writes:

    python3 scripts/make-language-files.py
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "resources" / "languages" / "texts.tsv"
RUNTIME = ROOT / "resources" / "runtime"
LANGUAGES = ["Chinese", "English", "Russian"]


def write_rini(path, lines):
    text = "\r\n".join(lines) + "\r\n"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))


def main():
    rows = []
    for number, line in enumerate(TABLE.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 1 + len(LANGUAGES) or not all(f.strip() for f in fields):
            raise SystemExit(f"{TABLE}:{number}: want a key and {len(LANGUAGES)} texts")
        rows.append(fields)
    keys = [r[0] for r in rows]
    if len(set(keys)) != len(keys):
        raise SystemExit("a key appears twice")
    for column, language in enumerate(LANGUAGES, 1):
        lines = ["<vask name=rini>", "    [.Vask]"]
        lines += [f"        {row[0]}={row[column]}" for row in rows]
        lines.append("</vask>")
        write_rini(RUNTIME / "languages-pelorn" / f"{language}.lgb", lines)
    # The language menu lists the plain lines of section "languages"; plain
    # lines are taken as they stand, so they carry no indentation.
    write_rini(RUNTIME / "MainFrame-pelorn" / "Manifest.main",
               ["<vask name=rini>", "    [languages]"] + LANGUAGES + ["</vask>"])


if __name__ == "__main__":
    main()
