#!/usr/bin/env bash
# Says whether the session's Secret Service can keep the app's account sessions: exits 0
# when it can, and otherwise prints why in one line and exits 1 (no session bus, no Secret
# Service on it, no default keyring collection, or that collection locked or not saying
# whether it is: the app never asks to unlock it). Every sign-in would fail with "The
# account session could not be saved securely."; scripts/demo.sh brings a keyring of its
# own then.
set -uo pipefail

command -v gdbus >/dev/null || exit 0
# Without a named bus GLib would start one of its own (autolaunch), which outlives the
# check; the app finds the same bus as this.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  if [[ -n "${XDG_RUNTIME_DIR:-}" && -S "$XDG_RUNTIME_DIR/bus" ]]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  else
    echo "no session bus runs"
    exit 1
  fi
fi

secrets() {
  gdbus call --session --dest org.freedesktop.secrets "$@" 2>/dev/null
}

if ! answer="$(secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.ReadAlias default)"; then
  echo "no Secret Service runs on the session bus"
  exit 1
fi
# (objectpath '/org/freedesktop/secrets/collection/login',)
collection="$(sed -n "s/^(objectpath '\(.*\)',)$/\1/p" <<<"$answer")"
if [[ -z "$collection" || "$collection" == / ]]; then
  echo "the session's Secret Service has no default keyring collection"
  exit 1
fi
# An error answer (no collection at the alias's path) keeps no sign-in either.
case "$(secrets --object-path "$collection" --method org.freedesktop.DBus.Properties.Get \
  org.freedesktop.Secret.Collection Locked)" in
  "(<false>,)") ;;
  "(<true>,)")
    echo "the session's default keyring collection is locked"
    exit 1
    ;;
  *)
    echo "the session's default keyring collection does not say whether it is locked"
    exit 1
    ;;
esac
