#!/usr/bin/env bash
# The gates before the tests: each can run alone, `all` runs every one and reports each.
#
#   scripts/check.sh format   clang-format in check mode over every C/C++ file git knows
#   scripts/check.sh tidy     clang-tidy (.clang-tidy: bugprone-*, performance-*) on the C++ files
#                             changed against $CHECK_BASE (default main), or on every file with
#                             CHECK_TIDY_ALL=1; uses $NOTEWICK_BUILD_DIR/compile_commands.json
#                             (default build-test), configuring that build when it has none
#   scripts/check.sh lint     ESLint over the front end (frontend/eslint.config.js)
#   scripts/check.sh types    tsc --noEmit over the front end and its unit tests
#   scripts/check.sh all      all four (the default)
#
# Exit status 0 when every gate asked for passed; each failing gate prints its findings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${NOTEWICK_BUILD_DIR:-$root/build-test}
base=${CHECK_BASE:-main}

cpp_files() { git ls-files -- '*.cpp' '*.h' '*.c'; }

gate_format() {
  cpp_files | xargs -r clang-format --dry-run -Werror
}

# C++ sources changed against the base (committed, staged or not, or new), and the source beside
# each changed header (clang-tidy reads a header through a file that includes it).
changed_sources() {
  local since
  since=$(git merge-base "$base" HEAD)
  { git diff --name-only "$since" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } |
    sed 's/\.h$/.cpp/' | sort -u | while read -r file; do [[ -f $file ]] && echo "$file"; done
}

gate_tidy() {
  if [[ ! -f $build/compile_commands.json ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOTEWICK_SANITIZE=ON -DNOTEWICK_TESTS=ON >/dev/null
  fi
  local files=()
  if [[ ${CHECK_TIDY_ALL:-0} == 1 ]]; then
    mapfile -t files < <(git ls-files -- 'src/*.cpp')
  elif ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
    # A clone without the base (CI's, say) has nothing to compare with.
    echo "tidy: there is no $base to compare with; set CHECK_BASE, or CHECK_TIDY_ALL=1 for every file"
    return 0
  else
    mapfile -t files < <(changed_sources)
  fi
  # Only files the build compiles have flags to be checked with.
  local listed=()
  for file in "${files[@]}"; do
    grep -qF "\"$root/$file\"" "$build/compile_commands.json" && listed+=("$file")
  done
  if ((${#listed[@]} == 0)); then
    echo "tidy: no compiled C++ file changed against $base"
    return 0
  fi
  echo "tidy: ${#listed[@]} file(s)"
  # clang-tidy counts the warnings it suppressed in headers outside src/ on every file: not shown.
  printf '%s\n' "${listed[@]}" | xargs -r -P "${CHECK_JOBS:-4}" -n 4 clang-tidy -p "$build" --quiet 2>&1 |
    { grep -v '^[0-9]* warnings\? generated\.$' || true; }
}

# The locked packages, installed again when the lock file is newer than the installation.
frontend_packages() {
  local installed=frontend/node_modules/.package-lock.json
  [[ -f $installed && ! frontend/package-lock.json -nt $installed ]] ||
    (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
}

gate_lint() {
  frontend_packages
  (cd frontend && npx --no-install eslint --max-warnings 0 .)
}

gate_types() {
  frontend_packages
  (cd frontend && npx --no-install tsc --noEmit -p .)
}

run_gate() {
  echo "== check: $1"
  if "gate_$1"; then
    echo "== check: $1 passed"
  else
    echo "== check: $1 FAILED"
    return 1
  fi
}

gates=("$@")
((${#gates[@]})) || gates=(all)
[[ ${gates[0]} == all ]] && gates=(format tidy lint types)

status=0
for gate in "${gates[@]}"; do
  case $gate in
    format | tidy | lint | types) run_gate "$gate" || status=1 ;;
    *)
      echo "usage: $0 [format|tidy|lint|types|all]..." >&2
      exit 2
      ;;
  esac
done
exit $status
