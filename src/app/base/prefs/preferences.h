// The key-value preferences store of the device: texts, booleans, numbers and lists of texts,
// kept across runs. Each key has one owning repository; keys are flat (a "/" inside a key does
// not create a group).
#pragma once

#include <QStringList>
#include <QVariant>
#include <optional>

class Preferences {
 public:
  virtual ~Preferences() = default;

  // The store of the product (QSettings); tests build their own `MemoryPreferences`.
  static Preferences& instance();

  // Absent keys give std::nullopt, never a default of the store.
  virtual std::optional<QVariant> value(const QString& key) const = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual bool contains(const QString& key) const { return value(key).has_value(); }

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  void setString(const QString& key, const QString& v) { setValue(key, v); }
  void setBool(const QString& key, bool v) { setValue(key, v); }
  void setDouble(const QString& key, double v) { setValue(key, v); }
  void setInt(const QString& key, qint64 v) { setValue(key, v); }
  void setStringList(const QString& key, const QStringList& v) { setValue(key, v); }
};

// In-memory store for tests. Counts writes so that tests can see that nothing was written.
class MemoryPreferences : public Preferences {
 public:
  std::optional<QVariant> value(const QString& key) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;

  int writes() const { return _writes; }
  QVariantMap all() const { return _values; }

 private:
  QVariantMap _values;
  int _writes = 0;
};

// The product's store: QSettings in the user's configuration folder. Keys are escaped so that a
// "/" or "\" inside a key stays part of the key.
class SettingsPreferences : public Preferences {
 public:
  // An empty path uses the platform's default location for the application.
  explicit SettingsPreferences(const QString& iniPath = {});
  ~SettingsPreferences() override;
  std::optional<QVariant> value(const QString& key) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;

  static QString escapeKey(const QString& key);

 private:
  struct Impl;
  Impl* _d;
};
