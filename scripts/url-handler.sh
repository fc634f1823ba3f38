#!/usr/bin/env bash
# Makes a build tree's app the user's handler of velbrook-mac: links for a while, and
# puts things back afterwards (scripts/demo.sh --register-handler). The web sign-in
# returns to the app through such a link.
#
#   url-handler.sh register APP INFO_FILE ICON
#       Writes the per-user entry velbrook-demo.desktop, which starts APP with
#       VELBROOK_INFO_FILE=INFO_FILE, and makes it the default handler in mimeapps.list.
#       The handler it replaces is kept in the entry.
#   url-handler.sh unregister
#       Removes the entry and gives the links back to the handler it replaced, unless
#       the user has chosen another one since. A mimeapps.list or folder that register
#       made goes again when nothing else has come into it.
#
# Only the [Default Applications] line of x-scheme-handler/velbrook-mac is touched.
set -euo pipefail

mime=x-scheme-handler/velbrook-mac
id=velbrook-demo.desktop
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
entry="$data_home/applications/$id"
list="$config_home/mimeapps.list"
previous_key=X-Velbrook-Previous-Handler
# What register made that was not there before: some of "list", "applications", "data",
# "config".
created_key=X-Velbrook-Created

# The handler named for $mime in [Default Applications] of the list, or nothing.
current_default() {
  [[ -f "$list" ]] || return 0
  awk -v prefix="$mime=" '
    /^\[/ { inside = ($0 == "[Default Applications]"); next }
    inside && index($0, prefix) == 1 { print substr($0, length(prefix) + 1); exit }
  ' "$list"
}

# Sets the handler of $mime to $1 in [Default Applications]; an empty $1 removes the line.
# The list is replaced in one rename, so a reader never sees half of it.
set_default() {
  local value="$1" updated
  mkdir -p "$config_home"
  updated="$(mktemp "$list.XXXXXX")"
  {
    [[ -f "$list" ]] && cat "$list"
    true
  } | awk -v prefix="$mime=" -v value="$value" '
    function place() { if (!done && value != "") print prefix value; done = 1 }
    /^\[/ {
      if (inside) place()
      inside = ($0 == "[Default Applications]")
      seen = seen || inside
      print
      next
    }
    inside && index($0, prefix) == 1 { place(); next }
    { print }
    END {
      if (inside) place()
      if (!seen && value != "") { print "[Default Applications]"; print prefix value }
    }
  ' >"$updated"
  chmod 600 "$updated"
  if [[ -f "$list" ]]; then chmod --reference="$list" "$updated"; fi
  mv -f "$updated" "$list"
}

# One argument of an Exec line: quoted, with the characters the desktop-entry format
# reserves inside quotes escaped, then escaped again as a string value.
exec_argument() {
  local quoted
  quoted="$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')"
  printf '"%s"' "$quoted"
}

register() {
  local app="$1" info="$2" icon="$3" previous
  for value in "$app" "$info" "$icon"; do
    if [[ "$value" == *$'\n'* || "$value" == *$'\r'* ]]; then
      echo "url-handler: a path with a line break cannot go into a desktop entry" >&2
      exit 1
    fi
  done
  previous="$(current_default)"
  local created=""
  [[ -f "$list" ]] || created+="list "
  [[ -d "$data_home/applications" ]] || created+="applications "
  [[ -d "$data_home" ]] || created+="data "
  [[ -d "$config_home" ]] || created+="config "
  # Left behind by a demo that was killed: the handler before it is the one to give back,
  # and what it made is still the demo's to take away.
  if [[ "$previous" == "$id"* && -f "$entry" ]]; then
    previous="$(sed -n "s/^$previous_key=//p" "$entry")"
    created="$(sed -n "s/^$created_key=//p" "$entry")"
  elif [[ "$previous" == "$id"* ]]; then
    previous=""
  fi
  created="${created% }"
  mkdir -p "$data_home/applications"
  cat >"$entry" <<EOF
[Desktop Entry]
Type=Application
Name=Velbrook (development build)
Icon=$icon
Exec=env $(exec_argument "VELBROOK_INFO_FILE=$info") $(exec_argument "$app") %u
Terminal=false
NoDisplay=true
MimeType=$mime;
$previous_key=$previous
$created_key=$created
EOF
  set_default "$id;"
}

# True when the list holds nothing but empty groups and blank lines.
list_is_empty() {
  ! grep -qv -e '^\[.*\]$' -e '^[[:space:]]*$' "$list"
}

unregister() {
  local previous="" created=""
  if [[ -f "$entry" ]]; then
    previous="$(sed -n "s/^$previous_key=//p" "$entry")"
    created="$(sed -n "s/^$created_key=//p" "$entry")"
  fi
  if [[ "$(current_default)" == "$id"* ]]; then
    set_default "$previous"
  fi
  rm -f "$entry"
  if [[ " $created " == *" list "* && -f "$list" ]] && list_is_empty; then
    rm -f "$list"
  fi
  # rmdir leaves a folder that something else has come into since.
  [[ " $created " != *" applications "* ]] || rmdir "$data_home/applications" 2>/dev/null || true
  [[ " $created " != *" data "* ]] || rmdir "$data_home" 2>/dev/null || true
  [[ " $created " != *" config "* ]] || rmdir "$config_home" 2>/dev/null || true
}

case "${1:-}" in
  register)
    [[ $# -eq 4 ]] || { echo "usage: url-handler.sh register APP INFO_FILE ICON" >&2; exit 2; }
    register "$2" "$3" "$4"
    ;;
  unregister) unregister ;;
  *) echo "usage: url-handler.sh register APP INFO_FILE ICON | unregister" >&2; exit 2 ;;
esac
