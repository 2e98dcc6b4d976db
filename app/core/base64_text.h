#pragma once
// Standard base64 (RFC 4648) texts.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

// The bytes of a base64 text; std::nullopt when the text is not base64.
std::optional<QByteArray> base64ToBytes(const QString& text);
// Those bytes read as UTF-8; std::nullopt when the text is not base64 or the bytes are not
// well-formed UTF-8.
std::optional<QString> base64ToText(const QString& text);
