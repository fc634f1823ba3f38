#!/usr/bin/env bash
# Says in one line, and exits 1, when the session's Secret Service cannot keep the app's
# account sessions: none running, no default keyring collection, or that collection
# locked. Every sign-in fails then with "The account session could not be saved
# securely." (scripts/demo.sh checks this before it starts the app.)
set -uo pipefail

secrets() {
  gdbus call --session --dest org.freedesktop.secrets "$@" 2>/dev/null
}

command -v gdbus >/dev/null || exit 0
if ! answer="$(secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.ReadAlias default)"; then
  echo "keyring: no Secret Service runs on the session bus, so no sign-in can be saved: start one (README, Troubleshooting)" >&2
  exit 1
fi
# (objectpath '/org/freedesktop/secrets/collection/login',)
collection="$(sed -n "s/^(objectpath '\(.*\)',)$/\1/p" <<<"$answer")"
if [[ -z "$collection" || "$collection" == / ]]; then
  echo "keyring: the Secret Service has no default keyring collection, so no sign-in can be saved: create one (README, Troubleshooting)" >&2
  exit 1
fi
if [[ "$(secrets --object-path "$collection" --method org.freedesktop.DBus.Properties.Get \
  org.freedesktop.Secret.Collection Locked)" == "(<true>,)" ]]; then
  echo "keyring: the default keyring collection is locked, so no sign-in can be saved: unlock it (README, Troubleshooting)" >&2
  exit 1
fi
