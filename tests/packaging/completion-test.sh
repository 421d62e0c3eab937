#!/bin/bash
# The bash completion offers exactly the options that korvel-train --help names, and
# completes them in a shell.
set -euo pipefail
train=$1 completion=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
helped=$("$train" --help | grep -oE -- '(^| |\[)--?[a-z][a-z-]*' | tr -d ' [' | sort -u)
offered=$(source "$completion"
          COMP_WORDS=(korvel-train -); COMP_CWORD=1; _korvel_train; printf '%s\n' "${COMPREPLY[@]}" | sort -u)
if [[ "$helped" != "$offered" ]]; then
  diff <(echo "$helped") <(echo "$offered") || true
  echo "the completion's options (right) differ from korvel-train --help (left)"; exit 1
fi
dirs=$(cd "$scratch" && mkdir run-a && touch run-b && source "$completion" &&
       COMP_WORDS=(korvel-train --pictures run-); COMP_CWORD=2; _korvel_train; echo "${COMPREPLY[*]}")
[[ "$dirs" == run-a ]] || { echo "--pictures completed to '$dirs', not the directory run-a"; exit 1; }
