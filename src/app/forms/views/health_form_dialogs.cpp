/*
 * Builds the modal dialogs and bottom sheets of the form builder and turns what the user does in
 * them into one answer. The surfaces go through openDialog, which puts a card into a SurfacePage
 * on a ModalOverlay and ties the buttons, a press beside the card and the overlay's closing to one
 * shared Settle. Settle keeps the first answer, closes the overlay and then calls the completion
 * callback, so a closing that follows finds it settled. The show functions wrap the matching open
 * function in awaitAnswer, which turns that callback into a future for a coroutine to wait on.
 * Card builders capture arguments by reference and have to run before the open call returns; the
 * handlers they leave in the widgets hold shared or copied state.
 */
#include "forms/views/health_form_dialogs.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "forms/views/fb_primitives.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/l10n/catalogue_text.h"
#include "ui/l10n/view_catalogue.h"

namespace {

const CatalogueText kCancel{&AppLocalizationsMessages::fbDialogs_cancel};
const CatalogueText kSave{&AppLocalizationsMessages::fbDialogs_save};
const CatalogueText kDelete{&AppLocalizationsMessages::fbDialogs_delete};
const CatalogueText kQuestionTitle{&AppLocalizationsMessages::fbDialogs_questionTitle};
const CatalogueText kTemplateTitle{&AppLocalizationsMessages::fbDialogs_templateTitle};
const CatalogueText kPickerTitle{&AppLocalizationsMessages::fbDialogs_pickerTitle};
const CatalogueText kNewBlank{&AppLocalizationsMessages::fbDialogs_newBlank};

// The whole overlay: the card centred (a dialog) or at the foot (a sheet); a press beside the card
// dismisses.
class SurfacePage : public QWidget {
 public:
  enum class Placement { Centre, Bottom };
  static constexpr int kDialogWidth = 400;
  static constexpr int kSheetMaxWidth = 640;
  static constexpr int kEdge = 24;

  SurfacePage(QWidget* card, Placement placement, std::function<void()> onDismiss, QWidget* parent)
      : QWidget(parent), _card(card), _placement(placement), _onDismiss(std::move(onDismiss)) {
    // The card becomes a child of the page: the page deletes it, and its geometry is in page
    // coordinates, which the press test below compares with.
    _card->setParent(this);
  }

 protected:
  // The card sits in no layout, so each resize and each showing computes its geometry anew.
  void resizeEvent(QResizeEvent*) override { place(); }
  void showEvent(QShowEvent*) override { place(); }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepting stops the press here instead of letting it travel on to the parent widget, even
    // when it dismisses nothing.
    event->accept();
    // A press that the card leaves unhandled reaches the page as well, so the position decides
    // whether it counts as beside the card.
    if (!_card->geometry().contains(event->position().toPoint()) && _onDismiss) _onDismiss();
  }

 private:
  void place() {
    if (_placement == Placement::Centre) {
      // The dialog keeps kEdge free on both sides once the window is too narrow: at a width of 420
      // it gets min(400, 420 - 48) = 372 and starts at x = 24.
      const int w = std::min(kDialogWidth, width() - 2 * kEdge);
      // A card with wrapped text is asked for its height at the width it really gets, because its
      // size hint may assume another width and so another number of lines.
      const int h = std::min(_card->hasHeightForWidth() ? _card->heightForWidth(w) : _card->sizeHint().height(),
                             height() - 2 * kEdge);
      _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    } else {
      const int w = std::min(kSheetMaxWidth, width());
      const int wanted = _card->hasHeightForWidth() ? _card->heightForWidth(w) : _card->sizeHint().height();
      // A sheet takes nine tenths of the height at most: in a window 800 high it stops at 720,
      // which leaves 80 pixels above it to press for dismissal.
      const int h = std::min(wanted, height() * 9 / 10);
      _card->setGeometry((width() - w) / 2, height() - h, w, h);
    }
  }

  QWidget* _card;
  Placement _placement;
  std::function<void()> _onDismiss;
};

// A sheet whose top corners are rounded.
class SheetCard : public QWidget {
 public:
  SheetCard(QColor fill, QColor line) : _fill(std::move(fill)), _line(std::move(line)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rectangle reaches 20 pixels below the widget, as far as the corner radius, so the
    // rounded bottom corners and the bottom line are clipped away and the sheet meets the foot of
    // the window with straight sides.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    p.setPen(QPen(_line, 1));
    p.setBrush(_fill);
    p.drawPath(path);
  }

 private:
  QColor _fill;
  QColor _line;
};

// As high as its rows, unless the window is lower: then the rows scroll.
class FitScroll : public QScrollArea {
 public:
  // QScrollArea limits its own size hint; handing on the content's full hint lets the sheet ask
  // for the height of all its rows. Before a widget is set the hint is an invalid size.
  QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
  // The zero minimum allows the layout to make the area lower than its rows when the sheet's
  // height is capped, which is when scrolling begins.
  QSize minimumSizeHint() const override { return {0, 0}; }
};

FbBox* textButton(const QString& label, const QColor& color, const QColor& fill, std::function<void()> onTap) {
  auto* button = new FbBox(FbBox::Look{fill, Qt::transparent, 1, 10}, std::move(onTap));
  button->row()->setContentsMargins(14, 8, 14, 8);
  button->row()->addWidget(new FbElidedText(label, fbFont(14, QFont::Bold), color));
  // The fixed policy keeps the button at the size of its label, so the spare width of an action
  // row goes to the stretch before the buttons.
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

QLabel* wrappedText(const QString& text, const QColor& color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);  // names a template: data, not markup
  label->setWordWrap(true);
  label->setFont(fbFont(14));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The answer of one surface, given once: by an action, or as `dismissed` when the overlay goes
// without one.
template <typename T>
struct Settle {
  // May be empty, as in the picker sheet, whose rows answer through callbacks of their own.
  std::function<void(T)> done;
  // The value given when the overlay closes without an action: false for the confirmations, no
  // value for the text prompt and the choice sheet.
  T dismissed;
  // A weak pointer: the Settle is held by handlers inside the overlay's widgets and must not own
  // the overlay in return. While it is null, an answer skips the closing.
  QPointer<ModalOverlay> overlay;
  bool settled = false;

  // Takes the value by value, so passing the Settle's own `dismissed` hands over a copy and the
  // member stays intact.
  void answer(T value) {
    if (settled) return;
    // Set before close(), because the closed signal calls answer() again with the dismissed value.
    // If the flag came later, a signal sent during close() could report a tap on Save as a cancel.
    settled = true;
    if (overlay) overlay->close();
    if (done) done(std::move(value));
  }
};

// Opens the overlay with the built card and connects every way of leaving it to the Settle. T has
// to be the answer type of the surface, and buildCard returns a card without a parent, which
// SurfacePage then adopts.
template <typename T>
ModalOverlay* openDialog(QWidget* context, std::shared_ptr<Settle<T>> settle,
                         const std::function<QWidget*(QWidget* context, const FbTokens&)>& buildCard,
                         SurfacePage::Placement placement) {
  ModalOverlay::Options options;
  options.barrierDismissible = true;
  options.slideFraction = placement == SurfacePage::Placement::Bottom ? 0.1 : 0;
  // The lambda captures everything by reference, which holds only while open() runs it; the
  // dismiss handler inside takes its own share of the Settle because it is called much later.
  ModalOverlay* overlay = ModalOverlay::open(context, options, [&](QWidget* parent) -> QWidget* {
    const FbTokens& tokens = FbTokens::of(parent);
    auto* page = new SurfacePage(buildCard(parent, tokens), placement,
                                 [settle] { settle->answer(settle->dismissed); }, parent);
    return page;
  });
  // The overlay is known only after open() returns, so the handlers reach it through the Settle
  // rather than capturing it while the card is being built.
  settle->overlay = overlay;
  // Covers a closing that no button started. After a button has answered, the settled flag turns
  // this call into nothing. With the overlay as context the connection ends when the overlay is
  // destroyed.
  QObject::connect(overlay, &ModalOverlay::closed, overlay, [settle] { settle->answer(settle->dismissed); });
  return overlay;
}

// Stacks the heading, an optional body (null leaves it out) and the actions in the order given.
// The layouts take the widgets over, so the caller must not delete them.
QWidget* dialogCard(const FbTokens& tokens, const QString& title, QWidget* body, const QList<QWidget*>& actions) {
  auto* card = new FbBox(FbBox::Look{tokens.surface, tokens.line, 1, 20});
  auto* column = card->column();
  column->setContentsMargins(22, 20, 22, 16);
  column->setSpacing(14);
  auto* heading = wrappedText(title, tokens.text);
  heading->setFont(fbFont(18, QFont::Bold));
  column->addWidget(heading);
  if (body) column->addWidget(body);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // The leading stretch pushes the actions to the trailing end of the row.
  row->addStretch(1);
  for (QWidget* action : actions) row->addWidget(action);
  column->addLayout(row);
  return card;
}

// Both delete confirmations come through here. Only the Delete button answers true; Cancel and any
// other way of closing answer false, so a dialog that goes away by itself never deletes.
ModalOverlay* openConfirmation(QWidget* context, const QString& title, const QString& text,
                               std::function<void(bool)> done) {
  auto settle = std::make_shared<Settle<bool>>(Settle<bool>{std::move(done), false});
  return openDialog<bool>(
      context, settle,
      [&](QWidget* parent, const FbTokens& tokens) {
        const QColor error = AppTheme::of(parent).colorScheme.error;
        return dialogCard(tokens, title, wrappedText(text, tokens.mutedText),
                          {textButton(kCancel.in(parent), tokens.text, Qt::transparent, [settle] { settle->answer(false); }),
                           textButton(kDelete.in(parent), error, Qt::transparent, [settle] { settle->answer(true); })});
      },
      SurfacePage::Placement::Centre);
}

// Calls `open` with a callback that fulfils a promise, then waits for it. `open` is held by
// reference: the show functions keep it as a local of their own coroutine, which stays alive until
// the answer has come.
template <typename T>
Task<T> awaitAnswer(const std::function<void(std::function<void(T)>)>& open) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  open([promise](T value) {
    // A finished promise accepts no second result. The template picker passes its callback
    // straight to the closed signal without a Settle in between, so the limit to one answer has to
    // be kept here too.
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(value));
    promise->finish();
  });
  T result = co_await future;
  co_return result;
}

}  // namespace

ModalOverlay* openHealthFormTextPromptDialog(QWidget* context, const QString& title, const QString& initial,
                                             const std::optional<QString>& hint,
                                             std::function<void(std::optional<QString>)> done) {
  using Answer = std::optional<QString>;
  // No value stands for a cancelled prompt, which keeps it apart from an empty text that was
  // saved.
  auto settle = std::make_shared<Settle<Answer>>(Settle<Answer>{std::move(done), std::nullopt});
  // Filled while the card is built and read after the overlay is open; the weak pointer reads as
  // null if the field is gone by then.
  QPointer<QLineEdit> field;
  ModalOverlay* overlay = openDialog<Answer>(
      context, settle,
      [&](QWidget* parent, const FbTokens& tokens) {
        auto* edit = new QLineEdit(initial);
        edit->setObjectName(QStringLiteral("healthFormPromptField"));
        if (hint) edit->setPlaceholderText(*hint);
        edit->setFont(fbFont(15));
        edit->setMinimumHeight(40);
        // Enter in the field gives the same answer as the Save button.
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [settle, edit] { settle->answer(edit->text()); });
        field = edit;
        return dialogCard(tokens, title, edit,
                          {textButton(kCancel.in(parent), tokens.text, Qt::transparent,
                                      [settle] { settle->answer(std::nullopt); }),
                           textButton(kSave.in(parent), Qt::white, tokens.accent, [settle, edit] {
                             // The plain pointer to the field is good here because the button and
                             // the field belong to the same card.
                             settle->answer(edit->text());
                           })});
      },
      SurfacePage::Placement::Centre);
  // Focus waits until the overlay is open: inside the builder the field has no parent yet and so
  // belongs to no window.
  if (field) field->setFocus(Qt::PopupFocusReason);
  return overlay;
}

// Takes the strings by value, so they live in the coroutine's frame while it waits; a reference
// could point to a temporary that the caller has already dropped.
Task<std::optional<QString>> showHealthFormTextPromptDialog(QWidget* context, QString title, QString initial,
                                                            std::optional<QString> hint) {
  const std::function<void(std::function<void(std::optional<QString>)>)> open =
      [&](std::function<void(std::optional<QString>)> done) {
        openHealthFormTextPromptDialog(context, title, initial, hint, std::move(done));
      };
  std::optional<QString> answer = co_await awaitAnswer<std::optional<QString>>(open);
  co_return answer;
}

ModalOverlay* openHealthFormCustomQuestionDeleteConfirmationDialog(QWidget* context, const QString& key,
                                                                   std::function<void(bool)> done) {
  // The title and the text come from the catalogue of `context`, while the button labels are
  // looked up from the overlay's page parent.
  return openConfirmation(context, kQuestionTitle.in(context),
                          l10n::catalogueFor(context).fbDialogs_questionText(key), std::move(done));
}

Task<bool> showHealthFormCustomQuestionDeleteConfirmationDialog(QWidget* context, QString key) {
  const std::function<void(std::function<void(bool)>)> open = [&](std::function<void(bool)> done) {
    openHealthFormCustomQuestionDeleteConfirmationDialog(context, key, std::move(done));
  };
  const bool answer = co_await awaitAnswer<bool>(open);
  co_return answer;
}

ModalOverlay* openHealthFormTemplateDeleteConfirmationDialog(QWidget* context, const QString& name,
                                                             std::function<void(bool)> done) {
  return openConfirmation(context, kTemplateTitle.in(context),
                          l10n::catalogueFor(context).fbDialogs_templateText(name), std::move(done));
}

// `name` only appears in the question text; the caller has to remember which template the answer
// belongs to.
Task<bool> showHealthFormTemplateDeleteConfirmationDialog(QWidget* context, QString name) {
  const std::function<void(std::function<void(bool)>)> open = [&](std::function<void(bool)> done) {
    openHealthFormTemplateDeleteConfirmationDialog(context, name, std::move(done));
  };
  const bool answer = co_await awaitAnswer<bool>(open);
  co_return answer;
}

ModalOverlay* openHealthFormTemplatePickerSheet(QWidget* context, HealthFormTemplatePickerProps props,
                                                const FbTokens& tokens) {
  // The picker answers through its callbacks; `done` only marks that the sheet has gone.
  auto settle = std::make_shared<Settle<bool>>(Settle<bool>{{}, false});
  // The row handlers outlive this call, so the props move into shared ownership instead of being
  // captured by reference.
  auto shared = std::make_shared<HealthFormTemplatePickerProps>(std::move(props));
  // A row's tap closes the sheet first, then calls back.
  auto choose = [settle](std::function<void()> callback) {
    // Settles first, which starts the closing, and calls back afterwards. A callback that opens
    // another surface therefore does so after this sheet was told to close.
    settle->answer(true);
    if (callback) callback();
  };
  return openDialog<bool>(
      context, settle,
      [&](QWidget* parent, const FbTokens&) -> QWidget* {
        // The colours come from the tokens the caller passed; the ones offered to the builder are
        // left unnamed.
        auto* sheet = new SheetCard(tokens.surface, tokens.line);
        sheet->setObjectName(QStringLiteral("healthFormTemplatePicker"));
        auto* outer = new QVBoxLayout(sheet);
        outer->setContentsMargins(0, 18, 0, 8);
        outer->setSpacing(0);
        auto* title = new FbElidedText(kPickerTitle.in(parent), fbFont(16, QFont::Bold), tokens.text);
        auto* titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(20, 0, 20, 8);
        titleRow->addWidget(title);
        outer->addLayout(titleRow);

        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // Captures by reference because it runs only while the sheet is being built; what a row
        // needs later travels in onTap.
        auto addRow = [&](const QString& icon, const QString& label, bool checked, std::function<void()> onTap) {
          auto* row = new FbBox(FbBox::Look{}, std::move(onTap));
          row->setObjectName(QStringLiteral("pickerRow"));
          auto* layout = row->row();
          layout->setContentsMargins(20, 12, 20, 12);
          layout->setSpacing(14);
          layout->addWidget(new FbIcon(icon, tokens.mutedText, 22));
          // The stretch gives the label all the spare width, so a check mark ends up at the
          // trailing edge.
          layout->addWidget(new FbElidedText(label, fbFont(15), tokens.text), 1);
          if (checked) {
            auto* mark = new FbIcon(QStringLiteral("check"), tokens.accent, 22);
            mark->setObjectName(QStringLiteral("currentMark"));
            layout->addWidget(mark);
          }
          rows->addWidget(row);
        };
        addRow(QStringLiteral("note_add"), kNewBlank.in(parent), false, [choose, shared] { choose(shared->onNewBlank); });
        // With no templates the list is the blank row alone, and a divider would separate nothing.
        if (!shared->templates.empty()) {
          auto* divider = new QWidget;
          divider->setObjectName(QStringLiteral("pickerDivider"));
          divider->setFixedHeight(1);
          divider->setAutoFillBackground(true);
          QPalette palette = divider->palette();
          palette.setColor(QPalette::Window, tokens.line);
          divider->setPalette(palette);
          rows->addWidget(divider);
        }
        for (const HealthFormTemplate& t : shared->templates) {
          // Without a currentId no row is marked, and neither is one when the id matches no
          // template.
          const bool current = shared->currentId && *shared->currentId == t.id;
          // The handler keeps its own copy of the template for onPick, next to the shared props
          // that hold the callback.
          addRow(QStringLiteral("assignment"), t.name, current, [choose, shared, t] {
            choose([shared, t] {
              if (shared->onPick) shared->onPick(t);
            });
          });
        }
        auto* scroll = new FitScroll;
        scroll->setFrameShape(QFrame::NoFrame);
        // The list is given the width of the viewport, so long names are elided instead of running
        // out sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // Cleared after setWidget, which turns the content's fill on; otherwise the theme's
        // background would cover the sheet's own colour.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        outer->addWidget(scroll, 1);
        sheet->setMinimumHeight(0);
        return sheet;
      },
      SurfacePage::Placement::Bottom);
}

Task<void> showHealthFormTemplatePickerSheet(QWidget* context, HealthFormTemplatePickerProps props,
                                             FbTokens tokens) {
  const std::function<void(std::function<void(bool)>)> open = [&](std::function<void(bool)> done) {
    // The props are moved out here, so `open` can be called only once.
    ModalOverlay* overlay = openHealthFormTemplatePickerSheet(context, std::move(props), tokens);
    // Waiting for the closed signal covers a chosen row and a dismissal alike; the value sent
    // along carries no meaning.
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [done] { done(true); });
  };
  const bool gone = co_await awaitAnswer<bool>(open);
  Q_UNUSED(gone);
}

ModalOverlay* openHealthFormChoiceSheet(QWidget* context, QList<HealthFormSheetEntry> entries,
                                        std::function<void(std::optional<int>)> done) {
  using Answer = std::optional<int>;
  auto settle = std::make_shared<Settle<Answer>>(Settle<Answer>{std::move(done), std::nullopt});
  return openDialog<Answer>(
      context, settle,
      [&](QWidget*, const FbTokens& tokens) -> QWidget* {
        auto* sheet = new SheetCard(tokens.surface, tokens.line);
        sheet->setObjectName(QStringLiteral("healthFormChoiceSheet"));
        auto* rows = new QVBoxLayout(sheet);
        rows->setContentsMargins(0, 14, 0, 10);
        rows->setSpacing(0);
        for (int i = 0; i < entries.size(); ++i) {
          const HealthFormSheetEntry& entry = entries[i];
          // The row answers its position in `entries`, counted from 0, so a tap on the third row
          // gives 2. The index is captured by value because `entry` refers to a list that is gone
          // when the tap comes.
          auto* row = new FbBox(FbBox::Look{}, [settle, i] { settle->answer(i); });
          row->setObjectName(QStringLiteral("sheetRow"));
          auto* layout = row->row();
          layout->setContentsMargins(20, 12, 20, 12);
          layout->setSpacing(14);
          const QColor color = entry.accent ? tokens.accent : tokens.text;
          // An entry without an icon gets no placeholder, so its label starts right at the row's
          // margin.
          if (!entry.icon.isEmpty()) layout->addWidget(new FbIcon(entry.icon, entry.accent ? tokens.accent : tokens.mutedText, 22));
          layout->addWidget(new FbElidedText(entry.label, fbFont(15, entry.current ? QFont::DemiBold : QFont::Normal), color), 1);
          if (entry.current) {
            auto* mark = new FbIcon(QStringLiteral("check"), tokens.accent, 22);
            mark->setObjectName(QStringLiteral("currentMark"));
            layout->addWidget(mark);
          }
          rows->addWidget(row);
        }
        return sheet;
      },
      SurfacePage::Placement::Bottom);
}
