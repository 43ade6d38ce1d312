#!/usr/bin/env bash
# Installs the package into the private library unless the copy there was
# built from the same sources: a hash of everything R CMD INSTALL reads is
# kept beside the log, and an unchanged hash skips the install (and says so).
# Usage: install-if-changed.sh LIB BUILD_DIR
set -euo pipefail
lib=$1
build=$2
R=${R:-R}
stamp=$build/install.hash
log=$build/install.log

sources=()
for f in DESCRIPTION NAMESPACE R src man inst; do [ -e "$f" ] && sources+=("$f"); done
hash=$(find "${sources[@]}" -type f ! -name '*.o' ! -name '*.so' ! -name '*.dll' |
       LC_ALL=C sort | xargs sha1sum | sha1sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$hash" ] && [ -f "$lib/varnokel/DESCRIPTION" ]; then
    echo "varnokel: sources unchanged since the last install into $lib, not reinstalling"
    exit 0
fi
mkdir -p "$lib" "$build"
rm -f "$stamp"
echo "varnokel: installing into $lib (log: $log)"
if ! "$R" CMD INSTALL --preclean --clean --no-multiarch -l "$lib" . >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
echo "$hash" >"$stamp"
