# Shared by the probes of bench/probes/run (sourced, not run): a program folder of its own for each probe,
# the platform started under xvfb-run and ended by its process id, its peak resident size polled from /proc,
# the simulator fed through a FIFO, and the FIGURE lines. Every address is on loopback (127.x.x.x).

# probe_home NAME: a fresh program folder and runtime folder under a mktemp folder; sets HOME_DIR and
# exports ORVANTIS_HOME and XDG_RUNTIME_DIR (this probe's platform, apart from any other running).
probe_home() {
  HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/probe-$1.XXXXXX")
  mkdir -p -m 700 "$HOME_DIR/run"
  mkdir -p "$HOME_DIR/Config"
  cp "$BIN/Config/English.ini" "$BIN/Config/Chinese.ini" "$BIN/Config/Big5_Chinese.ini" "$HOME_DIR/Config/"
  cp "$BIN/10219.wav" "$HOME_DIR/"
  export ORVANTIS_HOME=$HOME_DIR XDG_RUNTIME_DIR=$HOME_DIR/run
}

# probe_net: a loopback /24 of its own for this run (127.A.B.0, A from 100 to 199), so that two probes, or
# a probe and a test, do not meet; the platform listens on NET.1, the terminals are NET.10 and up.
probe_net() {
  NET=127.$((100 + RANDOM % 100)).$((1 + RANDOM % 250))
  CENTRE=$NET.1:6666
}

load1() { cut -d' ' -f1 /proc/loadavg; }

# figure NAME VALUE GOAL: one line for the summary (GOAL "-" when the figure has none).
figure() { printf 'FIGURE | %s | %s | %s\n' "$1" "$2" "$3"; }

# kB of one field of /proc/PID/status (VmHWM, VmRSS, RssFile), empty once the process is gone.
status_kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status" 2>/dev/null; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f MB", k / 1024}'; }

# platform_start: the platform under xvfb-run (1920 x 1080) on CENTRE; sets PLATFORM (its process id, from
# its lock file) and XVFB (xvfb-run's), and starts the poller of its peak resident size.
platform_start() {
  # Its window as it closes is kept in shot.png, to see what the probe's traffic showed.
  setsid xvfb-run -a -s '-screen 0 1920x1080x24' "$BIN/OrvantisMngPlatform" --centre "$CENTRE" \
    --screenshot "$HOME_DIR/shot.png" > "$HOME_DIR/platform.log" 2>&1 < /dev/null &
  XVFB=$!
  PLATFORM=""
  local i
  for i in $(seq 1 300); do
    [ -s "$XDG_RUNTIME_DIR/OrvantisMngPlatform.lock" ] && PLATFORM=$(head -n1 "$XDG_RUNTIME_DIR/OrvantisMngPlatform.lock")
    [ -n "$PLATFORM" ] && kill -0 "$PLATFORM" 2>/dev/null && break
    PLATFORM=""
    kill -0 "$XVFB" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$PLATFORM" ]; then
    echo "bench/probes/run: the platform did not start; its output:" >&2
    cat "$HOME_DIR/platform.log" >&2
    return 1
  fi
  # Its window drawn and its databases open before anything is sent (the probes measure the traffic).
  sleep "${PROBE_SETTLE:-5}"
  echo "platform $PLATFORM on $CENTRE (home $HOME_DIR); resident $(mb "$(status_kb "$PLATFORM" VmRSS)") at rest," \
       "load $(load1)"
  # The peak is the kernel's (VmHWM); the poller keeps the last value read, for a platform that ends early.
  (
    while kill -0 "$PLATFORM" 2>/dev/null; do
      v=$(status_kb "$PLATFORM" VmHWM)
      [ -n "$v" ] && echo "$v" > "$HOME_DIR/hwm.kb.new" && mv "$HOME_DIR/hwm.kb.new" "$HOME_DIR/hwm.kb"
      sleep 0.2
    done
  ) &
  POLLER=$!
}

# platform_peak_kb: the platform's peak resident size so far (kB).
platform_peak_kb() {
  local v
  v=$(status_kb "$PLATFORM" VmHWM)
  [ -n "$v" ] || v=$(cat "$HOME_DIR/hwm.kb" 2>/dev/null)
  echo "${v:-0}"
}

# platform_memory: the platform's resident memory by kind (probe.py memory); with PROBE_MALLOC=1 also
# malloc's totals, which gdb has the platform write to its log (malloc_stats(): the platform stops
# while gdb attaches, a second or so; gdb detaches by itself, and is never ended from here while it
# is attached, which would end the platform too).
platform_memory() {
  local log=""
  if [ "${PROBE_MALLOC:-0}" = 1 ] && command -v gdb > /dev/null; then
    gdb -p "$PLATFORM" -batch -nx -iex 'set auto-solib-add off' -ex 'sharedlibrary libc\.so' \
      -ex 'call (void)malloc_stats()' > /dev/null 2>&1 < /dev/null
    log=$HOME_DIR/platform.log
  fi
  python3 "$here/probe.py" memory "$PLATFORM" $log 2>/dev/null
}

# platform_stop: SIGTERM to the platform (its close path), then xvfb-run's end, each within a bound.
platform_stop() {
  [ -n "${PLATFORM:-}" ] || return 0
  kill -TERM "$PLATFORM" 2>/dev/null
  local i
  for i in $(seq 1 300); do kill -0 "$XVFB" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$XVFB" 2>/dev/null; then
    echo "bench/probes/run: the platform did not end within 60 s: killed" >&2
    kill -KILL "$PLATFORM" 2>/dev/null
    kill -TERM -- "-$XVFB" 2>/dev/null
  fi
  wait "$XVFB" 2>/dev/null
  echo "platform ended with $?; $(grep -c 'closed in order' "$HOME_DIR/platform.log") \"closed in order\" line"
  [ -n "${POLLER:-}" ] && kill "$POLLER" 2>/dev/null
  wait "${POLLER:-}" 2>/dev/null
  PLATFORM="" POLLER=""
}

# sim_start NAME BASE COUNT [ARG...]: a simulator playing COUNT terminals from address BASE, its console
# fed through a FIFO (sim_cmd NAME), its log in HOME_DIR/NAME.log. Several may run, each with its own
# console (a console command that sends a large report holds that simulator's next commands).
declare -A SIM_PID SIM_FD
sim_start() {
  local name=$1 base=$2 count=$3 fd
  shift 3
  mkfifo "$HOME_DIR/$name.in"
  "$BIN/terminal-sim" --count "$count" --base-ip "$base" --centre "$CENTRE" --discovery-port 0 \
    --live-port 0 "$@" < "$HOME_DIR/$name.in" > "$HOME_DIR/$name.log" 2>&1 &
  SIM_PID[$name]=$!
  exec {fd}> "$HOME_DIR/$name.in"
  SIM_FD[$name]=$fd
}
sim_cmd() {
  local fd=${SIM_FD[$1]}
  shift
  printf '%s\n' "$@" >&"$fd"
}

# sim_online NAME COUNT: waits (at most 120 s) until COUNT of its terminals are online with the platform.
sim_online() {
  local i n=0
  for i in $(seq 1 600); do
    n=$(grep -c 'type=ONLINE' "$HOME_DIR/$1.log")
    [ "$n" -ge "$2" ] && break
    sleep 0.2
  done
  echo "$1: $n of $2 terminals online"
  [ "$n" -ge "$2" ]
}

sim_stop() {
  local name i
  local fd
  for name in "${!SIM_PID[@]}"; do
    sim_cmd "$name" quit 2>/dev/null
    fd=${SIM_FD[$name]}
    exec {fd}>&-
  done
  for name in "${!SIM_PID[@]}"; do
    for i in $(seq 1 100); do kill -0 "${SIM_PID[$name]}" 2>/dev/null || break; sleep 0.2; done
    kill "${SIM_PID[$name]}" 2>/dev/null
    wait "${SIM_PID[$name]}" 2>/dev/null
    unset "SIM_PID[$name]" "SIM_FD[$name]"
  done
}

# wait_steady SECONDS BOUND COMMAND...: runs COMMAND every 2 s until its output is the same for SECONDS,
# or BOUND seconds have passed, or its output starts with "done"; echoes the last output.
wait_steady() {
  local steady=$1 bound=$2 start=$SECONDS last="" same_since=$SECONDS out
  shift 2
  while :; do
    out=$("$@")
    [ "$out" != "$last" ] && last=$out && same_since=$SECONDS
    [[ $out == done* ]] && break
    [ $((SECONDS - same_since)) -ge "$steady" ] && break
    [ $((SECONDS - start)) -ge "$bound" ] && break
    sleep 2
  done
  echo "$last"
}

# What the probe started is ended on every way out; the folder goes unless PROBE_KEEP=1.
probe_cleanup() {
  sim_stop
  platform_stop
  if [ "${PROBE_KEEP:-0}" = 1 ]; then
    echo "kept: $HOME_DIR"
  elif [ -n "${HOME_DIR:-}" ]; then
    rm -rf "$HOME_DIR"
  fi
}
