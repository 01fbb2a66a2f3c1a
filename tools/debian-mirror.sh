#!/usr/bin/env bash
# Prints the Debian mirror the machine's apt is configured with (the first
# source that is not the security archive), without a trailing slash, so
# that no registry address is written into the project.
set -euo pipefail
uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '{print $2}' | grep -v -- '-security' | head -n 1 || true)
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(grep -E '^deb(-src)? ' /etc/apt/sources.list | grep -v -- '-security' |
    sed -E 's/^deb(-src)? (\[[^]]*\] )?//' | awk '{print $1}' | head -n 1 || true)
fi
[ -n "$uri" ] || {
  echo "no Debian mirror configured in /etc/apt" >&2
  exit 1
}
echo "${uri%/}"
