#!/usr/bin/env bash
# Times "rvxpack build" of ~100 MB of text-like and ~100 MB of incompressible files against
# "gzip -6" of the same bytes, and prints the ratio. Run on demand, not in CI:
#
#   bench/builder_bench.sh [PATH/TO/rvxpack]     (default: build/native/builder/rvxpack)
set -euo pipefail

rvxpack="$(realpath "${1:-build/native/builder/rvxpack}")"
[ -x "$rvxpack" ] || { echo "no rvxpack at $rvxpack; build it first" >&2; exit 2; }
catalog="$(dirname "$(realpath "$0")")/../sample/Translations.ini"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Eight files of each kind, so the builder can deflate several at once as a real product lets it.
cp "$catalog" "$work/Translations.ini"
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
os.makedirs(os.path.join(work, "files"))
rng = random.Random(42)
words = ["".join(rng.choice("etaoinshrdlucmfwypvbgkqjxz") for _ in range(rng.randint(2, 11)))
         for _ in range(5000)]
lines = ["RVX40", "[Global]", "ApplicationName = Bench", "[Files]"]
for i in range(8):
    name = "text%d.txt" % i
    with open(os.path.join(work, "files", name), "w") as out:
        written = 0
        while written < 12_500_000:
            line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 16))) + ".\n"
            out.write(line)
            written += len(line)
    lines.append("files\\%s, %%MAINDIR%%%s" % (name, name))
for i in range(8):
    name = "random%d.bin" % i
    with open(os.path.join(work, "files", name), "wb") as out:
        out.write(os.urandom(12_500_000))
    lines.append("files\\%s, %%MAINDIR%%%s" % (name, name))
with open(os.path.join(work, "bench.rvx"), "w", newline="") as out:
    out.write("\r\n".join(lines) + "\r\n")
with open(os.path.join(work, "stub.exe"), "wb") as out:
    out.write(b"MZ" + bytes(100000))
PY

seconds() { date +%s.%N; }
total_mb=$(du -sm --apparent-size "$work/files" | cut -f1)

start=$(seconds)
"$rvxpack" build "$work/bench.rvx" -o "$work/Bench.exe" --stub "$work/stub.exe" >/dev/null
build=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')

start=$(seconds)
cat "$work"/files/* | gzip -6 >"$work/all.gz"
gzip_time=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')

printf 'input:        %s MB in %s files, %s processors\n' "$total_mb" "$(ls "$work/files" | wc -l)" "$(nproc)"
printf 'rvxpack build %6.2f s  -> %s bytes\n' "$build" "$(stat -c %s "$work/Bench.exe")"
printf 'gzip -6       %6.2f s  -> %s bytes\n' "$gzip_time" "$(stat -c %s "$work/all.gz")"
printf 'ratio:        %.2f (rvxpack time / gzip time; goal at most 1.30)\n' "$(awk -v a="$build" -v b="$gzip_time" 'BEGIN { print a / b }')"
