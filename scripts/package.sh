#!/bin/sh
# Builds the Debian package into build/package (the program only, no tests) and prints its path.
# With --install, installs it with apt-get, which also fetches the libraries it depends on.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_WERROR=ON -DKORVEX_BUILD_TESTS=OFF
cmake --build build/package
(cd build/package && cpack -G DEB >cpack.log) || { cat build/package/cpack.log >&2; exit 1; }
package="$(ls -t build/package/*.deb | head -n1)"
echo "$package"
if [ "${1:-}" = "--install" ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get install -y "./$package"
fi
