# Pieces shared by the whole-run benchmark scripts; sourced by them, not run. Each script
# sets `bench` (its name, for messages) before sourcing this file.

# Installs TOOL from Debian's PACKAGE when it is missing (as root), or stops.
need_tool() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null && return
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null
  else
    echo "$bench: $tool is missing (install $package, or run as root)" >&2
    exit 69
  fi
}

# Configures BUILD as a Release build with the project's defaults (OpenSSL and the C++
# runtime linked statically into tyvo, which halves its start-up time) and builds the
# TARGETS, unless their binaries (the paths after --) are all there already.
#   ensure_built BUILD TARGET... -- BINARY...
ensure_built() {
  local build=$1 targets=() missing=0
  shift
  while [[ $1 != -- ]]; do targets+=("$1"); shift; done
  shift
  for binary in "$@"; do [[ -x $binary ]] || missing=1; done
  ((missing)) || return 0
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTYVO_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
}

# A scratch directory, and the stand-in app started in the background (`app_pid`); both go
# when the script ends. A killed app's status is not the script's.
work=$(mktemp -d)
app_pid=
cleanup() {
  if [[ -n $app_pid ]]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# From the app's discovery file: `base` (the API base URL) and $work/headers, the headers
# tyvo sends with request number N (in a file, so the token is not on a command line).
#   read_discovery N
read_discovery() {
  local discovery=$work/app/http-api.json token
  base=$(sed -E 's/.*"baseUrl":"([^"]*)".*/\1/' "$discovery")
  token=$(sed -E 's/.*"token":"([^"]*)".*/\1/' "$discovery")
  cat >"$work/headers" <<HEADERS
accept: application/json
authorization: Bearer $token
x-tyvo-request-id: cli-00000000000000000000000000000000-$(printf '%016x' "$1")
x-tyvo-actor-id: tyvo-cli
x-tyvo-actor-name: Tyvo CLI
HEADERS
  unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
}

# Appends the microseconds of one run of "$1" to the array named "$2", from the shell's
# own clock: the window holds one fork and exec of the command and nothing else.
time_run() {
  local start=$EPOCHREALTIME
  "$1" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  local -n into=$2
  into+=($(( ${end/./} - ${start/./} )))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
