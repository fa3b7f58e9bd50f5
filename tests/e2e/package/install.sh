#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: built with dpkg-buildpackage from a copy of the tree, it holds the program,
# the desktop entry, the icon at every size, the metainfo and the man page; lintian, the desktop
# entry and AppStream validators accept it; installed, /usr/bin/quellwyn starts on its own files,
# greets with the chime, and its window shows the same icon the launcher gets.
# The unit tests already run in the same CTest run, so the package build leaves them out; with
# QUELLWYN_PACKAGE_CHECKS=1 it runs them as well. An installed package is removed at the end.
source "$(dirname "$0")/../lib.sh"
root=$(cd "$(dirname "$0")/../../.." && pwd)
app_id=io.github.quellwyn.Quellwyn
sizes=(16 22 24 32 48 64 128 256)

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli rsvg-convert convert \
            python3 xprop; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (scripts/debian-test-packages.txt lists its package)"
done
version=$(sed -n 's/^project(Quellwyn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb_name="quellwyn_${version}-1_${arch}.deb"

# --- Build, from a copy, so neither the tree nor its build folders change.
started=$SECONDS
copy="$E2E_WORK/src/quellwyn"
mkdir -p "$copy"
# The files git knows or would add; a tree without git is copied whole but for build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z -co --exclude-standard) |
    tar -C "$root" --null -T - -cf - | tar -C "$copy" -xf - || fail "cannot copy the tree"
else
  tar -C "$root" --exclude='./build*' --exclude=./debian/build -cf - . | tar -C "$copy" -xf - ||
    fail "cannot copy the tree"
fi
checks=(-Pnocheck)
options="nocheck parallel=$(nproc)"
if [ "${QUELLWYN_PACKAGE_CHECKS:-0}" = 1 ]; then
  checks=()
  options="parallel=$(nproc)"
fi
(cd "$copy" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b "${checks[@]}") \
  >"$E2E_WORK/build.log" 2>&1 || fail "dpkg-buildpackage failed"
deb="$E2E_WORK/src/$deb_name"
[ -f "$deb" ] || fail "no $deb_name was built: $(ls "$E2E_WORK/src")"
echo "built $deb_name in $((SECONDS - started))s"
rm -rf "$copy"  # the installed program must not need anything from the source or build folder

# --- Contents and relations.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$E2E_WORK/contents"
expected=(/usr/bin/quellwyn /usr/share/applications/$app_id.desktop
          /usr/share/metainfo/$app_id.metainfo.xml /usr/share/man/man1/quellwyn.1.gz
          /usr/share/icons/hicolor/scalable/apps/$app_id.svg)
for size in "${sizes[@]}"; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for path in "${expected[@]}"; do
  grep -qx "$path" "$E2E_WORK/contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in fluid-soundfont-gm fonts-noto-cjk fonts-noto-core libfluidsynth3 libqt6widgets6; do
  [[ ", $depends," == *", $pkg"[\ ,]* ]] || fail "Depends lacks $pkg: $depends"
done
for pkg in fluid-soundfont-gs fonts-arphic-ukai qt6-translations-l10n; do
  [[ ", $recommends," == *", $pkg"[\ ,]* ]] || fail "Recommends lacks $pkg: $recommends"
done
echo "contents: ${#expected[@]} files checked; Depends: $depends"

# lintian fails on errors only; warnings and notes are printed for the log.
lintian --fail-on error "$deb" >"$E2E_WORK/lintian.log" 2>&1 ||
  fail "lintian reports errors or could not run: $(cat "$E2E_WORK/lintian.log")"
grep -v "^running with root" "$E2E_WORK/lintian.log" || true
grep -q "^E:" "$E2E_WORK/lintian.log" && fail "lintian reports errors"
echo "lintian: no errors"

# --- Install: into the machine when we may and it has no quellwyn of its own, else unpacked.
installed=0
prefix=""
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"
if ! dpkg-query -W -f='${Status}' quellwyn 2>/dev/null | grep -q "install ok installed" &&
   $sudo true 2>/dev/null; then
  remove_package() {
    e2e_cleanup
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 purge -y -qq quellwyn \
      >/dev/null 2>&1 || echo "could not remove the quellwyn package" >&2
  }
  trap remove_package EXIT
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq "$deb" \
    >"$E2E_WORK/install.log" 2>&1 || fail "apt-get install of the package failed"
  installed=1
  [ "$(dpkg-query -W -f='${Version}' quellwyn)" = "${version}-1" ] || fail "dpkg does not list it"
  dpkg -S /usr/bin/quellwyn | grep -q "^quellwyn:" || fail "/usr/bin/quellwyn is not the package's"
  echo "installed into the machine"
else
  prefix="$E2E_WORK/root"
  dpkg-deb -x "$deb" "$prefix"
  echo "unpacked into $prefix (no root, or a quellwyn package is installed already)"
fi
share="$prefix/usr/share"
QUELLWYN_BIN="$prefix/usr/bin/quellwyn"

# --- The installed files.
desktop="$share/applications/$app_id.desktop"
metainfo="$share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
grep -qx "Name\[zh_CN\]=电子琴" "$desktop" || fail "the desktop entry has no Chinese name"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=quellwyn %f" "$desktop" || fail "the desktop entry starts another program, or passes it no piece"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no $version release"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not name the desktop entry"
man_text=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$share/man/man1/quellwyn.1.gz" 2>"$E2E_WORK/man.log")
[ -s "$E2E_WORK/man.log" ] && fail "man warns: $(cat "$E2E_WORK/man.log")"
for word in QUELLWYN_AUDIO_FILE QUELLWYN_SOUNDFONT XDG_DATA_HOME XDG_RUNTIME_DIR Music.Dat Dsty.X \
            Dsgt.X quellwyn.lock 电子琴; do
  grep -qF "$word" <<<"$man_text" || fail "the man page does not mention $word"
done
for size in "${sizes[@]}"; do
  got=$(identify -format '%wx%h' "$share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
# The scalable icon as a desktop draws it (librsvg) against the 256 pixel one.
rsvg-convert -w 256 -h 256 -o "$E2E_WORK/svg.png" "$share/icons/hicolor/scalable/apps/$app_id.svg"
svg_rmse=$(compare -metric RMSE "$E2E_WORK/svg.png" \
           "$share/icons/hicolor/256x256/apps/$app_id.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
awk -v e="$svg_rmse" 'BEGIN { exit !(e + 0 < 0.02) }' ||
  fail "the scalable icon drawn by librsvg differs from the 256 pixel one (RMSE $svg_rmse)"
echo "validators passed; man page, icon sizes checked; SVG against PNG: RMSE $svg_rmse"
for dir in "$root" "$E2E_WORK/src"; do
  strings "$QUELLWYN_BIN" | grep -qF "$dir" && fail "the program still names $dir"
done

# --- The installed program, started away from the tree.
cd "$E2E_WORK"
start_display
wav="$E2E_WORK/chime.wav"
start_piano "$wav"
wait_onsets "$wav" 0 5 20
onsets=("${HEARD[@]}")
first=$("$WAV_PROBE" first-sound "$wav") || fail "the installed piano was silent"
chime=(60 64 67 64 60)
for k in 0 1 2 3 4; do
  got=$("$WAV_PROBE" new-note "$wav" "${onsets[$k]}")
  [ "$got" = "${chime[$k]}" ] || fail "chime note $k is MIDI $got, expected ${chime[$k]}"
done
echo "chime heard from $QUELLWYN_BIN: first sound at ${first}s, notes ${chime[*]}"

# A dock joins the window to the entry by its class, and shows the entry's icon for it.
class=$(xprop -id "$PIANO_WIN" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
grep -qx "StartupWMClass=$class" "$desktop" || fail "the window's class $class is not the entry's"
xprop -id "$PIANO_WIN" -notype 32c _NET_WM_ICON >"$E2E_WORK/window_icon.txt"
python3 - "$E2E_WORK/window_icon.txt" "$share/icons/hicolor" "$app_id" <<'PY' ||
import subprocess, sys
text = open(sys.argv[1]).read().split("=", 1)[1]
values = [int(v) for v in text.replace("\n", " ").split(",")]
compared, i = 0, 0
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    pixels = values[i + 2:i + 2 + w * h]
    i += 2 + w * h
    path = f"{sys.argv[2]}/{w}x{h}/apps/{sys.argv[3]}.png"
    try:
        raw = subprocess.run(["convert", path, "-depth", "8", "RGBA:-"], check=True,
                             capture_output=True).stdout
    except (subprocess.CalledProcessError, FileNotFoundError):
        continue
    worst = 0
    for k, argb in enumerate(pixels):
        r, g, b, a = raw[4 * k:4 * k + 4]
        window = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24)
        if a == 0 and window[3] == 0:
            continue
        worst = max(worst, max(abs(x - y) for x, y in zip(window, (r, g, b, a))))
    print(f"window icon {w}x{h}: largest channel difference {worst}")
    if worst > 2:
        sys.exit(1)
    compared += 1
sys.exit(0 if compared >= 2 else 1)
PY
  fail "the window's icon is not the installed one"

[ "$installed" = 1 ] && echo "the package is removed at the end"
echo "PASS in $((SECONDS - started))s"
