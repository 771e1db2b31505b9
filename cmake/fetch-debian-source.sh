#!/usr/bin/env bash
# fetch-debian-source.sh PACKAGE DEST: unpacks, in DEST, Debian's source package of the installed
# binary package PACKAGE, at the installed version, with Debian's patches applied.
#
# The machine's own apt configuration is left alone: the deb-src entries (the machine's deb
# entries with their type changed, so the same archive and suites) and the package lists live in
# DEST/apt and go with it. A copy unpacked before at the same version is used again. Needs
# dpkg-dev (dpkg-source, dpkg-parsechangelog); root is not needed.
set -euo pipefail
package=$1
dest=$2

read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package")
upstream=${version#*:}  # without the epoch and the Debian revision
unpacked=$dest/$source-${upstream%-*}
if [ -e "$unpacked/debian/changelog" ] &&
   [ "$(dpkg-parsechangelog -l "$unpacked/debian/changelog" -S Version)" = "$version" ]; then
  echo "$unpacked"  # fetched before, at this version
  exit 0
fi
rm -rf "$unpacked"  # another revision of the same upstream version
mkdir -p "$dest/apt/sources.list.d" "$dest/apt/lists/partial" "$dest/apt/cache/archives/partial"

# deb822 entries become deb-src; one-line entries are rewritten the same way.
for file in /etc/apt/sources.list.d/*.sources; do
  [ -e "$file" ] || continue
  sed -E 's/^Types:.*$/Types: deb-src/' "$file" >"$dest/apt/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$file" ] || continue
  sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file"
done >"$dest/apt/sources.list"

options=(-o "Dir::Etc::SourceList=$dest/apt/sources.list" -o "Dir::Etc::SourceParts=$dest/apt/sources.list.d"
         -o "Dir::State::Lists=$dest/apt/lists" -o "Dir::Cache=$dest/apt/cache" -o "Debug::NoLocking=1"
         -o "APT::Sandbox::User=$(id -un)")
apt-get "${options[@]}" -qq update
cd "$dest"
apt-get "${options[@]}" -qq source "$source=$version" >/dev/null
echo "$unpacked"
