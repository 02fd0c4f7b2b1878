# shellcheck shell=bash
# Sourced by the CI scripts that run the wrappers' tests against the packages as callers get
# them: the Linux wheel installed in a fresh virtual environment, the npm tarball in a fresh
# project outside the clone. The packages are those .ci/check-caller-packages.sh leaves in
# build/packages. The tests run with DUSTPAN unset and nothing added to PATH, so that they pass
# only with the program the package carries.
caller_packages=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/packages

caller_package() {  # PATTERN: the one package in build/packages that matches
  # shellcheck disable=SC2206 # $1 is a pattern, to be expanded
  local found=("$caller_packages"/$1)
  [ -f "${found[0]}" ] && [ "${#found[@]}" = 1 ] ||
    { echo "no single $1 in $caller_packages: run .ci/check-caller-packages.sh first" >&2; return 1; }
  echo "${found[0]}"
}

python_env() {  # FOLDER: a fresh virtual environment there, with the Linux wheel installed
  local wheel
  wheel=$(caller_package 'dustpan_trash-*-py3-none-manylinux_*.whl') || return 1
  /usr/bin/python3 -m venv "$1"
  "$1/bin/pip" install --quiet --no-index "$wheel"
}

python_tests() {  # VENV REPO: the Python tests against the package installed in VENV
  (cd "$1" && env -u DUSTPAN DUSTPAN_REQUIRE_BUNDLED=1 \
    "$1/bin/python" -m unittest discover -s "$2/python/tests" -t "$2/python/tests" -v)
}

node_project() {  # FOLDER REPO: a fresh npm project there, with the tarball installed and the tests beside it
  local tarball
  tarball=$(caller_package 'dustpan-trash-*.tgz') || return 1
  mkdir -p "$1"
  (cd "$1" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent "$tarball")
  cp -r "$2/node/tests" "$1/tests"
}

node_tests() {  # PROJECT REPO: the Node.js tests against the package installed in PROJECT
  (cd "$1" && env -u DUSTPAN DUSTPAN_REQUIRE_BUNDLED=1 DUSTPAN_SOURCE_DIR="$2" node --test tests/)
}
