#!/usr/bin/env bash
# Prints the newest clang++ on the machine that builds a libFuzzer target
# (clang++-N or clang++, with its fuzzer and sanitizer runtimes). When there
# is none, the newest clang that Debian offers with those runtimes
# (clang-N and libclang-rt-N-dev) is installed through ensure-deps.sh: as
# root, or named in its message otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
builds_fuzzer() {
    "$1" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
}

newest_usable() {
    local c
    for c in $(compgen -c | grep -E '^clang\+\+(-[0-9]+)?$' | sort -u | while read -r c; do
                   echo "$("$c" -dumpversion 2>/dev/null | cut -d. -f1) $c"
               done | sort -k1,1nr | cut -d' ' -f2); do
        if builds_fuzzer "$c"; then echo "$c"; return 0; fi
    done
    return 1
}

if newest_usable; then exit 0; fi

if ! command -v apt-cache >/dev/null 2>&1; then
    echo "missing: clang++ with libFuzzer (no clang++ on PATH builds a fuzz target)" >&2
    exit 1
fi
[ "$(id -u)" -eq 0 ] && apt-get update -qq
for v in $(apt-cache pkgnames clang- | grep -E '^clang-[0-9]+$' | cut -d- -f2 | sort -nr); do
    if apt-cache policy "libclang-rt-$v-dev" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; then
        bash scripts/ensure-deps.sh --deb "clang-$v" --deb "libclang-rt-$v-dev" >&2
        newest_usable && exit 0
        break
    fi
done
echo "missing: clang++ with libFuzzer, and Debian offers none with its runtime" >&2
exit 1
