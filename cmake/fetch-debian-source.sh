#!/bin/sh
# Fetches and unpacks a Debian source package into a folder, through a private
# apt state whose source list is derived at run time from this machine's
# configured Debian sources (deb lines become deb-src lines), so no archive
# address is written in the repository and the system's apt state is untouched.
#   cmake/fetch-debian-source.sh PACKAGE WORKDIR
# Prints the unpacked source folder on the last line of its output.
set -eu
pkg=$1
work=$2
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/src"
list="$work/apt/sources.list"
: >"$list"
# One-line sources: deb [opts] URI SUITE COMPONENTS...
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" | grep -i 'debian' >>"$list" || true
done
# deb822 sources: Types/URIs/Suites/Components/Signed-By stanzas.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris ~ /debian/) {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) {
          opt = signed != "" ? "[signed-by=" signed "] " : ""
          print "deb-src " opt u[i] " " s[j] " " comps
        }
      }
      types = uris = suites = comps = signed = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
      if (key == "Types") types = $0; else if (key == "URIs") uris = $0
      else if (key == "Suites") suites = $0; else if (key == "Components") comps = $0
      else if (key == "Signed-By") signed = $0 }
    END { flush() }' "$f" >>"$list"
done
if [ ! -s "$list" ]; then
  echo "fetch-debian-source: no Debian source found in /etc/apt" >&2
  exit 1
fi
apt_opts="-o Dir::Etc::SourceList=$list -o Dir::Etc::SourceParts=$work/apt/parts
  -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Debug::NoLocking=1
  -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get -q $apt_opts update >"$work/apt/update.log" 2>&1 || {
  cat "$work/apt/update.log" >&2
  exit 1
}
cd "$work/src"
# shellcheck disable=SC2086
apt-get -q $apt_opts source "$pkg" >"$work/apt/source.log" 2>&1 || {
  cat "$work/apt/source.log" >&2
  exit 1
}
dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
[ -n "$dir" ] || {
  echo "fetch-debian-source: nothing unpacked for $pkg" >&2
  exit 1
}
echo "$dir"
