#!/usr/bin/env bash
# Checks that FELDARIN installs like a desktop program: the staged installation holds every
# file, the desktop entry and the metainfo validate, the .deb carries those files and declares
# what a clean Debian needs, and the .deb installs here and runs.
#
# Run from anywhere; works on build/default (configured and built here when missing).
# FELDARIN_KEEP_INSTALLED=1 leaves the package installed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
app_id=io.github.feldarin.Feldarin
jobs=${JOBS:-$(nproc)}

step() { echo "== install check $*"; }
ok() { echo "   ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "not root and no sudo: cannot install the package"
  sudo="sudo"
fi

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Files of the installation, relative to the root; "a|b" accepts either (the man page may or
# may not be compressed).
expected=(
  usr/bin/feldarin
  usr/bin/feldarin-cli
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/16x16/apps/$app_id.png"
  "usr/share/icons/hicolor/32x32/apps/$app_id.png"
  "usr/share/icons/hicolor/48x48/apps/$app_id.png"
  "usr/share/icons/hicolor/256x256/apps/$app_id.png"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "usr/share/man/man1/feldarin-cli.1.gz|usr/share/man/man1/feldarin-cli.1"
  usr/share/doc/feldarin/copyright
)

# Prints the entries of "expected" that the predicate $1 (given a path) rejects.
missing_of() {
  local test=$1 entry alt found
  for entry in "${expected[@]}"; do
    found=0
    IFS='|' read -ra alts <<<"$entry"
    for alt in "${alts[@]}"; do
      if "$test" "$alt"; then
        found=1
        break
      fi
    done
    [ $found -eq 1 ] || echo "  /${entry//|/ or /}"
  done
}

step "[0/4] build ($build)"
# Configuring again picks up icons and the man page that appeared since the last configure.
cmake --preset default >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  fail "configure failed"
}
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"
  fail "build failed"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
ok "built FELDARIN $version"

step "[1/4] staged installation (DESTDIR, prefix /usr)"
stage=$work/stage
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install failed"
}
in_stage() { [ -f "$stage/$1" ]; }
missing=$(missing_of in_stage)
[ -z "$missing" ] || fail "missing from the installation:"$'\n'"$missing"
for exe in feldarin feldarin-cli; do
  f=$stage/usr/bin/$exe
  [ -x "$f" ] || fail "/usr/bin/$exe is not executable"
  file -b "$f" | grep -q '^ELF .* executable\|^ELF .*pie executable' ||
    fail "/usr/bin/$exe is not an ELF executable: $(file -b "$f")"
  # A build-tree run path left in an installed program would load libraries from there.
  if readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then
    fail "/usr/bin/$exe keeps a run path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
  fi
done
for size in 16 32 48 256; do
  f=usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
  file -b "$stage/$f" | grep -q "^PNG image data, $size x $size," ||
    fail "/$f is not a $size x $size PNG: $(file -b "$stage/$f")"
done
f=usr/share/icons/hicolor/scalable/apps/$app_id.svg
grep -q '<svg' "$stage/$f" || fail "/$f is not an SVG image"
ok "${#expected[@]} files installed under $stage"

step "[2/4] desktop entry and metainfo validation"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate rejected $app_id.desktop"
ok "desktop-file-validate $app_id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejected $app_id.metainfo.xml"
ok "appstreamcli validate --no-net $app_id.metainfo.xml"
# The tree check also matches the metainfo's launchable with the desktop entry and its icon.
appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli validate-tree rejected the installation"
ok "appstreamcli validate-tree --no-net"

step "[3/4] Debian package"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
deb=$build/package/feldarin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack did not write $deb"
ok "built $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
in_deb() { grep -qxF "$1" "$work/contents"; }
missing=$(missing_of in_deb)
[ -z "$missing" ] || fail "missing from $deb:"$'\n'"$missing"
ok "dpkg-deb -c lists every installed file"
for field in Package:feldarin "Version:$version" Section:net; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "   Depends: $depends"
# Package names only, alternatives included.
tr ',|' '\n' <<<"$depends" | sed 's/(.*//; s/ //g; /^$/d' | sort -u >"$work/depends"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 qt6-qpa-plugins \
  fonts-ipafont-gothic libc6 libstdc++6; do
  grep -qxF "$pkg" "$work/depends" || fail "Depends does not name $pkg"
done
ok "Depends names the Qt 6 libraries, qt6-qpa-plugins, the C/C++ runtime and fonts-ipafont-gothic"
# What a clean system would get: the declared packages and everything they depend on. Every
# library the programs load (and the platform plugin that opens the window) must come from it.
# shellcheck disable=SC2046
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(cat "$work/depends") 2>/dev/null |
  grep -v '^ ' | grep -v '^<' | sed 's/:.*//' | sort -u >"$work/closure"
dpkg-deb -x "$deb" "$work/root"
xcb=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/plugins/platforms/libqxcb.so
[ -f "$xcb" ] || fail "$xcb is missing"
: >"$work/libs"
for f in "$work/root/usr/bin/feldarin" "$work/root/usr/bin/feldarin-cli" "$xcb"; do
  if ldd "$f" | grep -q 'not found'; then
    fail "$(basename "$f") has unresolved libraries: $(ldd "$f" | grep 'not found')"
  fi
  ldd "$f" | awk '/=> \// {print $3}' >>"$work/libs"
done
echo "$xcb" >>"$work/libs"
sort -u -o "$work/libs" "$work/libs"
# dpkg knows a library under one of its names only (a symbolic link or the file, /lib or
# /usr/lib on a merged /usr), so ask for all of them at once and map each back.
names=()
while read -r lib; do
  real=$(readlink -f "$lib")
  names+=("$lib" "$real" "${real#/usr}" "/usr${real#/usr}" "/usr${lib#/usr}" "${lib#/usr}")
done <"$work/libs"
declare -A owner=()
while IFS= read -r line; do
  pkg=${line%%: *}
  pkg=${pkg%%,*}
  owner[${line#*: }]=${pkg%%:*}
done < <(dpkg -S "${names[@]}" 2>/dev/null | grep -v '^diversion' || true)
undeclared=""
while read -r lib; do
  real=$(readlink -f "$lib")
  pkg=""
  for name in "$lib" "$real" "${real#/usr}" "/usr${real#/usr}" "/usr${lib#/usr}" "${lib#/usr}"; do
    pkg=${owner[$name]:-}
    [ -z "$pkg" ] || break
  done
  [ -n "$pkg" ] || fail "no package owns $lib"
  grep -qxF "$pkg" "$work/closure" || undeclared="$undeclared $pkg($(basename "$lib"))"
done <"$work/libs"
[ -z "$undeclared" ] || fail "libraries from packages that Depends does not pull in:$undeclared"
ok "all $(wc -l <"$work/libs") libraries the programs and the xcb platform plugin load come with Depends"

step "[4/4] install the package on this machine"
was_installed=0
if dpkg-query -W -f='${Status}' feldarin 2>/dev/null | grep -q "install ok installed"; then
  was_installed=1
fi
# apt fetches a local package as the unprivileged _apt user, who must be able to read it.
mkdir -p "$work/apt"
chmod 755 "$work" "$work/apt"
cp "$deb" "$work/apt/"
chmod 644 "$work/apt/$(basename "$deb")"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
  "$work/apt/$(basename "$deb")" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install of $(basename "$deb") failed"
}
remove() {
  if [ $was_installed -eq 0 ] && [ "${FELDARIN_KEEP_INSTALLED:-0}" != 1 ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q feldarin >/dev/null 2>&1 ||
      echo "warning: could not remove the feldarin package" >&2
  fi
  cleanup
}
trap remove EXIT
installed=$(dpkg-query -W -f='${Version}' feldarin)
[ "$installed" = "$version" ] || fail "installed feldarin is $installed, not $version"
ok "apt-get installed feldarin $installed"
out=$(/usr/bin/feldarin-cli --version 2>&1) || fail "/usr/bin/feldarin-cli --version failed: $out"
echo "   /usr/bin/feldarin-cli --version: $out"
grep -qF "$version" <<<"$out" || fail "feldarin-cli --version does not name $version"
ok "feldarin-cli --version names $version"
# The window must come up on a real X display with the installed libraries and plugins and
# stay up until it is told to go; a missing platform plugin or font library aborts it at once.
if command -v xvfb-run >/dev/null; then
  runner=(xvfb-run -a env QT_QPA_PLATFORM=xcb)
  where="an Xvfb display"
else
  runner=(env QT_QPA_PLATFORM=offscreen)
  where="the offscreen platform"
fi
status=0
"${runner[@]}" timeout 5 /usr/bin/feldarin >"$work/window.log" 2>&1 || status=$?
if [ $status -ne 124 ]; then
  cat "$work/window.log"
  fail "/usr/bin/feldarin ended with status $status within 5 s on $where"
fi
ok "/usr/bin/feldarin started and ran on $where until stopped"

echo "== install check: all passed"
