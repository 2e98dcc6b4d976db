#pragma once
// Ciphers and digests of the back end's envelope. AES-ECB and MD5 stay because they are
// what the peer speaks; nothing here is used to protect data at rest.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <stdexcept>

class CryptoError : public std::runtime_error {
 public:
  explicit CryptoError(const char* what) : std::runtime_error(what) {}
};

// AES-ECB with PKCS7 padding over raw bytes; the key's length (16, 24 or 32 bytes) picks
// AES-128, -192 or -256. Throws CryptoError on a bad key length or bad padding.
QByteArray aesEcbEncrypt(const QByteArray& plain, const QByteArray& key);
QByteArray aesEcbDecrypt(const QByteArray& cipher, const QByteArray& key);
// One block without padding, for the standard's test vectors.
QByteArray aesEncryptBlock(const QByteArray& block16, const QByteArray& key);

// The UTF-8 bytes of `text` enciphered with the UTF-8 bytes of `keyText`, as upper-case hex.
QString aesEncryptHex(const QString& text, const QString& keyText);
// The same for text that is UTF-8 already (the signer's JSON), without a round trip.
QString aesEncryptHexOfBytes(const QByteArray& utf8, const QByteArray& key);
// Hex of either case back to text; throws CryptoError on odd length, a non-hex pair, a bad
// key or bad padding. Malformed UTF-8 in the plain bytes becomes U+FFFD.
QString aesDecryptHex(const QString& hexText, const QString& keyText);
// Two hex digits per byte, from the start; throws CryptoError on odd length or a non-hex pair.
QByteArray parseHexBytes(const QString& hexText);

QString md5Hex(const QString& text);      // 32 lower-case hex digits of the UTF-8 bytes
QString md5HexOfBytes(const QByteArray& bytes);
QString sha1Hex(const QString& text);     // 40 lower-case hex digits of the UTF-8 bytes
QString nonceText();                      // 8 fresh lower-case hex digits
