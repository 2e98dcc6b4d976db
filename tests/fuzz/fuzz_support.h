#pragma once
// What every fuzz target shares: Qt started once (offscreen, quiet), the input read piece by
// piece, and the event loop run until a task is done.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "app/core/task.h"

namespace fuzz {

// Starts the one QApplication (a QGuiApplication-free QCoreApplication when !widgets) with
// the offscreen platform, the app log silenced and the settings in a temporary file.
void startQt(bool widgets);

// Reads an input from the front: bytes, lengths and choices; past the end everything is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? uint8_t(data_[pos_++]) : 0; }
  // Up to `most` bytes, the count taken from one byte of the input.
  QByteArray piece(size_t most);
  QByteArray rest() {
    QByteArray out(data_ + pos_, qsizetype(size_ - pos_));
    pos_ = size_;
    return out;
  }
  bool atEnd() const { return pos_ >= size_; }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Stops the run with `what` when a reader broke a promise of its own (libFuzzer keeps the
// input that did it).
void require(bool ok, const char* what);

// Runs the event loop until `task` is done (a reader that never ends is a hang libFuzzer's
// time-out reports).
void runUntilDone(const std::function<bool()>& done);

template <typename T>
T await(Task<T> task) {
  runUntilDone([&] { return task.isDone(); });
  return task.result();
}
inline void await(Task<> task) {
  runUntilDone([&] { return task.isDone(); });
}

}  // namespace fuzz

// The start of a target that needs nothing but Qt.
#define TAVRIN_FUZZ_STARTS_QT(widgets)                 \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    fuzz::startQt(widgets);                            \
    return 0;                                          \
  }
