#!/usr/bin/env bash
# Whole-run wall time of `tyvo status` against the fake app, next to /bin/true and to curl
# fetching the same two URLs (version, status) with the same headers in one process.
# Runs are interleaved and each is started the same way; medians of RUNS runs are reported.
#
#   bench/status_bench.sh [build-dir] [runs]
#
# Targets: tyvo status <= 2x /bin/true and <= 0.5x curl. Exits 1 when a target is missed.
#
# A missing build directory is configured as a Release build with the project's defaults
# (OpenSSL and the C++ runtime linked statically into tyvo, which halves its start-up time).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
runs=${2:-51}
if ((runs < 31)); then
  echo "status_bench: at least 31 runs" >&2
  exit 64
fi

bench=status_bench
source bench/bench_common.sh
need_tool curl curl
ensure_built "$build" tyvo tyvo_fake_app -- "$build/tyvo" "$build/tests/tyvo_fake_app"
tyvo=$build/tyvo

"$build/tests/tyvo_fake_app" "$work/app" >"$work/fake.out" &
app_pid=$!
for _ in $(seq 100); do
  [[ -s $work/app/http-api.json ]] && break
  sleep 0.05
done
[[ -s $work/app/http-api.json ]] || { echo "status_bench: the fake app did not start" >&2; exit 70; }
read_discovery 1

tyvo_run() { "$tyvo" --app-data-dir "$work/app" status; }
true_run() { /bin/true; }
curl_run() { curl -sf --noproxy '*' -H "@$work/headers" "${base}version" "${base}status"; }

# A correct run first: each command must succeed before it is timed.
tyvo_run >/dev/null || { echo "status_bench: tyvo status failed" >&2; exit 70; }
curl_run >/dev/null || { echo "status_bench: curl failed" >&2; exit 70; }

declare -a t_tyvo=() t_true=() t_curl=()
for ((i = 0; i < runs; i++)); do
  # Rotate the order so no command always runs right after another.
  case $((i % 3)) in
    0) time_run tyvo_run t_tyvo; time_run true_run t_true; time_run curl_run t_curl ;;
    1) time_run true_run t_true; time_run curl_run t_curl; time_run tyvo_run t_tyvo ;;
    2) time_run curl_run t_curl; time_run tyvo_run t_tyvo; time_run true_run t_true ;;
  esac
done

m_tyvo=$(median "${t_tyvo[@]}")
m_true=$(median "${t_true[@]}")
m_curl=$(median "${t_curl[@]}")

awk -v ty="$m_tyvo" -v tr="$m_true" -v cu="$m_curl" -v n="$runs" 'BEGIN {
  printf "median wall time of %d interleaved runs each\n", n
  printf "  tyvo status   %8.3f ms\n", ty / 1000
  printf "  /bin/true     %8.3f ms\n", tr / 1000
  printf "  curl (2 URLs) %8.3f ms\n", cu / 1000
  printf "tyvo / true = %.2f (target <= 2.00)\n", ty / tr
  printf "tyvo / curl = %.2f (target <= 0.50)\n", ty / cu
  exit !(ty <= 2 * tr && ty <= 0.5 * cu)
}'
