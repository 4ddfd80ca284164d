#!/usr/bin/env bash
# Checks that FELDARIN installs like a desktop program, for two builds: the full one as the
# package is built (build/package: no tests, no test seams) and the companion alone
# (-DFELDARIN_BUILD_GUI=OFF, build/companion). For each:
# the staged installation holds exactly its files, the desktop entry and the metainfo validate
# without a remark, the .deb carries the same files, declares what a clean Debian needs and
# passes lintian, and both programs run from the .deb extracted into a temporary root.
#
# The machine is left alone: nothing is installed on it, unless CI is set or
# FELDARIN_INSTALL_PACKAGE=1 asks for it; then the full .deb is also installed with apt-get and
# run from /usr/bin, and removed again afterwards unless it was installed before or
# FELDARIN_KEEP_INSTALLED=1 is set.
#
# Run from anywhere; configures and builds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=io.github.feldarin.Feldarin
jobs=${JOBS:-$(nproc)}
arch=$(dpkg --print-architecture)

step() { echo "== install check $*"; }
ok() { echo "   ok: $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

install_package=0
if [ -n "${CI:-}" ] || [ "${FELDARIN_INSTALL_PACKAGE:-0}" = 1 ]; then
  install_package=1
fi

# Files of each installation, relative to the root; "a|b" accepts either (the man pages are
# compressed only where gzip was found).
common_files=(
  usr/bin/feldarin-cli
  "usr/share/man/man1/feldarin-cli.1.gz|usr/share/man/man1/feldarin-cli.1"
  usr/share/bash-completion/completions/feldarin-cli
  usr/share/zsh/vendor-completions/_feldarin-cli
  usr/share/fish/vendor_completions.d/feldarin-cli.fish
  usr/share/doc/feldarin/copyright
  "usr/share/doc/feldarin/changelog.gz|usr/share/doc/feldarin/changelog"
  usr/lib/systemd/user/feldarin-watch.service
  usr/lib/systemd/user/feldarin-watch.timer
)
gui_files=(
  usr/bin/feldarin
  "usr/share/man/man1/feldarin.1.gz|usr/share/man/man1/feldarin.1"
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/16x16/apps/$app_id.png"
  "usr/share/icons/hicolor/32x32/apps/$app_id.png"
  "usr/share/icons/hicolor/48x48/apps/$app_id.png"
  "usr/share/icons/hicolor/256x256/apps/$app_id.png"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
)

# Compares the file list $1 (paths relative to the root, one a line) with "expected": prints
# every expected entry that is missing and every file that is not expected.
compare_files() {
  local list=$1 entry alt found
  for entry in "${expected[@]}"; do
    found=0
    IFS='|' read -ra alts <<<"$entry"
    for alt in "${alts[@]}"; do
      if grep -qxF "$alt" "$list"; then
        found=1
        break
      fi
    done
    [ $found -eq 1 ] || echo "  missing: /${entry//|/ or /}"
  done
  tr '|' '\n' <<<"$(printf '%s\n' "${expected[@]}")" | sort -u >"$work/allowed"
  grep -vxF -f "$work/allowed" "$list" | sed 's|^|  not expected: /|' || true
}

# Runs the programs under the directory $1 (a usr/bin) as a user would: the companion's
# --version, and the window, which must come up on a real X display with the libraries and
# plugins of this machine and stay up until it is told to go; a missing platform plugin or
# font library aborts it at once.
run_programs() {
  local bin=$1 out status runner where
  out=$("$bin/feldarin-cli" --version 2>&1) || fail "$bin/feldarin-cli --version failed: $out"
  grep -qxF "feldarin-cli $version" <<<"$out" || fail "feldarin-cli --version says '$out'"
  ok "$bin/feldarin-cli --version: $out"
  [ "$kind" = gui ] || return 0
  if command -v xvfb-run >/dev/null; then
    runner=(xvfb-run -a env QT_QPA_PLATFORM=xcb)
    where="an Xvfb display"
  else
    runner=(env QT_QPA_PLATFORM=offscreen)
    where="the offscreen platform"
  fi
  status=0
  "${runner[@]}" timeout 5 "$bin/feldarin" >"$work/window.log" 2>&1 || status=$?
  if [ $status -ne 124 ]; then
    cat "$work/window.log"
    fail "$bin/feldarin ended with status $status within 5 s on $where"
  fi
  ok "$bin/feldarin started and ran on $where until stopped"
}

# check_build PRESET KIND: KIND is gui (the window and the companion) or companion.
check_build() {
  preset=$1
  kind=$2
  build=build/$preset
  expected=("${common_files[@]}")
  [ "$kind" = companion ] || expected+=("${gui_files[@]}")
  local n=0 stage root f size value field depends pkg missing out

  step "$preset [$((n += 1))] build ($build)"
  # Configuring again picks up icons and man pages that appeared since the last configure.
  cmake --preset "$preset" >"$work/configure.log" 2>&1 || {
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

  step "$preset [$((n += 1))] staged installation (DESTDIR, prefix /usr)"
  stage=$work/$preset-stage
  DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install failed"
  }
  (cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/staged"
  missing=$(compare_files "$work/staged")
  [ -z "$missing" ] || fail "the installation is not what it should be:"$'\n'"$missing"
  for f in "$stage"/usr/bin/*; do
    [ -x "$f" ] || fail "/usr/bin/$(basename "$f") is not executable"
    file -b "$f" | grep -q '^ELF .* executable\|^ELF .*pie executable' ||
      fail "/usr/bin/$(basename "$f") is not an ELF executable: $(file -b "$f")"
    # A build-tree run path left in an installed program would load libraries from there.
    if readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then
      fail "/usr/bin/$(basename "$f") keeps a run path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
    fi
  done
  if [ "$kind" = gui ]; then
    for size in 16 32 48 256; do
      f=usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
      file -b "$stage/$f" | grep -q "^PNG image data, $size x $size," ||
        fail "/$f is not a $size x $size PNG: $(file -b "$stage/$f")"
    done
    f=usr/share/icons/hicolor/scalable/apps/$app_id.svg
    grep -q '<svg' "$stage/$f" || fail "/$f is not an SVG image"
  fi
  ok "exactly the ${#expected[@]} files of the $kind build installed under $stage"

  step "$preset [$((n += 1))] systemd user units"
  f=$stage/usr/lib/systemd/user
  grep -qx 'ExecStart=/usr/bin/feldarin-cli watch run --notify' "$f/feldarin-watch.service" ||
    fail "feldarin-watch.service does not run /usr/bin/feldarin-cli watch run --notify"
  grep -qx 'OnCalendar=hourly' "$f/feldarin-watch.timer" || fail "feldarin-watch.timer is not hourly"
  if command -v systemd-analyze >/dev/null; then
    # Verified as copies whose program is the staged one, since /usr/bin may not hold it here.
    mkdir -p "$work/units"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$stage/usr/bin/|" "$f/feldarin-watch.service" \
      >"$work/units/feldarin-watch.service"
    cp "$f/feldarin-watch.timer" "$work/units/"
    out=$(systemd-analyze verify --man=no "$work/units/feldarin-watch.service" \
      "$work/units/feldarin-watch.timer" 2>&1) || fail "systemd-analyze rejected the units:"$'\n'"$out"
    [ -z "$out" ] || fail "systemd-analyze remarks on the units:"$'\n'"$out"
    ok "systemd-analyze verify: the service and the timer, no remark"
  else
    ok "the service runs watch run --notify hourly (no systemd-analyze to verify them)"
  fi

  if [ "$kind" = gui ]; then
    step "$preset [$((n += 1))] desktop entry and metainfo validation"
    # Both validators pass files with hints and warnings; here anything beyond the success
    # line fails.
    f=$stage/usr/share/applications/$app_id.desktop
    out=$(desktop-file-validate "$f" 2>&1) || fail "desktop-file-validate rejected $app_id.desktop:"$'\n'"$out"
    [ -z "$out" ] || fail "desktop-file-validate remarks on $app_id.desktop:"$'\n'"$out"
    ok "desktop-file-validate $app_id.desktop: no remark"
    f=$stage/usr/share/metainfo/$app_id.metainfo.xml
    out=$(appstreamcli validate --no-net "$f" 2>&1) || fail "appstreamcli rejected $app_id.metainfo.xml:"$'\n'"$out"
    out=$(grep -v '^$' <<<"$out" | grep -v '^✔ Validation was successful' || true)
    [ -z "$out" ] || fail "appstreamcli remarks on $app_id.metainfo.xml:"$'\n'"$out"
    ok "appstreamcli validate --no-net $app_id.metainfo.xml: no remark"
    # The tree check also matches the metainfo's launchable with the desktop entry and its icon.
    out=$(appstreamcli validate-tree --no-net "$stage" 2>&1) || fail "appstreamcli validate-tree rejected the installation:"$'\n'"$out"
    # It names each file it read on a line of its own, then its remarks on it.
    out=$(grep -v '^$' <<<"$out" | grep -vxF "$app_id.metainfo.xml" |
      grep -v '^✔ Validation was successful' || true)
    [ -z "$out" ] || fail "appstreamcli validate-tree remarks on the installation:"$'\n'"$out"
    ok "appstreamcli validate-tree --no-net: no remark"
  fi

  step "$preset [$((n += 1))] Debian package"
  rm -rf "$build/package"
  cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack failed"
  }
  deb=$build/package/feldarin_${version}_$arch.deb
  [ -f "$deb" ] || fail "cpack did not write $deb"
  ok "built $deb"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/contents"
  missing=$(compare_files "$work/contents")
  [ -z "$missing" ] || fail "$deb does not hold what it should:"$'\n'"$missing"
  ok "dpkg-deb -c lists exactly the installed files"
  for field in Package:feldarin "Version:$version" Section:net; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
  done
  root=$work/$preset-root
  dpkg-deb -x "$deb" "$root"
  f=$root/usr/share/doc/feldarin/changelog.gz
  gzip -dc "$f" >"$work/changelog"
  value=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$value" = "$version" ] || fail "the changelog's latest entry is $value, not $version"
  ok "changelog.gz begins with the entry of $version"
  # No tag is overridden: every one so far could be mended in the package itself.
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian found errors or warnings in $(basename "$deb")"
  }
  ok "lintian: no error or warning"

  depends=$(dpkg-deb -f "$deb" Depends)
  echo "   Depends: $depends"
  # Package names only, alternatives included.
  tr ',|' '\n' <<<"$depends" | sed 's/(.*//; s/ //g; /^$/d' | sort -u >"$work/depends"
  local wanted=(libqt6core6 libqt6network6 libc6 libstdc++6 libpsl5 libidn2-0 publicsuffix)
  local unwanted=()
  if [ "$kind" = gui ]; then
    wanted+=(libqt6gui6 libqt6widgets6 qt6-qpa-plugins fonts-ipafont-gothic)
  else
    unwanted=(libqt6gui6 libqt6widgets6 libqt6opengl6 qt6-qpa-plugins fonts-ipafont-gothic)
  fi
  for pkg in "${wanted[@]}"; do
    grep -qxF "$pkg" "$work/depends" || fail "Depends does not name $pkg"
  done
  for pkg in "${unwanted[@]}"; do
    ! grep -qxF "$pkg" "$work/depends" || fail "Depends of the companion alone names $pkg"
  done
  ok "Depends names ${wanted[*]}${unwanted:+ and none of ${unwanted[*]}}"

  # What a clean system would get: the declared packages and everything they depend on. Every
  # library the programs load (and the platform plugin that opens the window) must come from it.
  # shellcheck disable=SC2046
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$work/depends") 2>/dev/null |
    grep -v '^ ' | grep -v '^<' | sed 's/:.*//' | sort -u >"$work/closure"
  local loaded=("$root"/usr/bin/*)
  local multiarch xcb
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  xcb=/usr/lib/$multiarch/qt6/plugins/platforms/libqxcb.so
  if [ "$kind" = gui ]; then
    [ -f "$xcb" ] || fail "$xcb is missing"
    loaded+=("$xcb")
  fi
  : >"$work/libs"
  for f in "${loaded[@]}"; do
    if ldd "$f" | grep -q 'not found'; then
      fail "$(basename "$f") has unresolved libraries: $(ldd "$f" | grep 'not found')"
    fi
    ldd "$f" | awk '/=> \// {print $3}' >>"$work/libs"
  done
  [ "$kind" = companion ] || echo "$xcb" >>"$work/libs"
  sort -u -o "$work/libs" "$work/libs"
  if [ "$kind" = companion ] && grep -E '/libQt6(Gui|Widgets|OpenGL)' "$work/libs"; then
    fail "the companion alone loads a Qt Gui or Widgets library"
  fi
  # dpkg knows a library under one of its names only (a symbolic link or the file, /lib or
  # /usr/lib on a merged /usr), so ask for all of them at once and map each back.
  local names=() lib real name line undeclared=""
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
  ok "all $(wc -l <"$work/libs") libraries the programs load come with Depends"

  step "$preset [$((n += 1))] no test seams in the programs of the .deb"
  # A build with them (FELDARIN_TEST_SEAMS) would honour the tests' variables, one of which
  # adds a trusted certificate authority; their names are in such a program's bytes.
  for f in "$root"/usr/bin/*; do
    if grep -aqE 'FELDARIN_(TEST_CA_FILE|TEST_BOOTSTRAP_URL|WATCH_NOW)' "$f"; then
      fail "$f honours the tests' variables (built with FELDARIN_TEST_SEAMS)"
    fi
  done
  ok "none of the tests' variables in $(ls "$root/usr/bin" | tr '\n' ' ')"

  step "$preset [$((n += 1))] the programs of the .deb, extracted into $root"
  run_programs "$root/usr/bin"
}

check_build package gui
full_deb=$deb
check_build companion companion

if [ $install_package -eq 0 ]; then
  step "[install] skipped: nothing installed on this machine (CI or FELDARIN_INSTALL_PACKAGE=1 asks for it)"
  echo "== install check: all passed"
  exit 0
fi

step "[install] the full package on this machine"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "not root and no sudo: cannot install the package"
  sudo="sudo"
fi
was_installed=0
if dpkg-query -W -f='${Status}' feldarin 2>/dev/null | grep -q "install ok installed"; then
  was_installed=1
fi
# apt fetches a local package as the unprivileged _apt user, who must be able to read it.
mkdir -p "$work/apt"
chmod 755 "$work" "$work/apt"
cp "$full_deb" "$work/apt/"
chmod 644 "$work/apt/$(basename "$full_deb")"
remove() {
  if [ $was_installed -eq 0 ] && [ "${FELDARIN_KEEP_INSTALLED:-0}" != 1 ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q feldarin >/dev/null 2>&1 ||
      echo "warning: could not remove the feldarin package" >&2
  fi
  cleanup
}
trap remove EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
  "$work/apt/$(basename "$full_deb")" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install of $(basename "$full_deb") failed"
}
installed=$(dpkg-query -W -f='${Version}' feldarin)
[ "$installed" = "$version" ] || fail "installed feldarin is $installed, not $version"
ok "apt-get installed feldarin $installed"
kind=gui
run_programs /usr/bin

echo "== install check: all passed"
