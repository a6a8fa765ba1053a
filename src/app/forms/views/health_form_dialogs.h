// The builder's modal surfaces: a one-line text prompt, the confirmations of deleting a custom
// question and a template, and the template picker sheet. None changes the template: the page
// acts on what they answer. A tap outside, Escape and Cancel answer nothing (the confirmations:
// false); the picker calls back only for a chosen row, after it has started to close.
//
// Each surface has an `open…` form that takes a completion callback and returns the overlay it
// opened, and a `show…` form that completes with the answer.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "forms/health_form_template_selection.h"
#include "forms/views/fb_tokens.h"

class ModalOverlay;
class QWidget;

ModalOverlay* openHealthFormTextPromptDialog(QWidget* context, const QString& title, const QString& initial,
                                             const std::optional<QString>& hint,
                                             std::function<void(std::optional<QString>)> done);
// The text exactly as typed (blanks too), or none when cancelled.
Task<std::optional<QString>> showHealthFormTextPromptDialog(QWidget* context, QString title, QString initial = {},
                                                            std::optional<QString> hint = std::nullopt);

ModalOverlay* openHealthFormCustomQuestionDeleteConfirmationDialog(QWidget* context, const QString& key,
                                                                   std::function<void(bool)> done);
Task<bool> showHealthFormCustomQuestionDeleteConfirmationDialog(QWidget* context, QString key);

ModalOverlay* openHealthFormTemplateDeleteConfirmationDialog(QWidget* context, const QString& name,
                                                             std::function<void(bool)> done);
Task<bool> showHealthFormTemplateDeleteConfirmationDialog(QWidget* context, QString name);

struct HealthFormTemplatePickerProps {
  std::optional<QString> currentId;
  HealthFormTemplates templates;
  std::function<void()> onNewBlank;
  std::function<void(const HealthFormTemplate&)> onPick;
};

// A bottom sheet as high as its content; a list taller than the window scrolls inside it.
ModalOverlay* openHealthFormTemplatePickerSheet(QWidget* context, HealthFormTemplatePickerProps props,
                                                const FbTokens& tokens);
// Completes when the sheet has closed.
Task<void> showHealthFormTemplatePickerSheet(QWidget* context, HealthFormTemplatePickerProps props,
                                             FbTokens tokens);

// One row of a choice sheet: an optional icon, the label, a check mark in the accent colour for the
// current choice, and icon and label in the accent colour when `accent` is set.
struct HealthFormSheetEntry {
  QString icon;
  QString label;
  bool current = false;
  bool accent = false;
};

// A bottom sheet of entries (the question card's type picker, more menu and input type picker). A
// tap closes it and answers the entry's position; a dismissal answers nothing.
ModalOverlay* openHealthFormChoiceSheet(QWidget* context, QList<HealthFormSheetEntry> entries,
                                        std::function<void(std::optional<int>)> done);
