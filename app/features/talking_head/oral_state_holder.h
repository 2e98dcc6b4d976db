#pragma once
// A screen's state as a base listed before its logic: built before the logic binds to it,
// and destroyed only after the logic's own teardown (its running work ended) has run.

template <class State>
struct OralStateHolder {
  State state;
};
