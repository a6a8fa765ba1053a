// The audit's card of the settings screen ("08"): what the audit does, the automatic-audit switch,
// one row per checklist (the built-in one first, the active one marked) and the buttons to create
// and import a checklist. The card only shows the store and reports the user's intent through its
// callbacks; the screen changes the store. It starts a load of the store when it is made and
// builds itself again after every change of the store.
#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "audits/visit_audit_records.h"

class KvIconButton;
class KvLabel;
class PillButton;
class SettingsCard;
class SettingsGlyph;
class SettingsSwitchRow;
class VisitAuditStore;

// One checklist: the radio mark, the name (with the built-in mark), the number of requirements and
// the menu. A tap on the row reports it; the menu offers edit, duplicate and delete, for the
// built-in checklist only duplicate.
class AuditProfileRow : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    VisitAuditProfile profile;
    QString activeProfileId;
    std::function<void(const VisitAuditProfile&)> onActivate;
    std::function<void(const VisitAuditProfile&)> onEdit;
    std::function<void(const VisitAuditProfile&)> onDuplicate;
    std::function<void(const VisitAuditProfile&)> onDelete;
  };

  explicit AuditProfileRow(Props props, QWidget* parent = nullptr);

  const Props& props() const { return _props; }
  bool isActive() const { return _props.profile.id == _props.activeProfileId; }
  KvLabel* nameView() const { return _name; }
  KvLabel* countView() const { return _count; }
  SettingsGlyph* radioView() const { return _radio; }
  KvIconButton* menuButton() const { return _menuButton; }
  // The open menu, or none. Its actions carry "edit", "duplicate" and "delete" as their data.
  QMenu* menu() const { return _menu; }
  void openMenu();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Props _props;
  SettingsGlyph* _radio;
  KvLabel* _name;
  KvLabel* _count;
  KvIconButton* _menuButton;
  QPointer<QMenu> _menu;
  bool _pressed = false;
};

class SettingsVisitAuditCard : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(bool)> onAutoAuditChanged;
    std::function<void(const VisitAuditProfile&)> onActivate;
    std::function<void()> onImport;
    std::function<void()> onCreate;
    std::function<void(const VisitAuditProfile&)> onEdit;
    std::function<void(const VisitAuditProfile&)> onDuplicate;
    std::function<void(const VisitAuditProfile&)> onDelete;
  };

  SettingsVisitAuditCard(VisitAuditStore& store, Callbacks callbacks, QWidget* parent = nullptr);

  SettingsCard* card() const { return _card; }
  SettingsSwitchRow* switchRow() const { return _switch; }
  const QList<AuditProfileRow*>& rows() const { return _rows; }
  PillButton* createButton() const { return _create; }
  PillButton* importButton() const { return _import; }
  // How many times the card was built.
  int builds() const { return _builds; }

 private:
  void rebuild();

  VisitAuditStore& _store;
  Callbacks _callbacks;
  SettingsCard* _card = nullptr;
  SettingsSwitchRow* _switch = nullptr;
  QList<AuditProfileRow*> _rows;
  PillButton* _create = nullptr;
  PillButton* _import = nullptr;
  int _builds = 0;
};
