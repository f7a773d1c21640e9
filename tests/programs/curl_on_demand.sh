#!/usr/bin/env bash
# curl_on_demand.sh PROGRAM...: none of the programs maps libcurl when it starts (the web layer loads
# it when the first device's web interface is asked), so a program that only searches never holds
# the TLS, SSH, LDAP and Kerberos libraries that come with it.
set -uo pipefail
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "FAIL: ldd $program" >&2; exit 1; }
  if grep -q 'libcurl' <<<"$libraries"; then
    echo "FAIL: $(basename "$program") maps libcurl at start-up:" >&2
    grep 'libcurl' <<<"$libraries" >&2
    exit 1
  fi
done
echo "libcurl is loaded on demand by: $*"
