#pragma once
// The key-value settings store. Loaded once at start; reads before the load give the
// caller's default. Backed by an INI file in the app's data folder (TAVRIN_PREFS_FILE
// overrides the path, for tests and side-by-side runs), rewritten whole by replaceFile on
// every change: a write that fails (a full disk) keeps the old file and logs one line. A
// damaged file (lines that are no setting, a line or a file past its size bound) is logged
// at load, renamed beside itself ("<name>.damaged-<time>") and replaced at once by its
// good entries; a well-formed key this program does not know is no damage.

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

class Prefs {
 public:
  static Prefs& instance();

  // Opens the store; later calls do nothing. `path` empty = the default location.
  void load(const QString& path = {});
  bool isLoaded() const;
  // Closes the store (tests): reads give defaults again until the next load.
  void unload();

  QString getText(const QString& key, const QString& def = {}) const;
  bool getBool(const QString& key, bool def = false) const;
  qint64 getInt(const QString& key, qint64 def = 0) const;
  double getDouble(const QString& key, double def = 0) const;
  // The key decoded as a JSON map: nullopt when absent or empty; a stored value that is not
  // a map raises JsonTypeError.
  std::optional<QJsonObject> getJsonMap(const QString& key) const;
  // The key decoded as a JSON list of texts: empty when absent or empty; a stored value that
  // is not a list of texts raises JsonTypeError.
  QStringList getTextList(const QString& key) const;
  bool contains(const QString& key) const;
  QStringList keys() const;

  void setText(const QString& key, const QString& value);
  void setBool(const QString& key, bool value);
  void setInt(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setJsonMap(const QString& key, const QJsonObject& value);
  void setTextList(const QString& key, const QStringList& value);
  void remove(const QString& key);
  // Removes every key.
  void clear();

 private:
  Prefs();
  ~Prefs();
  struct Impl;
  std::unique_ptr<Impl> d;
};

inline Prefs& prefs() { return Prefs::instance(); }
