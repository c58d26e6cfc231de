#!/usr/bin/env bash
# Says how many packages installing the given .deb files would bring onto a minimal Debian: a
# system of the required and important packages (what debootstrap installs) and what they
# depend on, simulated with apt-get -s against a status file of its own. Needs apt's package
# lists (apt-get update); changes nothing on this machine.
#
# Usage: packaging/count-on-minimal-debian.sh PACKAGE.deb...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PACKAGE.deb..." >&2; exit 2; }
debs=()
for deb in "$@"; do debs+=("$(realpath "$deb")"); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty-status"
apt_on() {  # status file, then apt-get's arguments
  local status=$1
  shift
  apt-get -s -o Dir::State::status="$status" -o Debug::NoLocking=1 "$@"
}

# The required and important packages, and what they depend on, as apt would install them on an
# empty system.
mapfile -t base < <(apt-cache dumpavail |
  awk '/^Package:/ { name = $2 } /^Priority: (required|important)$/ { print name }' | sort -u)
[ ${#base[@]} -gt 0 ] || { echo "$0: no package lists: run apt-get update first" >&2; exit 1; }
apt_on "$work/empty-status" install --no-install-recommends "${base[@]}" 2>/dev/null |
  awk '/^Inst / { print $2 }' | sort -u >"$work/minimal"
# Their entries as dpkg's status file holds them: installed.
mapfile -t minimal <"$work/minimal"
apt-cache show --no-all-versions "${minimal[@]}" |
  awk '/^$/ { next } /^Package:/ && NR > 1 { print "Status: install ok installed\n" } { print }
       END { print "Status: install ok installed" }' >"$work/status"
echo "minimal Debian: $(wc -l <"$work/minimal") packages (required and important with their dependencies)"

for recommends in --no-install-recommends --install-recommends; do
  apt_on "$work/status" install "$recommends" "${debs[@]}" >"$work/plan" 2>&1 || {
    cat "$work/plan" >&2
    exit 1
  }
  new=$(awk '/^Inst / { print $2 }' "$work/plan")
  echo "$(basename -a "${debs[@]}" | tr '\n' ' ')$recommends: $(echo "$new" | grep -c .) packages:" \
    $new
done
