#!/usr/bin/env bash
# Fails when a source file includes a folder that is not below its own. The layers,
# bottom up: base, json, api, then the command groups (projects, processes, todos,
# which do not include each other), then cli; main.cpp stands on top.
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
  case "$1" in
    base) echo 0 ;;
    json) echo 1 ;;
    api) echo 2 ;;
    projects | processes | todos) echo 3 ;;
    cli) echo 4 ;;
    .) echo 5 ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  own=$(rank "$dir")
  if [[ -z "$own" ]]; then
    echo "$file: folder '$dir' has no layer; add it to tools/check_layers.sh"
    status=1
    continue
  fi
  while IFS= read -r target; do
    [[ -z "$target" ]] && continue
    [[ "$target" == "$dir" ]] && continue
    other=$(rank "$target")
    if [[ -z "$other" || "$other" -ge "$own" ]]; then
      echo "$file includes \"$target/...\", which is not below '$dir'"
      status=1
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)/.*|\1|p' "$file")
done < <(find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort)
exit $status
