#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what clang-format
# makes of it with the root .clang-format; `clang-format -i FILE` fixes one.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root_dir"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' sources < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -d '' sources < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
# A tracked file deleted in the working tree has nothing to check.
for i in "${!sources[@]}"; do
    [[ -f "${sources[$i]}" ]] || unset 'sources[i]'
done
clang-format --dry-run -Werror --style=file "${sources[@]}"
echo "Formatting of ${#sources[@]} C++ sources: OK"
