#!/usr/bin/env python3
"""Opens a sealed training sample as its recipient would, with an implementation of its own.

Usage: training_envelope_open.py <recipient private key, hex> <sample folder> <output folder>

Reads envelope.json, meta.json.enc and audio.wav.enc from the sample folder, checks the envelope
(version, suite, key id, sizes and digests), unwraps the data key and writes the plaintexts as
audio.wav and meta.json into the output folder. Exits non-zero with a reason on any mismatch.
"""
import base64
import hashlib
import json
import pathlib
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

SUITE = "Vaxo-X25519-HKDF-SHA256-A256GCM-v1"
WRAP_LABEL = b"env1-keywrap"
AAD_PREFIX = b"env1-aad"


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def main():
    private_hex, sample_dir, out_dir = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    private = X25519PrivateKey.from_private_bytes(bytes.fromhex(private_hex))
    recipient_pub = private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    env = json.loads((sample_dir / "envelope.json").read_text("utf-8"))

    if list(env.keys()) != ["v", "suite", "keyId", "sampleId", "ephPub", "wrapNonce", "wrappedKey", "files"]:
        fail("envelope keys: %s" % list(env.keys()))
    if env["v"] != 1 or env["suite"] != SUITE:
        fail("version or suite")
    if env["keyId"] != hashlib.sha256(recipient_pub).digest()[:8].hex():
        fail("key id")
    sample_id = env["sampleId"].encode("utf-8")
    eph_pub = base64.b64decode(env["ephPub"], validate=True)
    wrap_nonce = base64.b64decode(env["wrapNonce"], validate=True)
    wrapped = base64.b64decode(env["wrappedKey"], validate=True)
    if len(eph_pub) != 32 or len(wrap_nonce) != 12 or len(wrapped) != 48:
        fail("field lengths")

    shared = private.exchange(X25519PublicKey.from_public_bytes(eph_pub))
    info = WRAP_LABEL + b"\x00" + eph_pub + recipient_pub
    kek = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(shared)
    data_key = AESGCM(kek).decrypt(wrap_nonce, wrapped, sample_id)

    out_dir.mkdir(parents=True, exist_ok=True)
    for label, plain_name in (("audio", "audio.wav"), ("meta", "meta.json")):
        entry = env["files"][label]
        sealed = (sample_dir / entry["name"]).read_bytes()
        nonce = base64.b64decode(entry["nonce"], validate=True)
        plain = AESGCM(data_key).decrypt(nonce, sealed, AAD_PREFIX + sample_id + b":" + label.encode())
        if len(plain) != entry["sizePlain"] or hashlib.sha256(plain).hexdigest() != entry["sha256Plain"]:
            fail("size or digest of " + label)
        (out_dir / plain_name).write_bytes(plain)
    print("opened")


if __name__ == "__main__":
    main()
