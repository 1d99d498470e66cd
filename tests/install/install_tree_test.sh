#!/bin/bash
# cmake --install into a fresh prefix, then look at what landed where the
# desktop, man and bash expect it, with their own validators where installed.
build=$1 source=$2 version=$3
. "$(dirname "$0")/common.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; finish; }

share=$prefix/share
for f in bin/fendrill bin/fendrill-cli; do
  [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in applications/fendrill.desktop \
         icons/hicolor/scalable/apps/fendrill.svg \
         icons/hicolor/16x16/apps/fendrill.png \
         icons/hicolor/32x32/apps/fendrill.png \
         icons/hicolor/48x48/apps/fendrill.png \
         mime/packages/fendrill.xml \
         man/man1/fendrill.1.gz man/man1/fendrill-cli.1.gz \
         bash-completion/completions/fendrill-cli \
         metainfo/io.github.fendrill.Fendrill.metainfo.xml \
         doc/fendrill/copyright doc/fendrill/changelog.gz; do
  [ -s "$share/$f" ] || fail "share/$f missing or empty"
done

# Each PNG is the size its folder names (width and height from the IHDR chunk).
for size in 16 32 48; do
  png=$share/icons/hicolor/${size}x${size}/apps/fendrill.png
  [ -f "$png" ] || continue
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "${size}x${size} icon is ${w}x${h}"
done

# The desktop's icon is the picture the window shows as its own (resource 131).
icon131=$(sed -n 's|.*alias="icons/131.svg">\([^<]*\)<.*|\1|p' "$source/res/fendrill.qrc")
cmp -s "$source/res/$icon131" "$share/icons/hicolor/scalable/apps/fendrill.svg" \
  || fail "installed scalable icon differs from the window's icon 131 ($icon131)"

desktop=$share/applications/fendrill.desktop
grep -qx 'Exec=fendrill %F' "$desktop" || fail "desktop file does not pass files with %F"
grep -qx 'MimeType=application/x-fendrill-piece;' "$desktop" || fail "desktop file names no piece MIME type"
if have desktop-file-validate; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop file"
fi

if have appstreamcli; then
  appstreamcli validate --no-net "$share/metainfo/io.github.fendrill.Fendrill.metainfo.xml" \
    >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "appstreamcli rejects the metainfo"; }
fi

# What a file manager asks: which program opens a piece. xdg-mime, confined
# to the installed tree's desktop entry and nothing of this machine's.
if have xdg-mime && have update-desktop-database; then
  mkdir -p "$scratch/xdg/applications" "$scratch/xdg-config"
  cp "$desktop" "$scratch/xdg/applications/"
  update-desktop-database "$scratch/xdg/applications" || fail "update-desktop-database rejects the desktop file"
  opener=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
           XDG_CONFIG_HOME="$scratch/xdg-config" XDG_CONFIG_DIRS="$scratch/xdg-config" \
           XDG_DATA_HOME="$scratch/xdg-none" XDG_DATA_DIRS="$scratch/xdg" \
           xdg-mime query default application/x-fendrill-piece 2>&1)
  [ "$opener" = fendrill.desktop ] || fail "xdg-mime opens pieces with '$opener', not fendrill.desktop"
fi

# The MIME database built from our entry alone maps *.001 to the piece type.
if have update-mime-database; then
  mkdir -p "$scratch/mime/packages"
  cp "$share/mime/packages/fendrill.xml" "$scratch/mime/packages/"
  update-mime-database "$scratch/mime" >"$scratch/mime.log" 2>&1 || { cat "$scratch/mime.log" >&2; fail "update-mime-database rejects the entry"; }
  grep -q 'application/x-fendrill-piece:\*\.001' "$scratch/mime/globs2" 2>/dev/null || fail "*.001 does not map to application/x-fendrill-piece"
fi

# Both pages are well-formed for man, in Chinese, with the options and exit statuses.
for page in fendrill fendrill-cli; do
  gz=$share/man/man1/$page.1.gz
  [ -f "$gz" ] || continue
  gzip -t "$gz" || fail "$page.1.gz is not valid gzip"
  if have man; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$gz" 2>"$scratch/man.err")
    [ -s "$scratch/man.err" ] && { cat "$scratch/man.err" >&2; fail "man warns about $page(1)"; }
    for want in "$page" "退出状态" "名称" "$version"; do
      grep -qF -- "$want" <<<"$out" || fail "$page(1) has no '$want'"
    done
  fi
done
if have man; then
  out=$(LC_ALL=C.UTF-8 MANWIDTH=120 man -l "$share/man/man1/fendrill-cli.1.gz" 2>/dev/null)
  for want in --batch --quiet --no-checksum --output-dir --name --output --yes --version \
              "split" "info" "merge" "verify" "GiB" "130"; do
    grep -qF -- "$want" <<<"$out" || fail "fendrill-cli(1) does not mention $want"
  done
fi

# The pages carry the version they were built with, not the template's placeholder.
for page in fendrill fendrill-cli; do
  gz=$share/man/man1/$page.1.gz
  [ -f "$gz" ] || continue
  text=$(gzip -dc "$gz")
  grep -E '@[A-Z_]+@' <<<"$text" && fail "$page(1) keeps a placeholder"
  grep '^\.TH ' <<<"$text" | grep -qF "\"Fendrill $version\"" || fail "$page(1) does not name version $version in its header"
done
# The page the README sends readers to, in the build tree, is the same built page.
[ -f "$build/doc/fendrill-cli.1" ] || fail "no built page at doc/fendrill-cli.1 in the build tree"

# The completion, run by bash-completion itself: commands, options, and only
# first pieces as the argument of merge.
helpers=/usr/share/bash-completion/bash_completion
if [ -r "$helpers" ]; then
  mkdir -p "$scratch/files/sub" && touch "$scratch/files/a.001" "$scratch/files/a.002" "$scratch/files/b.txt"
  got=$(cd "$scratch/files" && bash -c '
    . "$1"; . "$2"
    compopt() { :; }  # only callable inside a real completion
    t() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
          COMPREPLY=(); _fendrill_cli; printf "%s|" "$*"; printf "%s\n" "${COMPREPLY[*]}" | tr " " "\n" | sort | tr "\n" " "; echo; }
    t fendrill-cli ""
    t fendrill-cli merge ""
    t fendrill-cli verify a
    t fendrill-cli split --no
    t fendrill-cli merge --ou
    t fendrill-cli split -d ""
  ' _ "$helpers" "$share/bash-completion/completions/fendrill-cli" 2>&1)
  want="fendrill-cli |--help --version info merge split verify 
fendrill-cli merge |a.001 sub 
fendrill-cli verify a|a.001 
fendrill-cli split --no|--no-checksum 
fendrill-cli merge --ou|--output= 
fendrill-cli split -d |sub "
  [ "$got" = "$want" ] || { fail "completion differs"; diff <(echo "$want") <(echo "$got") >&2; }
fi

finish
