#!/usr/bin/env python3
"""Installer sizes, build times and the builders' peak memory, side by side: rvxpack's methods
against makensis's on the same payloads.

    bench/compression_bench.py [--build BUILD_DIR] [--scale S] [--payload nsis|python|large|many|sample|onefile ...]
                               [--rounds N] [--only TEXT ...] [--before RVXPACK]

Payloads: the Windows files of Debian's nsis package (/usr/share/nsis), a Python runtime tree
(the standard library of the Python that runs this script, without site-packages), the "large" and "many"
payloads of bench/bench_payload.h written to disk (--scale shrinks them: 0.1 is a tenth of the
files' sizes, or of their number for "many"), the sample product, and "onefile": the smallest
real product, one file with a licence page, a Start-menu shortcut and an uninstall entry, against
the same product in NSIS's Modern UI 2 (welcome, licence, folder, progress and finish pages; an
uninstaller with its confirmation). Each other payload becomes one
project with a [Files] line per file (a file name that repeats is packed once, as entry names
have no folders) and one NSIS script installing the same files, built with SetCompressor zlib,
lzma and /SOLID lzma (makensis: scripts/deps.sh nsis). Prints the sizes and their ratios to
NSIS /SOLID lzma and to NSIS zlib, and for each build its time, its processor time and the peak
memory of the builder's process, with the LZMA builds' times and memory against makensis /SOLID
lzma's, all of one run. "rvx smallest" is the smallest installer the documented options make
(SMALLEST). rvxpack takes the setup program itself, as it does without --stub: the image for LZMA
installers (setup-lzma.exe) for the LZMA builds, setup.exe for the others. With --rounds N every build runs N times, in rounds of all builds one after another,
and the least time and processor time of each are printed (with the largest peak memory): on a
shared machine the least is the one least disturbed by others' work. --only TEXT keeps the
builds whose label holds TEXT, beside NSIS zlib and /SOLID lzma. --before RVXPACK times that
(earlier) builder's --method lzma --solid build in the same rounds.
Run on demand; never part of the tests.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WORDS = ("the setup program writes each file of the product into its folder and records it so that "
         "the uninstaller can remove it again when asked while the wizard shows the progress of "
         "copying and a cancel rolls back everything that was done before").split()


# The smallest installer the documented options make: LZMA at its strongest in one block.
SMALLEST = ["--method", "lzma", "--level", "9", "--solid", "--cores", "1", "--block-size", "0"]


def text_like(size, seed):
    rng = random.Random(seed)
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + ".\r\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def write_payload(name, folder, scale):
    """Writes the payload's files below folder; returns their paths."""
    files = []
    if name == "large":
        for i in range(10):
            size = int((20 << 20) * scale)
            data = text_like(size, i) if i % 2 == 0 else noise(size, i)
            files.append(("large%02d.%s" % (i, "txt" if i % 2 == 0 else "bin"), data))
    elif name == "many":
        rng = random.Random(7)
        for i in range(int(20000 * scale)):
            size = rng.choice([1024, 2048, 3072, 4096, 16384]) if rng.random() < 0.3 else rng.randint(1024, 4096)
            data = noise(size, i) if i % 4 == 3 else text_like(size, i)
            files.append(("d%02d/s%d/f%05d.%s" % (i // 1000, (i // 100) % 10, i, "txt" if i % 4 != 3 else "bin"), data))
    paths = []
    for relative, data in files:
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def tree(folder):
    return sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)


def project_for(paths, work):
    """A project and catalogue packing each file once, under its file name."""
    seen, lines = set(), []
    for path in paths:
        name = os.path.basename(path)
        if name.lower() in seen or any(c in name for c in ",%"):
            continue
        seen.add(name.lower())
        lines.append("%s, %%MAINDIR%%%s" % (path, name))
    project = os.path.join(work, "bench.rvx")
    with open(project, "w", newline="\r\n") as f:
        f.write("RVX40\n[Global]\nApplicationName = Bench\nDefaultDir = C:\\Bench\n[Files]\n" + "\n".join(lines) + "\n")
    shutil.copy(os.path.join(ROOT, "sample", "Translations.ini"), os.path.join(work, "Translations.ini"))
    return project, [line.split(", ")[0] for line in lines]


def measured(command):
    """Runs command; its time in seconds, its peak resident memory in MB and the processor
    time it took (user and system, all threads), which a busy machine distorts less."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode:
        raise subprocess.CalledProcessError(child.returncode, command)
    return time.monotonic() - start, usage.ru_maxrss / 1024, usage.ru_utime + usage.ru_stime


def nsis_size(files, work, compressor):
    script = os.path.join(work, "bench.nsi")
    with open(script, "w") as f:
        f.write("Unicode true\nSetCompressor %s\nOutFile \"%s\"\nInstallDir \"$TEMP\\Bench\"\nRequestExecutionLevel user\n"
                "Section\nSetOutPath \"$INSTDIR\"\n" % (compressor, os.path.join(work, "nsis.exe")))
        for path in files:
            f.write("File \"%s\"\n" % path)
        f.write("SectionEnd\n")
    times = measured(["makensis", "-V1", script])
    return (os.path.getsize(os.path.join(work, "nsis.exe")),) + times


def onefile_product(work):
    """The one-file product as our project and as an NSIS Modern UI 2 script: the same file,
    licence, shortcut and uninstall entry, and the same pages."""
    files = os.path.join(ROOT, "sample", "files")
    project = os.path.join(work, "onefile.rvx")
    with open(project, "w", newline="\r\n") as f:
        f.write("RVX40\n[Global]\nApplicationName = Bench\nDefaultDir = %%PROGRAMFILES%%Bench\n"
                "AllowChangeInstallDir = TRUE\nShowEULAPage = TRUE\nEULAFile = %s\n[Files]\n%s, %%MAINDIR%%readme.txt\n"
                "[Shortcuts]\n%%COMMONPROGRAMS%%Bench.lnk,%%MAINDIR%%readme.txt,,%%MAINDIR%%,,,0\n"
                "[SysRegUninstall]\nHKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Bench\n"
                "[SysRegString]\n"
                "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Bench/DisplayName=Bench\n"
                "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Bench/UninstallString="
                "\"%%MAINDIR%%Uninstall.exe\"\n" % (os.path.join(files, "license.txt"), os.path.join(files, "readme.txt")))
    shutil.copy(os.path.join(ROOT, "sample", "Translations.ini"), os.path.join(work, "Translations.ini"))
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bench"
    script = ("Unicode true\n!include \"MUI2.nsh\"\nName \"Bench\"\nInstallDir \"$PROGRAMFILES\\Bench\"\n"
              "RequestExecutionLevel admin\n!insertmacro MUI_PAGE_WELCOME\n"
              "!insertmacro MUI_PAGE_LICENSE \"%s\"\n!insertmacro MUI_PAGE_DIRECTORY\n!insertmacro MUI_PAGE_INSTFILES\n"
              "!insertmacro MUI_PAGE_FINISH\n!insertmacro MUI_UNPAGE_CONFIRM\n!insertmacro MUI_UNPAGE_INSTFILES\n"
              "!insertmacro MUI_LANGUAGE \"English\"\nSection\nSetOutPath \"$INSTDIR\"\nFile \"%s\"\n"
              "CreateShortCut \"$SMPROGRAMS\\Bench.lnk\" \"$INSTDIR\\readme.txt\"\n"
              "WriteUninstaller \"$INSTDIR\\Uninstall.exe\"\n"
              "WriteRegStr HKLM \"%s\" \"DisplayName\" \"Bench\"\n"
              "WriteRegStr HKLM \"%s\" \"UninstallString\" '\"$INSTDIR\\Uninstall.exe\"'\nSectionEnd\n"
              "Section \"Uninstall\"\nDelete \"$INSTDIR\\readme.txt\"\nDelete \"$INSTDIR\\Uninstall.exe\"\n"
              "Delete \"$SMPROGRAMS\\Bench.lnk\"\nRMDir \"$INSTDIR\"\nDeleteRegKey HKLM \"%s\"\nSectionEnd\n"
              % (os.path.join(files, "license.txt"), os.path.join(files, "readme.txt"), key, key, key))
    return project, script


def nsis_script_size(script, work, compressor):
    path = os.path.join(work, "mui.nsi")
    with open(path, "w") as f:
        f.write("SetCompressor %s\nOutFile \"%s\"\n" % (compressor, os.path.join(work, "nsis.exe")) + script)
    times = measured(["makensis", "-V1", path])
    return (os.path.getsize(os.path.join(work, "nsis.exe")),) + times


def rvx_size(build, project, work, options, rvxpack=None):
    """The installer built with options. Without --stub, as a setup author builds: rvxpack takes
    the setup program of the build tree that suits the archive (setup-lzma.exe for LZMA builds);
    an earlier rvxpack (--before) gets the build tree's setup.exe."""
    out = os.path.join(work, "rvx.exe")
    stub = ["--stub", os.path.join(build, "win", "setup.exe")] if rvxpack else []
    times = measured([rvxpack or os.path.join(build, "native", "builder", "rvxpack"), "build", project, "-o", out] +
                     stub + options)
    return (os.path.getsize(out),) + times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--payload", action="append")
    parser.add_argument("--rounds", type=int, default=1,
                        help="build each installer this many times, in rounds; print the least times")
    parser.add_argument("--before", help="another rvxpack (an earlier build) whose --method lzma --solid "
                                         "build runs in the same rounds")
    parser.add_argument("--only", action="append",
                        help="only the builds whose label holds this text (and NSIS zlib and /SOLID lzma)")
    args = parser.parse_args()
    if not shutil.which("makensis"):
        sys.exit("makensis is missing: scripts/deps.sh nsis")
    rows = []
    load = os.getloadavg()[0]
    for name in args.payload or ["onefile", "sample", "nsis", "large", "many"]:
        with tempfile.TemporaryDirectory() as work:
            if name == "onefile":
                project, script = onefile_product(work)
                sizes = {"nsis mui2 zlib": nsis_script_size(script, work, "zlib"),
                         "nsis mui2 /SOLID lzma": nsis_script_size(script, work, "/SOLID lzma"),
                         "rvx default": rvx_size(args.build, project, work, []),
                         "rvx --method lzma --solid": rvx_size(args.build, project, work, ["--method", "lzma", "--solid"])}
                rows.append((name, 1, sizes))
                continue
            if name == "sample":
                project, files = os.path.join(ROOT, "sample", "product.rvx"), None
            else:
                if name == "nsis":
                    paths = tree("/usr/share/nsis")
                elif name == "python":
                    paths = [p for p in tree(sysconfig.get_paths()["stdlib"])
                             if "__pycache__" not in p and "site-packages" not in p]
                else:
                    paths = write_payload(name, os.path.join(work, "p"), args.scale)
                project, files = project_for(paths, work)
            if files is None:
                files = [os.path.join(ROOT, "sample", "files", p) for p in
                         ("readme.txt", "license.txt", "changes.txt", "data/welcome.qnote", "data/shortcuts.qnote")]
            builds = {
                "nsis zlib": lambda: nsis_size(files, work, "zlib"),
                "nsis lzma": lambda: nsis_size(files, work, "lzma"),
                "nsis /SOLID lzma": lambda: nsis_size(files, work, "/SOLID lzma"),
                "rvx --method lzma --solid": lambda: rvx_size(args.build, project, work, ["--method", "lzma", "--solid"]),
                "rvx smallest": lambda: rvx_size(args.build, project, work, SMALLEST),
                "rvx --method lzma --no-solid": lambda: rvx_size(args.build, project, work, ["--method", "lzma", "--no-solid"]),
                "rvx --method zlib --solid": lambda: rvx_size(args.build, project, work, ["--method", "zlib", "--solid"]),
                "rvx --method zlib --no-solid": lambda: rvx_size(args.build, project, work, ["--method", "zlib", "--no-solid"]),
                "rvx default": lambda: rvx_size(args.build, project, work, []),
            }
            if args.before:
                builds["rvx before: --method lzma --solid"] = lambda: rvx_size(
                    args.build, project, work, ["--method", "lzma", "--solid"], args.before)
            if args.only:
                builds = {label: build for label, build in builds.items()
                          if label in ("nsis zlib", "nsis /SOLID lzma") or any(o in label for o in args.only)}
            # Rounds of all builds one after another: on a shared machine the least time of each
            # is the one least disturbed, and the builds of one round met the same load.
            sizes = {}
            for _ in range(args.rounds):
                for label, build in builds.items():
                    result = build()
                    if label in sizes:
                        result = (result[0], min(result[1], sizes[label][1]), max(result[2], sizes[label][2]),
                                  min(result[3], sizes[label][3]))
                    sizes[label] = result
            rows.append((name, len(files), sizes))
    print("%d round(s); load average %.1f at the start, %.1f at the end, on %d processors"
          % (args.rounds, load, os.getloadavg()[0], os.cpu_count()))
    for name, count, sizes in rows:
        if name == "onefile":
            mui2 = sizes["nsis mui2 zlib"]
            print("onefile (a licence, a shortcut, an uninstall entry)")
            for label, (size, _, _, _) in sizes.items():
                print("  %-28s %12d bytes  %.3f of NSIS Modern UI 2 (zlib, its default)  %.3f of its /SOLID lzma"
                      % (label, size, size / mui2[0], size / sizes["nsis mui2 /SOLID lzma"][0]))
            continue
        solid, zlib = sizes["nsis /SOLID lzma"], sizes["nsis zlib"]
        print("%s (%d files)" % (name, count))
        for label, (size, seconds, megabytes, processor) in sizes.items():
            line = "  %-28s %12d bytes  %.3f of NSIS /SOLID lzma  %.3f of NSIS zlib  %7.2f s (processor %6.2f s) %6.0f MB" % (
                label, size, size / solid[0], size / zlib[0], seconds, processor, megabytes)
            if label.startswith("rvx") and ("lzma" in label or label == "rvx smallest"):
                line += "  time %.2f (processor %.2f), memory %.2f of NSIS /SOLID lzma's" % (
                    seconds / solid[1], processor / solid[3], megabytes / solid[2])
            print(line)


if __name__ == "__main__":
    main()
