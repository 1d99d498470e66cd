#!/bin/bash
# cpack -G DEB from the build tree, then the package's control fields and
# contents as dpkg-deb reads them, and lintian's verdict when it is installed.
# The arguments after the version are the libraries the programs open when
# first used (their SONAMEs), which the package must depend on by hand.
build=$1 version=$2
shift 2
loaded=("$@")
. "$(dirname "$0")/common.sh"

for tool in dpkg-deb dpkg-shlibdeps; do
  have "$tool" || { echo "$tool is not installed (apt-get install dpkg-dev): skipped"; exit 77; }
done

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; finish; }
deb=$scratch/out/fendrill_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -R "$scratch/out" >&2; fail "no $deb"; finish; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fendrill ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# Package names only, one a line, without their version limits.
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-arphic-uming; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done
# No program links the libraries it opens later, so dpkg-shlibdeps cannot
# see them: the package that holds each one on this machine is in Depends.
arch=$(dpkg --print-architecture)
for soname in "${loaded[@]}"; do
  holder=$(dpkg-query -S "*/$soname" 2>/dev/null | sed -n "s/^\([^:,]*\):$arch: .*/\1/p" | head -1)
  if [ -z "$holder" ]; then
    fail "no installed package holds $soname"
    continue
  fi
  grep -qxF "$holder" <<<"$names" || fail "Depends lacks $holder, which holds $soname: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for path in /usr/bin/fendrill /usr/bin/fendrill-cli \
            /usr/share/applications/fendrill.desktop \
            /usr/share/icons/hicolor/scalable/apps/fendrill.svg \
            /usr/share/icons/hicolor/16x16/apps/fendrill.png \
            /usr/share/icons/hicolor/32x32/apps/fendrill.png \
            /usr/share/icons/hicolor/48x48/apps/fendrill.png \
            /usr/share/mime/packages/fendrill.xml \
            /usr/share/man/man1/fendrill.1.gz /usr/share/man/man1/fendrill-cli.1.gz \
            /usr/share/bash-completion/completions/fendrill-cli \
            /usr/share/metainfo/io.github.fendrill.Fendrill.metainfo.xml \
            /usr/share/doc/fendrill/copyright /usr/share/doc/fendrill/changelog.gz; do
  grep -qxF "$path" "$scratch/contents" || fail "package lacks $path"
done
# Nothing from the build or the tests leaks into the package.
grep -vE '^/usr/(bin|share)(/|$)|^/$|^/usr/$' "$scratch/contents" | grep . && fail "files outside /usr/bin and /usr/share"
grep -E 'test|gtest' "$scratch/contents" && fail "test files in the package"

# The programs in the package are the real ones, stripped.
dpkg-deb -x "$deb" "$scratch/root"
cmp -s <(head -c 4 "$scratch/root/usr/bin/fendrill-cli") <(printf '\177ELF') || fail "fendrill-cli is not an ELF program"
if have file; then
  file "$scratch/root/usr/bin/fendrill" "$scratch/root/usr/bin/fendrill-cli" | grep -q 'not stripped' && fail "programs are not stripped"
fi

# Hardened as Debian hardens its own programs: read-only relocations bound
# at start, position-independent, stack protector, fortified libc calls.
if have readelf; then
  for prog in fendrill fendrill-cli; do
    bin=$scratch/root/usr/bin/$prog
    dyn=$(readelf -d "$bin")
    grep -q 'GNU_RELRO' <(readelf -lW "$bin") || fail "$prog has no read-only relocations (RELRO)"
    grep -q 'BIND_NOW' <<<"$dyn" || fail "$prog is not bound at start (no BIND_NOW)"
    grep -qE 'FLAGS_1.*PIE' <<<"$dyn" || fail "$prog is not position-independent"
    syms=$(readelf --dyn-syms -W "$bin")
    grep -q '__stack_chk_fail' <<<"$syms" || fail "$prog has no stack protector"
    grep -qE '__[a-z0-9_]+_chk(@|$| )' <<<"$syms" || fail "$prog calls no fortified libc function"
  done
  # The libraries opened when first used stay out of the start of both.
  for soname in "${loaded[@]}"; do
    for prog in fendrill fendrill-cli; do
      grep -qF "[$soname]" <(readelf -d "$scratch/root/usr/bin/$prog") && fail "$prog links $soname at start"
    done
  done
fi

if have lintian; then
  lintian --pedantic "$deb" >"$scratch/lintian.log" 2>&1
  cat "$scratch/lintian.log"
  grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
  grep -E '^[EWIP]: .* hardening-' "$scratch/lintian.log" && fail "lintian finds the programs not hardened"
fi

finish
