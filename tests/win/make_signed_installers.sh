#!/usr/bin/env bash
# Makes the installers of the elevated-start test from a copy of record_args.exe, with
# certificates made for this run only: a test root, a code-signing certificate for the expected
# publisher and one for another publisher (both issued by the root), and a self-signed one that
# carries the expected name. Writes into <out>: root.cer (DER), good.exe, other.exe, untrusted.exe,
# tampered.exe (good.exe with one byte of its code changed) and unsigned.exe.
#   make_signed_installers.sh <record_args.exe> <out>
set -euo pipefail
program=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"

cat > extensions.cnf <<'CNF'
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=TALVERO Test Root" \
  -keyout root.key -out root.pem -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl x509 -in root.pem -outform DER -out root.cer

issue() { # name, common name
  quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
  quiet openssl x509 -req -in "$1.csr" -CA root.pem -CAkey root.key -CAcreateserial -days 2 \
    -extfile extensions.cnf -extensions signer -out "$1.pem"
  cat "$1.pem" root.pem > "$1-chain.pem"
}
issue publisher "TALVERO Test Publisher"
issue other "Someone Else Ltd"
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=TALVERO Test Publisher" \
  -keyout self.key -out self.pem -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning"

sign() { # certificates, key, output
  quiet osslsigncode sign -certs "$1" -key "$2" -h sha256 -n "TALVERO" -in "$program" -out "$3"
}
sign publisher-chain.pem publisher.key good.exe
sign other-chain.pem other.key other.exe
sign self.pem self.key untrusted.exe
cp "$program" unsigned.exe

# One byte of the code section changed after signing (the first section starts at 0x400).
cp good.exe tampered.exe
byte=$(od -An -tu1 -j 1040 -N 1 good.exe | tr -d ' ')
printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of=tampered.exe bs=1 seek=1040 conv=notrunc status=none
