#!/usr/bin/env bash
# Whole tyvo runs on large replies, in text and with --json, timed side by side with curl
# fetching the same reply (same URL, same headers) from the same server to /dev/null, and
# the peak RSS of the tyvo runs. The server, bench/large_reply_server.cpp, holds every
# reply ready in memory and sends it with one writev, so it is never the bottleneck.
# Runs are interleaved and each is started the same way; medians of RUNS runs are
# reported, and the largest peak RSS of three further runs of each form.
#
#   bench/large_reply_bench.sh [--fake-app] [--case NAME]... [build-dir] [runs] [reply-MiB]
#
# Cases (64 MiB replies by default): projects list, processes list, processes output,
# todos list, scratchpads read; --case runs only the named ones (e.g. --case "projects list").
# A case whose run fails is reported as failed.
#
# Targets: a tyvo run <= 1.5x curl; its peak RSS <= 2.5x the reply. Exits 1 when a case
# misses a target or fails, 0 otherwise.
#
# A missing build directory is configured as a Release build with the project's defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -a only=()
server=large_reply_server
while [[ ${1-} == --* ]]; do
  case $1 in
    --fake-app) server=large_reply_fake_app; shift ;;
    --case)
      [[ $# -ge 2 ]] || { echo "large_reply_bench: --case needs a case name" >&2; exit 64; }
      only+=("$2")
      shift 2 ;;
    *) echo "large_reply_bench: unknown option $1" >&2; exit 64 ;;
  esac
done

build=${1:-build-bench}
runs=${2:-11}
mib=${3:-64}
if ((runs < 5)); then
  echo "large_reply_bench: at least 5 runs" >&2
  exit 64
fi

# name | route below the API base | tyvo arguments
cases=(
  "projects list|projects|projects list"
  "processes list|processes|processes list"
  "processes output|processes/7/output|processes output 7"
  "todos list|projects/1/todos|todos list --project-id 1"
  "scratchpads read|projects/1/scratchpads/5|scratchpads read 5 --project-id 1"
)
for name in "${only[@]}"; do
  known=0
  for entry in "${cases[@]}"; do [[ ${entry%%|*} == "$name" ]] && known=1; done
  ((known)) || { echo "large_reply_bench: no case named '$name'" >&2; exit 64; }
done

bench=large_reply_bench
source bench/bench_common.sh
need_tool curl curl
need_tool /usr/bin/time time
ensure_built "$build" tyvo "$server" -- "$build/tyvo" "$build/bench/$server"
tyvo=$build/tyvo

"$build/bench/$server" "$work/app" $((mib << 20)) >"$work/server.out" &
app_pid=$!
for _ in $(seq 600); do
  grep -qx ready "$work/server.out" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
grep -qx ready "$work/server.out" || { echo "large_reply_bench: the server did not start" >&2; exit 70; }
read_discovery 2

route=
declare -a text_cmd=() json_cmd=()
text_run() { "${text_cmd[@]}"; }
json_run() { "${json_cmd[@]}"; }
curl_run() { curl -s -o /dev/null --noproxy '*' -H "@$work/headers" "$base$route"; }


# The largest peak RSS in KiB of three runs of the command in the array named "$1".
peak_rss() {
  local -n cmd=$1
  local most=0 kib
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/rss" "${cmd[@]}" >/dev/null 2>&1
    kib=$(tail -n 1 "$work/rss")
    ((kib > most)) && most=$kib
  done
  echo "$most"
}


printf 'large replies from %s: median wall time of %d interleaved runs each; peak RSS of 3 runs\n' "$server" "$runs"
printf '%-17s %9s %10s %10s %9s %10s %10s %9s %9s\n' case reply "tyvo text" "tyvo json" curl \
  "text/curl" "json/curl" "RSS text" "RSS json"
missed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name route words <<<"$entry"
  if ((${#only[@]} > 0)); then
    wanted=0
    for want in "${only[@]}"; do [[ $want == "$name" ]] && wanted=1; done
    ((wanted)) || continue
  fi
  read -r -a args <<<"$words"
  text_cmd=("$tyvo" --app-data-dir "$work/app" "${args[@]}")
  json_cmd=("$tyvo" --app-data-dir "$work/app" --json "${args[@]}")

  # A correct run of each form first.
  if ! text_run >"$work/out" 2>"$work/err"; then
    printf '%-17s FAILED: %s\n' "$name" "$(head -c 300 "$work/err")"
    missed=1
    continue
  fi
  if ! json_run >"$work/out" 2>"$work/err" || [[ $(head -c 10 "$work/out") != '{"ok":true' ]]; then
    printf '%-17s FAILED with --json: %s\n' "$name" "$(head -c 300 "$work/err")"
    missed=1
    continue
  fi
  reply=$(curl -s -o /dev/null -w '%{size_download}' --noproxy '*' -H "@$work/headers" "$base$route")

  declare -a t_text=() t_json=() t_curl=()
  for ((i = 0; i < runs; i++)); do
    # Rotate the order so no form always runs right after another.
    case $((i % 3)) in
      0) time_run text_run t_text; time_run json_run t_json; time_run curl_run t_curl ;;
      1) time_run json_run t_json; time_run curl_run t_curl; time_run text_run t_text ;;
      2) time_run curl_run t_curl; time_run text_run t_text; time_run json_run t_json ;;
    esac
  done
  rss_text=$(peak_rss text_cmd)
  rss_json=$(peak_rss json_cmd)

  awk -v name="$name" -v reply="$reply" -v tt="$(median "${t_text[@]}")" -v tj="$(median "${t_json[@]}")" \
    -v cu="$(median "${t_curl[@]}")" -v rt="$rss_text" -v rj="$rss_json" 'BEGIN {
    printf "%-17s %5.1f MiB %7.1f ms %7.1f ms %6.1f ms %9.2f %10.2f %8.2fx %8.2fx\n",
      name, reply / 1048576, tt / 1000, tj / 1000, cu / 1000, tt / cu, tj / cu,
      rt * 1024 / reply, rj * 1024 / reply
    printf "%-17s %.0f MB/s of reply in text, %.0f MB/s with --json\n", "", reply / tt, reply / tj
    exit !(tt <= 1.5 * cu && tj <= 1.5 * cu && rt * 1024 <= 2.5 * reply && rj * 1024 <= 2.5 * reply)
  }' || missed=1
  unset t_text t_json t_curl
done
echo "targets: tyvo <= 1.50x curl in text and with --json; peak RSS <= 2.50x the reply"
exit "$missed"
