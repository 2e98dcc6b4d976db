#pragma once
// The back end's side of the envelope crypto, on OpenSSL directly so that it checks the
// app's own helpers instead of repeating them.

#include <optional>
#include <string>
#include <string_view>

namespace localbackend {

// AES-ECB with PKCS7 padding; the key's length (16, 24 or 32 bytes) picks the variant.
// Upper-case hex out, either case in. nullopt on a bad key length, bad hex or bad padding.
std::optional<std::string> aesEncryptHex(std::string_view plain, std::string_view key);
std::optional<std::string> aesDecryptHex(std::string_view hex, std::string_view key);

std::string md5Hex(std::string_view bytes);  // 32 lower-case hex digits
std::string randomHex(size_t bytes);         // 2 x bytes lower-case hex digits

std::string toHex(std::string_view bytes, bool upper);
std::optional<std::string> fromHex(std::string_view hex);

// The form signature: md5(salt + md5(signText)).
std::string formSignature(std::string_view signText, std::string_view salt);

}  // namespace localbackend
