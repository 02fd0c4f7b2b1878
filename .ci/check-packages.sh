#!/usr/bin/env bash
# Builds and checks what dustpan ships: the install tree, the .tar.gz and .deb, the Windows .zip
# and the version resource and manifest inside dustpan.exe. Expects build/release and
# build/windows to be built.
set -euo pipefail
version=$(sed -n 's/^project(dustpan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() { echo "package check: $*" >&2; exit 1; }
has() {  # LISTING PATTERN WHAT
  grep -qE "$2" <<<"$1" || fail "$3 is missing"
}

echo "-- install tree"
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/dustpan" ] || fail "bin/dustpan is not installed"
man=$prefix/share/man/man1/dustpan.1.gz
[ -f "$man" ] || fail "the gzipped man page is not installed"
page=$(zcat "$man")
grep -q "dustpan $version" <<<"$page" || fail "the man page does not carry version $version"
warnings=$(groff -man -Tutf8 -ww -z <<<"$page" 2>&1)
[ -z "$warnings" ] || fail "the man page has formatting problems: $warnings"
doc=$prefix/share/doc/dustpan
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
  fail "share/doc/dustpan/copyright is not in the machine-readable format"
[[ $(zcat "$doc/changelog.gz") == "dustpan ($version) "* ]] ||
  fail "the changelog's latest entry is not version $version"
rm -rf "$prefix"

echo "-- .tar.gz and .deb"
(cd build/release && cpack >/dev/null)
tarball=$(ls build/release/dustpan-"$version"-*.tar.gz)
listing=$(tar tzf "$tarball")
has "$listing" '/bin/dustpan$' "bin/dustpan in $tarball"
has "$listing" '/share/man/man1/dustpan\.1\.gz$' "the man page in $tarball"
deb=$(ls build/release/dustpan_"$version"_*.deb)
listing=$(dpkg-deb -c "$deb")
has "$listing" '\./usr/bin/dustpan$' "/usr/bin/dustpan in $deb"
has "$listing" '\./usr/share/man/man1/dustpan\.1\.gz$' "the gzipped man page in $deb"
has "$listing" '\./usr/share/doc/dustpan/copyright$' "the copyright file in $deb"
has "$listing" '\./usr/share/doc/dustpan/changelog\.gz$' "the changelog in $deb"
info=$(dpkg-deb -I "$deb")
has "$info" "^ Package: dustpan$" "the package name in $deb"
has "$info" "^ Version: $version$" "version $version in $deb"
has "$info" "^ Depends: libc6" "the libc dependency in $deb"
has "$listing" '\./usr/share/doc/dustpan/README$' "the README in $deb"
shipped=$(mktemp)
sed -n 's|.* \./usr/||p' <<<"$listing" >"$shipped"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/dustpan/README >"$shipped.readme"
.ci/check-readme.py "$shipped.readme" "$shipped"
rm -f "$shipped" "$shipped.readme"
# Debian's own checker: any error fails. It reports no warning today. Its informational tags
# (lintian -I) are kept: extra-license-file, because LICENSE stays beside the copyright file for
# the .tar.gz, which shares the install tree; hardening-no-bindnow,
# hardening-no-fortify-functions and binary-has-unneeded-section, which concern how the binary
# is compiled and linked, not how it is packaged.
command -v lintian >/dev/null || fail "lintian is not installed"
status=0
report=$(lintian "$deb" 2>&1) || status=$?
[ -z "$report" ] || echo "$report"
! grep -q '^E: ' <<<"$report" || fail "lintian reports errors in $deb"
((status <= 1)) || fail "lintian could not check $deb (exit status $status)"

echo "-- Windows .zip"
(cd build/windows && cpack >/dev/null)
zip=$(ls build/windows/dustpan-"$version"-*.zip)
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for file in bin/dustpan.exe README.txt manual.txt LICENSE; do has "$listing" "^[^/]*/$file$" "$file in $zip"; done
# The manual as text: plain ASCII, as every Windows editor shows it, with the numbers' list.
manual=$(python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.stdout.write(z.read([n for n in z.namelist() if n.endswith("/manual.txt")][0]).decode("ascii"))' "$zip") ||
  fail "manual.txt in $zip is not plain ASCII"
has "$manual" "^WHAT THE NUMBERS MEAN$" "the list of the numbers in manual.txt"
has "$manual" "^EXAMPLES$" "the examples in manual.txt"
shipped=$(mktemp -d)
sed 's|^[^/]*/||' <<<"$listing" >"$shipped/listing"
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.stdout.buffer.write(z.read([n for n in z.namelist() if n.endswith("/README.txt")][0]))' "$zip" >"$shipped/README.txt"
.ci/check-readme.py "$shipped/README.txt" "$shipped/listing"
rm -rf "$shipped"

echo "-- version resource and manifest in dustpan.exe"
exe=build/windows/src/dustpan.exe
sections=$(x86_64-w64-mingw32-objdump -h "$exe")
wide=$(strings -el "$exe")
narrow=$(strings "$exe")
has "$sections" '\.rsrc' "the resource section of dustpan.exe"
has "$wide" '^ProductVersion$' "the version information in dustpan.exe"
has "$wide" "^$version\$" "version $version in the version information"
has "$narrow" 'requestedExecutionLevel level="asInvoker"' "the asInvoker manifest"
has "$narrow" 'supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"' "Windows 10 in the manifest"
# Windows refuses to start a program whose manifest is malformed, and ignores an element in the
# wrong namespace: the embedded manifest is parsed, and what it declares printed one per line.
declared=$(python3 - "$exe" <<'EOF'
import re, sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
found = re.search(rb"<\?xml.*?</assembly>", data, re.S)
if not found:
    sys.exit("no manifest text in " + sys.argv[1])
root = ET.fromstring(found.group(0))
v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
for identity in root.findall(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity"):
    a = identity.attrib
    print("dependency", a.get("type"), a.get("name"), a.get("version"), a.get("publicKeyToken"))
settings = f"{v3}application/{v3}windowsSettings/"
for year, name in (("2005", "dpiAware"), ("2016", "dpiAwareness")):
    ns = f"{{http://schemas.microsoft.com/SMI/{year}/WindowsSettings}}"
    for element in root.findall(settings + ns + name):
        print(name, (element.text or "").strip())
EOF
) || fail "the manifest in dustpan.exe could not be read as XML"
has "$declared" '^dependency win32 Microsoft\.Windows\.Common-Controls 6\.0\.0\.0 6595b64144ccf1df$' \
  "the Common Controls 6.0.0.0 dependency in the manifest"
has "$declared" '^dpiAwareness PerMonitorV2$' "per-monitor v2 DPI awareness in the manifest"
has "$declared" '^dpiAware true/pm$' "the true/pm DPI fallback in the manifest"
echo "package check: install tree, $tarball, $deb, $zip and the resource are as expected"
