#include "app/core/base64_text.h"

#include <QtCore/QStringDecoder>

std::optional<QByteArray> base64ToBytes(const QString& text) {
  // A character outside Latin-1 becomes "?", which is not base64 either.
  auto decoded = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

std::optional<QString> base64ToText(const QString& text) {
  const auto bytes = base64ToBytes(text);
  if (!bytes) return std::nullopt;
  // A leading byte-order mark is kept as a character, like every other code point.
  // Stateless, so a sequence cut off at the end counts as malformed too.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString result = decoder(*bytes);
  if (decoder.hasError()) return std::nullopt;
  return result;
}
