#include "app/core/modal_tracker.h"

ModalTracker& ModalTracker::instance() {
  static ModalTracker* tracker = new ModalTracker();  // lives for the whole process
  return *tracker;
}
