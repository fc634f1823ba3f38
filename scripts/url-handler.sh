#!/usr/bin/env bash
# Makes a build tree's app the user's handler of velbrook-mac: links for a while, and
# puts things back afterwards (scripts/demo.sh --register-handler). The web sign-in
# returns to the app through such a link.
#
#   url-handler.sh register LAUNCHER APP INFO_FILE ICON [NAME=VALUE...]
#       Writes LAUNCHER, a script that starts APP with VELBROOK_INFO_FILE=INFO_FILE (and
#       each NAME=VALUE given) in its environment, and the per-user entry
#       velbrook-demo.desktop that runs it, and makes that entry the default handler in
#       mimeapps.list. The handler it replaces is kept in the entry.
#   url-handler.sh unregister
#       Removes the entry and gives the links back to the handler it replaced, unless
#       the user has chosen another one since. A mimeapps.list that nothing else has
#       changed since register goes back to its very bytes (or goes, if register made it),
#       less a handler line that named this entry when the entry was already gone; one
#       changed meanwhile keeps those changes and gets its handler line back. A
#       folder that register made goes again when nothing else has come into it.
#
# The entry's command is the launcher's path alone, unquoted: xdg-open without a desktop
# it knows splits the command at spaces and keeps quotes as they are, so the path is held
# to letters, digits and "/._+-", and all quoting is in the launcher. A mimeapps.list that
# is a symbolic link stays one: the file it points to is the one changed; register refuses
# a link that leads to no such file (a loop, a missing folder) rather than replace it.
# Only the [Default Applications] line of x-scheme-handler/velbrook-mac is touched.
set -euo pipefail

mime=x-scheme-handler/velbrook-mac
id=velbrook-demo.desktop
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
entry="$data_home/applications/$id"
list="$config_home/mimeapps.list"
# The file itself when the list is a symbolic link (a dotfiles folder, say); nothing when
# it is a link that cannot be followed. (readlink also fails for a list whose folder is
# missing, which register makes.)
if ! list_file="$(readlink -f -- "$list" 2>/dev/null)"; then
  if [[ -L "$list" ]]; then list_file=""; else list_file="$list"; fi
fi
previous_key=X-Velbrook-Previous-Handler
# What register made that was not there before: some of "list", "applications", "data",
# "config".
created_key=X-Velbrook-Created
# The list's bytes before register (base64), and the SHA-256 of the list register wrote:
# while the list still has that digest, unregister puts those bytes back. An empty digest:
# no copy to go back to.
original_key=X-Velbrook-Previous-List
written_key=X-Velbrook-List-Written

# The handler named for $mime in [Default Applications] of the list, or nothing.
current_default() {
  [[ -f "$list_file" ]] || return 0
  awk -v prefix="$mime=" '
    /^\[/ { inside = ($0 == "[Default Applications]"); next }
    inside && index($0, prefix) == 1 { print substr($0, length(prefix) + 1); exit }
  ' "$list_file"
}

# The SHA-256 of stdin.
digest() {
  sha256sum | cut -d " " -f 1
}

# The list's SHA-256, or nothing when there is none.
list_digest() {
  if [[ -f "$list_file" ]]; then digest <"$list_file"; fi
}

# Replaces the list with what comes on stdin in one rename, so a reader never sees half
# of it; the list keeps its mode.
replace_list() {
  local updated
  mkdir -p "$(dirname -- "$list_file")"
  updated="$(mktemp "$list_file.XXXXXX")"
  cat >"$updated"
  chmod 600 "$updated"
  if [[ -f "$list_file" ]]; then chmod --reference="$list_file" "$updated"; fi
  mv -f "$updated" "$list_file"
}

# The list with the handler of $mime set to $1 in [Default Applications]; an empty $1
# removes the line.
edited_list() {
  local value="$1"
  {
    [[ -f "$list_file" ]] && cat "$list_file"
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
  '
}

set_default() {
  edited_list "$1" | replace_list
}

# The launcher: APP with the information file and the other variables given, the link
# passed on as it came.
write_launcher() {
  local launcher="$1" app="$2" info="$3" assignment
  shift 3
  {
    echo '#!/usr/bin/env bash'
    printf 'export VELBROOK_INFO_FILE=%q\n' "$info"
    for assignment in "$@"; do
      printf 'export %s=%q\n' "${assignment%%=*}" "${assignment#*=}"
    done
    printf 'exec %q "$@"\n' "$app"
  } >"$launcher"
  chmod 700 "$launcher"
}

register() {
  local launcher="$1" app="$2" info="$3" icon="$4" previous assignment
  shift 4
  if [[ ! "$launcher" =~ ^/[A-Za-z0-9/._+-]+$ ]]; then
    echo "url-handler: the launcher's path must be absolute and made of letters, digits and /._+- only: $launcher" >&2
    exit 1
  fi
  if [[ "$icon" == *$'\n'* || "$icon" == *$'\r'* ]]; then
    echo "url-handler: an icon path with a line break cannot go into a desktop entry" >&2
    exit 1
  fi
  for assignment in "$@"; do
    if [[ ! "$assignment" =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then
      echo "url-handler: not NAME=VALUE: $assignment" >&2
      exit 2
    fi
  done
  if [[ -z "$list_file" ]]; then
    echo "url-handler: $list is a symbolic link that leads to no file (a loop, or a missing folder): it stays as it is, and velbrook-mac: links keep their handler" >&2
    exit 1
  fi
  write_launcher "$launcher" "$app" "$info" "$@"
  previous="$(current_default)"
  local created="" original="" keep_copy=true
  if [[ -f "$list_file" ]]; then original="$(base64 -w 0 "$list_file")"; else created+="list "; fi
  [[ -d "$data_home/applications" ]] || created+="applications "
  [[ -d "$data_home" ]] || created+="data "
  [[ -d "$config_home" ]] || created+="config "
  # Left behind by a demo that was killed: the handler before it is the one to give back,
  # and what it made is still the demo's to take away.
  if [[ "$previous" == "$id"* && -f "$entry" ]]; then
    previous="$(sed -n "s/^$previous_key=//p" "$entry")"
    created="$(sed -n "s/^$created_key=//p" "$entry")"
    original="$(sed -n "s/^$original_key=//p" "$entry")"
    # Changed since it wrote it: the copy is stale, and only the handler's line goes back.
    if [[ "$(sed -n "s/^$written_key=//p" "$entry")" != "$(list_digest)" ]]; then
      keep_copy=false
      original=""
    fi
  elif [[ "$previous" == "$id"* ]]; then
    # Left by a demo whose entry is gone since: no handler to give back, and a line that
    # leads nowhere is no part of the list to put back.
    previous=""
    original="$(edited_list "" | base64 -w 0)"
  fi
  created="${created% }"
  local written=""
  if $keep_copy; then written="$(edited_list "$id;" | digest)"; fi
  mkdir -p "$data_home/applications"
  cat >"$entry" <<EOF
[Desktop Entry]
Type=Application
Name=Velbrook (development build)
Icon=$icon
Exec=$launcher %u
Terminal=false
NoDisplay=true
MimeType=$mime;
$previous_key=$previous
$created_key=$created
$original_key=$original
$written_key=$written
EOF
  set_default "$id;"
}

# True when the list holds nothing but empty groups and blank lines.
list_is_empty() {
  ! grep -qv -e '^\[.*\]$' -e '^[[:space:]]*$' "$list_file"
}

unregister() {
  local previous="" created="" original="" written=""
  if [[ -f "$entry" ]]; then
    previous="$(sed -n "s/^$previous_key=//p" "$entry")"
    created="$(sed -n "s/^$created_key=//p" "$entry")"
    original="$(sed -n "s/^$original_key=//p" "$entry")"
    written="$(sed -n "s/^$written_key=//p" "$entry")"
  fi
  if [[ -n "$written" && "$(list_digest)" == "$written" ]]; then
    if [[ " $created " == *" list "* ]]; then
      rm -f "$list_file"
    else
      base64 -d <<<"$original" | replace_list
    fi
  elif [[ "$(current_default)" == "$id"* ]]; then
    set_default "$previous"
  fi
  rm -f "$entry"
  if [[ " $created " == *" list "* && -f "$list_file" ]] && list_is_empty; then
    rm -f "$list_file"
  fi
  # rmdir leaves a folder that something else has come into since.
  [[ " $created " != *" applications "* ]] || rmdir "$data_home/applications" 2>/dev/null || true
  [[ " $created " != *" data "* ]] || rmdir "$data_home" 2>/dev/null || true
  [[ " $created " != *" config "* ]] || rmdir "$config_home" 2>/dev/null || true
}

case "${1:-}" in
  register)
    [[ $# -ge 5 ]] || { echo "usage: url-handler.sh register LAUNCHER APP INFO_FILE ICON [NAME=VALUE...]" >&2; exit 2; }
    shift
    register "$@"
    ;;
  unregister) unregister ;;
  *) echo "usage: url-handler.sh register LAUNCHER APP INFO_FILE ICON [NAME=VALUE...] | unregister" >&2; exit 2 ;;
esac
