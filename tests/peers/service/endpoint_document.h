#pragma once

#include <QByteArray>
#include <QJsonObject>

// Builds the remote endpoint document: {"data": Base64 of the envelope}, where the envelope holds
// the inner JSON under AES-128-CBC (PKCS#7) with a fresh key and IV, and that key enciphered with
// RSA PKCS#1 v1.5 under the given public key. Returns an empty array when the key is unusable.
QByteArray makeEndpointDocument(const QByteArray &publicKeyPem, const QByteArray &innerJson);
