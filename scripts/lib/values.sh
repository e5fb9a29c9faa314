# The values the scripts take from the environment, checked before anything is installed, configured or
# built; sourced by each script, from the repository's folder, after it defines refuse (which names the
# script, shows its usage and ends it with 2). A variable set but empty is refused, never taken as unset.

# The most jobs JOBS takes: a number of more digits is refused by its digits, never by the shell's
# arithmetic, which wraps.
max_jobs=1024

# JOBS: a number of jobs from 1 to max_jobs; $1 says what they are ("compile jobs", "jobs").
check_jobs() {
  [ -n "${JOBS+x}" ] || return 0
  [ -n "$JOBS" ] || refuse "JOBS is empty: give a number of $1 from 1 to $max_jobs, or leave it unset"
  [[ $JOBS =~ ^[0-9]{1,4}$ ]] && ((10#$JOBS >= 1 && 10#$JOBS <= max_jobs)) ||
    refuse "JOBS takes a number of $1 from 1 to $max_jobs, not $JOBS"
}

# BUILD_DIR, BUILD_TYPE and BUILD_TARGET as scripts/build takes them ("read": a build folder only read,
# check_build_dir). Whether BUILD_TARGET names a target of the build is known only once the build folder is
# configured: scripts/build asks then, before it builds (check_target).
check_build_values() {
  local name
  for name in BUILD_DIR BUILD_TYPE BUILD_TARGET; do
    if [ -n "${!name+x}" ] && [ -z "${!name}" ]; then refuse "$name is empty: give a value, or leave it unset"; fi
  done
  case ${BUILD_TYPE-RelWithDebInfo} in
    Debug | Release | RelWithDebInfo | MinSizeRel) ;;
    *) refuse "BUILD_TYPE takes Debug, Release, RelWithDebInfo or MinSizeRel, not $BUILD_TYPE" ;;
  esac
  case ${BUILD_TARGET-all} in
    -* | *[[:space:]]*) refuse "BUILD_TARGET takes the name of one target, not $BUILD_TARGET" ;;
  esac
  check_build_dir "$@"
}

# What stands at $1 when it is no folder, in words: "a file", "a FIFO", ...
not_a_folder() {
  if [ -L "$1" ] && ! [ -e "$1" ]; then echo "a symbolic link to nothing"
  elif [ -f "$1" ]; then echo "a file"
  elif [ -p "$1" ]; then echo "a FIFO"
  elif [ -b "$1" ] || [ -c "$1" ]; then echo "a device"
  elif [ -S "$1" ]; then echo "a socket"
  else echo "no folder"
  fi
}

# The build folder (BUILD_DIR, else build): a folder this user may write, or one she may make (the nearest
# folder above it that exists is hers to write), with its configure log beside it. A name that begins with
# '-' is a folder of that name (./-name), never an option of the commands it is given to. With "read": a
# folder to read from, where one exists.
check_build_dir() {
  local dir=${BUILD_DIR:-build} up said="BUILD_DIR ${BUILD_DIR:-build}"
  [ -n "${BUILD_DIR+x}" ] || said="the build folder build"
  [[ $dir == -* ]] && dir=./$dir
  if [ -e "$dir" ] || [ -L "$dir" ]; then
    [ -d "$dir" ] || refuse "$said: it is $(not_a_folder "$dir"), not a folder"
  fi
  if [ "${1:-}" != read ]; then
    [ ! -d "$dir" ] || { [ -w "$dir" ] && [ -x "$dir" ]; } || refuse "$said: this user may not write $dir"
    up=$(dirname -- "$dir")
    while ! [ -e "$up" ] && ! [ -L "$up" ]; do up=$(dirname -- "$up"); done
    [ -d "$up" ] || refuse "$said: $up is $(not_a_folder "$up"), not a folder"
    { [ -w "$up" ] && [ -x "$up" ]; } || refuse "$said: this user may not write $up"
  fi
  [ -z "${BUILD_DIR+x}" ] || BUILD_DIR=$dir
}

# BUILD_TARGET against the targets of the configured build folder $1.
check_target() {
  [ -n "${BUILD_TARGET+x}" ] || return 0
  ninja -C "$1" -t query "$BUILD_TARGET" > /dev/null 2>&1 ||
    refuse "BUILD_TARGET $BUILD_TARGET is no target of the build (ninja -C $1 -t targets lists them; program builds the program and its tools)"
}
