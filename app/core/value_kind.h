#pragma once
// Small value classes that stand in for enumerations: each wraps one constant field and is
// compared by it, so two instances made apart are equal when their fields are. Every class is
// its own type, so values of two classes never compare (it does not compile), and "no value"
// is std::optional, which is never equal to a value.
//
//   struct TaskStatus : ValueKind<TaskStatus, int> { using ValueKind::ValueKind; };

#include <utility>

template <class Self, class T>
struct ValueKind {
  using ValueType = T;
  T value{};

  constexpr ValueKind() = default;
  constexpr explicit ValueKind(T v) : value(std::move(v)) {}

  friend constexpr bool operator==(const Self& a, const Self& b) { return a.value == b.value; }
};

// A kind whose class alone decides equality: all its instances are the same value.
template <class Self>
struct SoleKind {
  friend constexpr bool operator==(const Self&, const Self&) { return true; }
};

// The "radio" kind of a tool form field.
struct RadioFieldKind : SoleKind<RadioFieldKind> {
  static constexpr const char* text = "radio";
};

// A tab of the main frame. The numbers are fixed identifiers, not the tab order.
struct TabType : ValueKind<TabType, int> {
  using ValueKind::ValueKind;
  static const TabType chat;
  static const TabType create;
  static const TabType inspire;
  static const TabType tools;
  static const TabType mine;
};
inline constexpr TabType TabType::chat{0};
inline constexpr TabType TabType::create{7};
inline constexpr TabType TabType::inspire{8};
inline constexpr TabType TabType::tools{4};
inline constexpr TabType TabType::mine{9};

// A works sub-tab of the mine page.
struct MineWorksTab : ValueKind<MineWorksTab, int> {
  using ValueKind::ValueKind;
  static const MineWorksTab videos;
  static const MineWorksTab paintings;
  static const MineWorksTab music;
  static const MineWorksTab imageTools;
  static const MineWorksTab favourites;
};
inline constexpr MineWorksTab MineWorksTab::videos{0};
inline constexpr MineWorksTab MineWorksTab::paintings{1};
inline constexpr MineWorksTab MineWorksTab::music{2};
inline constexpr MineWorksTab MineWorksTab::imageTools{3};
inline constexpr MineWorksTab MineWorksTab::favourites{4};
