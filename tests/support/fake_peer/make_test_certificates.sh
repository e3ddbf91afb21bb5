#!/usr/bin/env bash
# Makes the fake peers' test CA and a server certificate for the given host
# names (and 127.0.0.1), signed by it. Usage: make_test_certificates.sh DIR HOST...
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
cd "$dir"
san="IP:127.0.0.1,DNS:localhost"
for host in "$@"; do san="$san,DNS:$host"; done
curve=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${curve[@]}" -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Velutrin test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req "${curve[@]}" -keyout server.key -out server.csr -subj "/CN=Velutrin test peer" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
  "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 0x$(openssl rand -hex 8) -days 3650 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr
