# shellcheck shell=bash
# Sourced by the scripts that read counts from the environment (JOBS, FUZZ_SECONDS, the settings
# of scripts/stress): the check a count passes before the script installs, configures or builds
# anything. A refusal names the script, the variable and its value, and exits with 2.

# whole NAME VALUE: VALUE must be a whole number from 1 to 999999, written in decimal digits
# without a leading zero (bash reads 08 as octal) and of at most six of them (so that the
# arithmetic on it holds).
whole() {
  if ! [[ "$2" =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "scripts/${0##*/}: $1 is no whole number from 1 to 999999: $2" >&2
    exit 2
  fi
}

# whole_if_set NAME...: each variable NAME that is set and not empty must hold such a number; an
# unset or empty one leaves the script to its default.
whole_if_set() {
  local name
  for name in "$@"; do
    if [ -n "${!name:-}" ]; then whole "$name" "${!name}"; fi
  done
}
