#include "app/core/hex_color.h"

#include <QtCore/QRegularExpression>

#include <stdexcept>

QColor hexToColor(const QString& text) {
  if (text.isEmpty()) throw std::out_of_range("hexToColor: empty colour text");
  const QStringView digits = QStringView(text).mid(1);
  // At most 64 bits, as the integer parse reads them.
  if (digits.isEmpty() || digits.size() > 16)
    throw std::invalid_argument("hexToColor: not a hexadecimal colour");
  quint64 value = 0;
  for (QChar c : digits) {
    const int d = c >= u'0' && c <= u'9'   ? c.unicode() - u'0'
                  : c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                           : -1;
    if (d < 0) throw std::invalid_argument("hexToColor: not a hexadecimal colour");
    value = (value << 4) | quint64(d);
  }
  if (text.size() == 7) value += 0xFF000000ull;
  // The alpha byte is replaced: the colour is always opaque.
  return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), 255);
}

std::optional<QColor> tryHexToColor(const QString& text) {
  // hexToColor drops the first character unread, so a name such as "red" would read "ed" as
  // a dark blue: only a text that begins with "#" is a colour here.
  if (!text.startsWith(u'#')) return std::nullopt;
  try {
    return hexToColor(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isHexColor(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  return pattern.match(text).hasMatch();
}
