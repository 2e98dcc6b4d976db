/*
 * Converts envelope fields between plain text, AES-ECB bytes and hex, and builds MD5 signatures,
 * all through OpenSSL's EVP calls. Encryption goes through runCipher() and then toHex();
 * decryption goes through fromHex(), a block check and runCipher() with the flag reversed.
 * Unusable input comes back as nullopt, while a failing digest or random source throws.
 */
#include "tests/backend/peer_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace localbackend {
namespace {

const EVP_CIPHER* ecbFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

std::optional<std::string> runCipher(std::string_view in, std::string_view key, bool encrypt) {
  const EVP_CIPHER* cipher = ecbFor(key.size());
  if (!cipher) return std::nullopt;
  // The context frees itself on the early returns below.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                    &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // One spare block leaves room for the padding: 16 bytes in become 32 out.
  std::string out(in.size() + 16, '\0');
  int n = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1)
    return std::nullopt;
  // Writes behind the n bytes already produced; when decrypting, this is where bad padding shows
  // up.
  if (EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) return std::nullopt;
  // Cuts the spare room off again, so a padded 5-byte text deciphers to 5 bytes.
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string toHex(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps the index in range: 0xAF gives 10 and 15, hence "AF".
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]);
    int lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For example "4f" gives 4 * 16 + 15 = 79.
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::string> aesEncryptHex(std::string_view plain, std::string_view key) {
  auto cipherText = runCipher(plain, key, true);
  if (!cipherText) return std::nullopt;
  return toHex(*cipherText, true);
}

std::optional<std::string> aesDecryptHex(std::string_view hex, std::string_view key) {
  auto bytes = fromHex(hex);
  // Padded cipher text holds at least one block and whole blocks only, so other lengths are
  // refused before OpenSSL runs.
  if (!bytes || bytes->empty() || bytes->size() % 16) return std::nullopt;
  return runCipher(*bytes, key, false);
}

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 is not available");
  return toHex(std::string_view(reinterpret_cast<const char*>(digest), length), false);
}

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  return toHex(raw, false);
}

std::string formSignature(std::string_view signText, std::string_view salt) {
  // The salt goes in front of the lower-case hex digest, not of its raw bytes.
  std::string outer(salt);
  outer += md5Hex(signText);
  return md5Hex(outer);
}

}  // namespace localbackend
