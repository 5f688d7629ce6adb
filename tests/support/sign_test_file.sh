#!/usr/bin/env bash
# Signs a program file as a publisher would after building it (Authenticode, with osslsigncode),
# with a test certificate made here once per folder, and checks that osslsigncode accepts the
# signature.
#   sign_test_file.sh INPUT OUTPUT
set -euo pipefail
input="$1"
output="$2"
keys="$(dirname "$output")/test-signer"
mkdir -p "$keys"
if [ ! -f "$keys/cert.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
        -subj "/CN=Quarrix test signer" 2>/dev/null
fi
rm -f "$output"
osslsigncode sign -certs "$keys/cert.pem" -key "$keys/key.pem" -n "Quarrix test installer" \
    -in "$input" -out "$output" >/dev/null
osslsigncode verify -CAfile "$keys/cert.pem" -in "$output" >"$output.verify.log" 2>&1 ||
    { cat "$output.verify.log"; echo "osslsigncode does not accept the signature of $output"; exit 1; }
