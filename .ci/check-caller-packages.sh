#!/usr/bin/env bash
# Builds the packages for callers from this clone as their users would, offline: both wheels with
# Debian's python3-build and the npm tarball with npm pack, each building the programs it needs.
# Checks what each holds: the Windows dustpan.exe must pass check-windows-exe.sh, and each
# shipped README may name only files that ship with it. Then installs the Linux wheel in a
# fresh virtual environment and the tarball in a fresh project outside the clone, runs the
# wrappers' tests against what was installed (Node.js through import and through require), and
# type-checks a typed caller of each (mypy, and tsc with TypeScript from npm). The packages are
# left in build/packages.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. .ci/caller-packages.sh
fail() { echo "caller packages: $*" >&2; exit 1; }
has() {  # LISTING PATTERN WHAT
  grep -qE "$2" <<<"$1" || fail "$3 is missing"
}
version=$(sed -n 's/^project(dustpan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
command -v npm >/dev/null ||
  fail "npm is missing (Debian's nodejs package from its own archive comes without it: apt-get install npm)"
work=$(mktemp -d "${TMPDIR:-/tmp}/dustpan-callers-XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$caller_packages"
mkdir -p "$caller_packages"

quietly() {  # WHAT COMMAND...: runs it with its output kept, shown only when it fails
  local what=$1
  shift
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; fail "$what failed"; }
}
zip_listing() { python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }
zip_member() { python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$1" "$2"; }

echo "-- the wheels: python3 -m build --wheel --no-isolation in python/"
(cd python && quietly "the Linux wheel" /usr/bin/python3 -m build --wheel --no-isolation --outdir "$caller_packages")
(cd python && quietly "the Windows wheel" env DUSTPAN_WHEEL_PLATFORM=win_amd64 \
  /usr/bin/python3 -m build --wheel --no-isolation --outdir "$caller_packages")
linux_wheel=$(caller_package "dustpan_trash-$version-py3-none-manylinux_*_$(uname -m).whl")
windows_wheel=$(caller_package "dustpan_trash-$version-py3-none-win_amd64.whl")
for wheel in "$linux_wheel" "$windows_wheel"; do
  listing=$(zip_listing "$wheel")
  for file in __init__.py _codes.py _program.py py.typed windows_codes.json manual.txt LICENSE; do
    has "$listing" "^dustpan_trash/$file$" "dustpan_trash/$file in $wheel"
  done
  zip_listing "$wheel" >"$work/$(basename "$wheel").listing"
done
programs() { zip_listing "$1" | grep '^dustpan_trash/bin/.' || true; }
[ "$(programs "$linux_wheel")" = dustpan_trash/bin/dustpan ] ||
  fail "$linux_wheel holds $(programs "$linux_wheel" | paste -sd' '), not only dustpan_trash/bin/dustpan"
[ "$(programs "$windows_wheel")" = dustpan_trash/bin/dustpan.exe ] ||
  fail "$windows_wheel holds $(programs "$windows_wheel" | paste -sd' '), not only dustpan_trash/bin/dustpan.exe"
zip_member "$linux_wheel" dustpan_trash/bin/dustpan >"$work/dustpan"
file "$work/dustpan" | grep -q 'ELF 64-bit LSB .*x86-64' || fail "the program in $linux_wheel is not an x86-64 ELF program"
python3 -c 'import sys, zipfile; info = zipfile.ZipFile(sys.argv[1]).getinfo("dustpan_trash/bin/dustpan"); sys.exit(info.external_attr >> 16 & 0o111 == 0)' "$linux_wheel" ||
  fail "the program in $linux_wheel is not executable"
zip_member "$windows_wheel" dustpan_trash/bin/dustpan.exe >"$work/wheel-dustpan.exe"
.ci/check-windows-exe.sh "$work/wheel-dustpan.exe"
zip_member "$linux_wheel" "dustpan_trash-$version.dist-info/METADATA" | sed '1,/^$/d' >"$work/wheel-README.md"
cmp -s "$work/wheel-README.md" python/README.md || fail "the wheel's description is not python/README.md"
.ci/check-readme.py python/README.md "$work"/*.whl.listing

echo "-- the npm tarball: npm pack in node/"
(cd node && quietly "npm pack" npm pack --pack-destination "$caller_packages")
tarball=$(caller_package "dustpan-trash-$version.tgz")
listing=$(tar tzf "$tarball" | sed 's|^package/||')
for file in package.json README.md LICENSE index.cjs index.mjs index.d.ts lib/codes.cjs lib/program.cjs \
  windows_codes.json manual.txt bin/linux-x64/dustpan bin/win32-x64/dustpan.exe; do
  has "$listing" "^${file//./\\.}$" "$file in $tarball"
done
! grep -qE '^(tests|scripts)/' <<<"$listing" || fail "$tarball holds the tests or the build script"
tar xzf "$tarball" -C "$work" package/bin/win32-x64/dustpan.exe package/README.md
.ci/check-windows-exe.sh "$work/package/bin/win32-x64/dustpan.exe"
.ci/check-readme.py "$work/package/README.md" <(echo "$listing")

echo "-- pip install ./python from the clone, offline (Debian's setuptools, so no build isolation)"
/usr/bin/python3 -m venv --system-site-packages "$work/from-source"
quietly "pip install ./python" "$work/from-source/bin/pip" install --no-index --no-build-isolation ./python
program=$(cd "$work" && env -u DUSTPAN "$work/from-source/bin/python" -c 'import dustpan_trash; print(dustpan_trash.find_program())')
[[ $program == "$work/from-source/"*/dustpan_trash/bin/dustpan ]] || fail "pip install ./python runs $program, not its own"

echo "-- the Python tests against the Linux wheel installed in a fresh virtual environment"
python_env "$work/venv"
python_tests "$work/venv" "$repo"
echo "-- mypy --strict: the package's types and a typed caller"
mypy --strict --python-executable "$work/venv/bin/python" python/tests/typed_caller.py

echo "-- the Node.js tests against the tarball installed in a fresh project, through import and require"
node_project "$work/project" "$repo"
node_tests "$work/project" "$repo"
echo "-- tsc --noEmit: a TypeScript caller, with TypeScript from npm"
(cd "$work/project" && quietly "installing TypeScript" npm install --no-audit --no-fund typescript@5 @types/node@20 &&
  npx tsc --version && npx tsc --noEmit -p tests/typescript/tsconfig.json)
echo "caller packages: $(cd "$caller_packages" && echo *) built, installed and tested"
