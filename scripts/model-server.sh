#!/usr/bin/env bash
# The real model server the tests and bench/quality talk to: Hugging Face's `transformers serve`
# (an OpenAI-style chat-completion server) with a small vision model from the model hub.
#
#   scripts/model-server.sh prepare [MODEL...]   installs transformers[serving] and torch into a
#       virtual environment beside the build (kept between runs: only made again when the pinned
#       versions change) and downloads each model by name (HuggingFaceTB/SmolVLM-256M-Instruct by
#       default). The HF_HUB_* variables of the environment reach the download as they are.
#   scripts/model-server.sh venv                 prints the environment's folder.
#
# The server itself is started by whoever needs it (tests/support/model-server.mjs), on
# 127.0.0.1 and a free port, with OMP_NUM_THREADS bounded: torch takes one thread per core by
# default, and its answer slows to a crawl when the machine has other work.
# NOTEWICK_MODEL_VENV overrides the environment's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOTEWICK_TEST_BUILD_DIR:-$root/build-test}
venv=${NOTEWICK_MODEL_VENV:-$(dirname "$build")/.venv-models}
# Pinned: the server's request handling (what it accepts, drops or refuses) is what the tests meet.
requirements=("transformers[serving]==5.27.1" "torch==2.16.0" "pillow==13.0.0")
default_model=HuggingFaceTB/SmolVLM-256M-Instruct

prepare() {
  local stamp="$venv/.notewick-requirements"
  if [[ ! -x $venv/bin/transformers || "$(cat "$stamp" 2>/dev/null)" != "${requirements[*]}" ]]; then
    echo "model server: installing ${requirements[*]} into $venv"
    rm -rf "$venv"
    python3 -m venv "$venv"
    "$venv/bin/pip" install --quiet --disable-pip-version-check "${requirements[@]}"
    echo "${requirements[*]}" >"$stamp"
  fi
  local models=("$@")
  [[ ${#models[@]} -gt 0 ]] || models=("$default_model")
  for model in "${models[@]}"; do
    echo "model server: fetching $model"
    "$venv/bin/hf" download --quiet "$model" >/dev/null
  done
}

case ${1:-} in
  prepare) shift; prepare "$@" ;;
  venv) echo "$venv" ;;
  *) echo "usage: $0 prepare [MODEL...] | venv" >&2; exit 2 ;;
esac
