#pragma once
// UTF-8 decoding across chunk boundaries: a sequence split between two chunks is completed
// by the next one. Malformed input (a bad lead or continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, or a sequence cut off at the end) is an error.

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <optional>

class Utf8StreamDecoder {
 public:
  // The text of the complete sequences so far; nullopt once the input is malformed.
  std::optional<QString> feed(QByteArrayView bytes);
  // False when the input ended inside a sequence (or was malformed before).
  bool finish() const { return !failed_ && need_ == 0; }
  bool failed() const { return failed_; }

 private:
  char32_t cp_ = 0;
  int need_ = 0;     // continuation bytes still expected
  char32_t min_ = 0; // smallest value the current sequence may encode
  bool failed_ = false;
};
