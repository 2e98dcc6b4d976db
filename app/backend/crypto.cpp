/*
 * Enciphers, deciphers and hashes the texts of the envelope. Text becomes UTF-8 bytes, passes
 * through runCipher and comes out as hex; deciphering takes the same path backwards. The public
 * cipher functions share runCipher and differ in direction, padding and the input they accept. Bad
 * keys, bad hex and failed cipher steps surface as CryptoError, so callers need to be ready to
 * catch it.
 */
#include "app/backend/crypto.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QLocale>
#include <memory>
#include <openssl/evp.h>

namespace {

// Fetched once: an implicit fetch on every use costs more than enciphering a 2 KB body.
const EVP_CIPHER* cipherFor(const QByteArray& key) {
  // The fetched ciphers are kept for the life of the process. A failed fetch leaves a null
  // pointer, which matters only when a key of that size is used.
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  const EVP_CIPHER* c = nullptr;
  switch (key.size()) {
    case 16: c = aes128; break;
    case 24: c = aes192; break;
    case 32: c = aes256; break;
    default: throw CryptoError("AES key must be 16, 24 or 32 bytes");
  }
  if (!c) throw CryptoError("AES-ECB is not available");
  return c;
}

// Lets the unique_ptr free the context on the throwing paths too.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

QByteArray runCipher(const QByteArray& in, const QByteArray& key, bool encrypt, bool padding) {
  const EVP_CIPHER* cipher = cipherFor(key);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("cannot make a cipher context");
  const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
  // The null before the key is the engine and the one after it the IV, which ECB does not use.
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
    throw CryptoError("cannot start the cipher");
  // Has to follow the init call, which sets up the context, and precede the first data.
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  // Padding adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32. The extra block is therefore
  // always enough, and truncate later cuts the buffer to what was written.
  QByteArray out(in.size() + 16, Qt::Uninitialized);
  int len = 0;
  int total = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                       int(in.size())) != 1)
    throw CryptoError("cipher failed");
  total = len;
  // Writes the last block. When deciphering, the padding is checked here, so this is where a wrong
  // key usually shows.
  if (EVP_CipherFinal_ex(ctx.get(), o + total, &len) != 1)
    throw CryptoError(encrypt ? "cipher failed" : "bad padding or wrong key");
  total += len;
  out.truncate(total);
  return out;
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

QByteArray aesEcbEncrypt(const QByteArray& plain, const QByteArray& key) {
  return runCipher(plain, key, true, true);
}

QByteArray aesEcbDecrypt(const QByteArray& cipher, const QByteArray& key) {
  // Even empty text enciphers to one 16-byte padding block, so empty input cannot be a valid
  // cipher text.
  if (cipher.isEmpty() || cipher.size() % 16 != 0)
    throw CryptoError("cipher text is not a whole number of blocks");
  return runCipher(cipher, key, false, true);
}

QByteArray aesEncryptBlock(const QByteArray& block16, const QByteArray& key) {
  // With padding off nothing fills up a short block, so the size has to be exact.
  if (block16.size() != 16) throw CryptoError("an AES block is 16 bytes");
  return runCipher(block16, key, true, false);
}

QByteArray parseHexBytes(const QString& hexText) {
  if (hexText.size() % 2 != 0) throw CryptoError("hex text of odd length");
  QByteArray out;
  out.reserve(hexText.size() / 2);
  for (qsizetype i = 0; i < hexText.size(); i += 2) {
    const int hi = hexDigit(hexText[i]);
    const int lo = hexDigit(hexText[i + 1]);
    if (hi < 0 || lo < 0) throw CryptoError("not a hex digit");
    // "4F" gives 4 * 16 + 15 = 79.
    out.append(char((hi << 4) | lo));
  }
  return out;
}

QString aesEncryptHex(const QString& text, const QString& keyText) {
  return aesEncryptHexOfBytes(text.toUtf8(), keyText.toUtf8());
}

QString aesEncryptHexOfBytes(const QByteArray& utf8, const QByteArray& key) {
  const QByteArray cipher = aesEcbEncrypt(utf8, key);
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  QString out(cipher.size() * 2, Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  for (const char c : cipher) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed and would
    // index outside kDigits. 0xA7 is written as "A7".
    const auto b = static_cast<unsigned char>(c);
    *o++ = kDigits[b >> 4];
    *o++ = kDigits[b & 0x0F];
  }
  return out;
}

QString aesDecryptHex(const QString& hexText, const QString& keyText) {
  const QByteArray plain = aesEcbDecrypt(parseHexBytes(hexText), keyText.toUtf8());
  return QString::fromUtf8(plain);  // replaces malformed sequences with U+FFFD
}

QString md5Hex(const QString& text) { return md5HexOfBytes(text.toUtf8()); }

QString md5HexOfBytes(const QByteArray& bytes) {
  // toHex gives lower-case digits, unlike the cipher's upper-case hex.
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString sha1Hex(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString nonceText() {
  const double r = QRandomGenerator::system()->generateDouble();
  // The shortest decimal form that reads back as the same double is hashed, and the first 8 of the
  // 40 hex digits are kept.
  const QString shortest = QString::number(r, 'g', QLocale::FloatingPointShortest);
  return sha1Hex(shortest).left(8);
}
