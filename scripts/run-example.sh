#!/usr/bin/env bash
# Builds the server and runs it on the bundled example server folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
cd "$here/examples/server"
exec "$here/build/quillfast-server" "$@" server.conf
