# The values the scripts take from the environment, checked before anything is installed, configured or
# built; sourced by each script after it defines refuse (which names the script, shows its usage and ends
# it with 2). A variable set but empty is refused, never taken as unset.

# JOBS: a number of jobs, 1 or more; $1 says what they are ("compile jobs", "jobs").
check_jobs() {
  [ -n "${JOBS+x}" ] || return 0
  [ -n "$JOBS" ] || refuse "JOBS is empty: give a number of $1 (1 or more), or leave it unset"
  [[ $JOBS =~ ^[0-9]+$ ]] && ((10#$JOBS > 0)) || refuse "JOBS takes a number of $1 (1 or more), not $JOBS"
}

# BUILD_DIR, BUILD_TYPE and BUILD_TARGET as scripts/build takes them. Whether BUILD_TARGET names a target
# of the build is known only once the build folder is configured: scripts/build asks then, before it
# builds (check_target).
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
}

# BUILD_TARGET against the targets of the configured build folder $1.
check_target() {
  [ -n "${BUILD_TARGET+x}" ] || return 0
  ninja -C "$1" -t query "$BUILD_TARGET" > /dev/null 2>&1 ||
    refuse "BUILD_TARGET $BUILD_TARGET is no target of the build (ninja -C $1 -t targets lists them; program builds the program and its tools)"
}
