/*
 * Builds the enciphered, signed form that a test posts, and reverses the cipher for text that
 * comes back. sign() passes the body through encryptHex(), joins the result with the current time
 * and a nonce, and hashes those same values with the salt. The static helpers keep no state, while
 * encryptHex(), decryptHex() and sign() read the two members, so fill these in first. bodyKey
 * needs at least 16 bytes, because AES-128 reads that many from its pointer without looking at the
 * string's length.
 */
#pragma once
// A small client-side signer for the server's tests, written apart from the server's own
// crypto so that a fault on one side does not hide in the same fault on the other.

#include <openssl/evp.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

struct TestSigner {
  std::string bodyKey;
  std::string salt;

  // The buffer holds two digits and the terminating NUL. Case matters to callers: digests use
  // lower case, ciphertext upper case.
  static std::string hex(const unsigned char* p, size_t n, bool upper) {
    std::string out;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, upper ? "%02X" : "%02x", p[i]);
      out += buf;
    }
    return out;
  }

  static std::string md5(const std::string& s) {
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    return hex(d, n, false);
  }

  static std::string aes(const std::string& in, const std::string& key, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                      reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt);
    // Padding adds 1 to 16 bytes, so 16 bytes of input become 32; the spare 32 cover that before
    // the resize trims the string.
    std::string out(in.size() + 32, '\0');
    int n = 0, m = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.data()),
                     static_cast<int>(in.size()));
    // When deciphering, this step checks the padding. A failure comes back as ordinary text, not
    // as an exception, so callers have to compare the result.
    if (EVP_CipherFinal_ex(ctx.get(), o + n, &m) != 1) return "<bad padding>";
    out.resize(n + m);
    return out;
  }

  static std::string unhex(const std::string& h) {
    std::string out;
    // A last unpaired digit is dropped, and a pair that does not start with a hex digit makes
    // std::stoi throw.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
  }

  std::string encryptHex(const std::string& plain) const {
    std::string c = aes(plain, bodyKey, true);
    return hex(reinterpret_cast<const unsigned char*>(c.data()), c.size(), true);
  }
  std::string decryptHex(const std::string& h) const { return aes(unhex(h), bodyKey, false); }

  struct Form {
    std::string body;       // the urlencoded form
    std::string signature;  // Api-Security
  };

  // The form the studio sends: body enciphered, _t and _s added, signed in key order.
  Form sign(const std::string& bodyText, const std::string& haha = "1", std::string nonce = "0a1b2c3d") const {
    const std::string t = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::string enc = encryptHex(bodyText);
    // The signed text starts with the bare haha value, then takes the fields in the order _s, _t,
    // body. The form below lists them as body, _t, _s, so the two strings are not interchangeable.
    const std::string signText = haha + "&_s=" + nonce + "&_t=" + t + "&body=" + enc;
    // The salt goes before the 32 lower-case hex digits of the inner digest, not before its raw
    // bytes.
    return Form{"body=" + enc + "&_t=" + t + "&_s=" + nonce, md5(salt + md5(signText))};
  }

  static std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
  }
};
