#!/bin/sh
# Installs what is missing, builds and runs the program. Arguments go to the program.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
exec ./build/release/app/Korvex3Shredder "$@"
