#!/usr/bin/env bash
# Formats C and C++ sources with the checked-in .clang-format.
#   bash scripts/format.sh           the files changed against main (committed or not)
#   bash scripts/format.sh --all     every tracked source
#   bash scripts/format.sh --check   fails, naming the places, when any tracked source is not formatted
set -euo pipefail
cd "$(dirname "$0")/.."

sources() { grep -E '\.(c|cc|cpp|h|hpp)$' || true; }

case "${1:-}" in
  --check)
    git ls-files | sources | xargs -r clang-format --dry-run --Werror
    ;;
  --all)
    git ls-files | sources | xargs -r clang-format -i
    ;;
  *)
    base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
    { git diff --name-only --diff-filter=d "$base"; git ls-files --others --exclude-standard; } |
      sort -u | sources | while read -r f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
      xargs -0 -r clang-format -i
    ;;
esac
