#!/usr/bin/env python3
"""Checks and builds every project example of the authors' documentation.

    check_examples.py RVXPACK STUB CATALOG DOCS_DIR WORK_DIR

Every fenced block marked ```rvx in DOCS_DIR/*.md is a whole project file. Each is written into a
folder of its own with the catalogue and a small file for every [Files] source it names, then
must pass `rvxpack check` without a finding and build onto STUB.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

BLOCK = re.compile(r"^```rvx\n(.*?)^```", re.S | re.M)


def sources(project):
    """The [Files] sources of a project text."""
    section = None
    for line in project.splitlines():
        if line.startswith("["):
            section = line.strip()
            continue
        if section == "[Files]" and "," in line:
            yield line.split(",", 1)[0].strip()


def main():
    rvxpack, stub, catalog, docs, work = sys.argv[1:6]
    shutil.rmtree(work, ignore_errors=True)
    failures = examples = 0
    for doc in sorted(glob.glob(os.path.join(docs, "*.md"))):
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for number, match in enumerate(BLOCK.finditer(text), 1):
            examples += 1
            name = "%s-%d" % (os.path.splitext(os.path.basename(doc))[0], number)
            line = text[:match.start()].count("\n") + 2
            folder = os.path.join(work, name)
            os.makedirs(folder)
            project = match.group(1)
            with open(os.path.join(folder, "product.rvx"), "wb") as f:
                f.write(project.replace("\n", "\r\n").encode("cp1252"))
            shutil.copy(catalog, os.path.join(folder, "Translations.ini"))
            for source in sources(project):
                path = os.path.join(folder, *source.split("\\"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write("%s\n" % source)
            check = subprocess.run([rvxpack, "check", os.path.join(folder, "product.rvx")],
                                   capture_output=True, text=True)
            build = subprocess.run([rvxpack, "build", os.path.join(folder, "product.rvx"),
                                    "-o", os.path.join(folder, "setup.exe"), "--stub", stub],
                                   capture_output=True, text=True)
            clean = check.returncode == 0 and "0 errors, 0 warnings" in check.stderr
            if not clean or build.returncode != 0:
                failures += 1
                sys.stderr.write("%s:%d: example %s does not check clean or build:\n%s%s\n"
                                 % (doc, line, name, check.stderr, build.stderr))
    print("%d passed, %d failed" % (examples - failures, failures))
    return 1 if failures or examples == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
