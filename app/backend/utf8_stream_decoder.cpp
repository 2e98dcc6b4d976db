/*
 * Decodes one byte at a time into a partial code point kept in members, so a sequence may span
 * calls. A failure is permanent and discards the text that call had decoded.
 */
#include "app/backend/utf8_stream_decoder.h"

std::optional<QString> Utf8StreamDecoder::feed(QByteArrayView bytes) {
  if (failed_) return std::nullopt;
  QString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (need_ == 0) {
      if (b < 0x80) {
        out += QChar(char16_t(b));
        continue;
      }
      // 0xC0 and 0xC1 are refused as leads because they could only encode values below 0x80.
      if (b >= 0xC2 && b <= 0xDF) {
        cp_ = b & 0x1F;
        need_ = 1;
        min_ = 0x80;
      } else if (b >= 0xE0 && b <= 0xEF) {
        cp_ = b & 0x0F;
        need_ = 2;
        min_ = 0x800;
      } else if (b >= 0xF0 && b <= 0xF4) {
        cp_ = b & 0x07;
        need_ = 3;
        min_ = 0x10000;
      } else {
        failed_ = true;
        return std::nullopt;
      }
      continue;
    }
    if ((b & 0xC0) != 0x80) {
      failed_ = true;
      return std::nullopt;
    }
    // For E2 82 AC, cp_ goes 0x2, 0x82, 0x20AC, which passes min_ 0x800.
    cp_ = (cp_ << 6) | (b & 0x3F);
    if (--need_ == 0) {
      if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) {
        failed_ = true;
        return std::nullopt;
      }
      out += QString::fromUcs4(&cp_, 1);
    }
  }
  return out;
}
