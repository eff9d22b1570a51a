#!/usr/bin/env bash
# Builds tyvo, starts the bundled fake app with a small sample workspace and runs a few commands against it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >/dev/null

dir=$(mktemp -d)
build/tests/tyvo_fake_app "$dir" >/dev/null &
app=$!
trap 'kill $app 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 50); do [ -f "$dir/http-api.json" ] && break; sleep 0.1; done

set -x
build/tyvo --version
build/tyvo --app-data-dir "$dir" status
build/tyvo --app-data-dir "$dir" doctor
build/tyvo --app-data-dir "$dir" projects list
build/tyvo --app-data-dir "$dir" --json agents list
build/tyvo --app-data-dir "$dir" processes list
build/tyvo --app-data-dir "$dir" processes get 21
build/tyvo --app-data-dir "$dir" todos list --project-id 1
set +x
