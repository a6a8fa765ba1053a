/*
 * Builds the read-only views of one form template: the setup summary, the question list, the
 * translation table and the closing messages. A tab makes its whole widget tree in its constructor
 * and keeps no copy of the template, so a changed template needs a new tab. The tabs share a
 * width-bounded column, a card with an eyebrow on top, and a dash that stands for an absent text.
 * The question and message tabs first resolve the requested language through the template and
 * publish the code they used as a dynamic property. The switches get no change callback, so a
 * press has nothing to report; only the question rows and the add button carry a callback out.
 */
#include "forms/views/forms_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <limits>

#include "accounts/form_languages.h"
#include "forms/health_form_translation_overview.h"
#include "forms/health_question_sections.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/fb_tokens.h"
#include "forms/views/forms_page_kit.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_switch.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/symbol_icons.h"

namespace {


// A one-pixel line in the theme's line colour.
class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  // The colour is looked up at each paint instead of being stored, so the line follows the tokens
  // that hold for the widget at that moment.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), KvTokens::of(this).line);
  }
};

// A column at most `maxWidth` wide, aligned to the top left of the tab.
QVBoxLayout* boundedColumn(QWidget* tab, int maxWidth) {
  tab->setMaximumWidth(maxWidth);
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Packs the items at the top when the tab is taller than they need; without it the box layout
  // would share the spare height out among them.
  column->setAlignment(Qt::AlignTop);
  return column;
}

// Gives the text stored for `code`, or a dash when the entry is absent or empty. With
// `trimmedBlankIsMissing` a text of spaces alone gives the dash too; without it the spaces are
// returned. A text that counts as present comes back untrimmed: " Hej " stays " Hej ".
QString textOr(const OrderedMap<QString>& map, const QString& code, bool trimmedBlankIsMissing = false) {
  const QString* value = map.find(code);
  if (!value || value->isEmpty() || (trimmedBlankIsMissing && value->trimmed().isEmpty())) return QStringLiteral("—");
  return *value;
}

// A card of the kit around `content`, with the eyebrow on top.
KvCard* eyebrowCard(QWidget* parent, const QString& eyebrow, const std::function<void(QVBoxLayout*, QWidget*)>& fill) {
  auto* content = new QWidget(parent);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new KvEyebrow({.text = eyebrow}, content));
  // `fill` runs before this function returns, so the callers' lambdas may capture their locals by
  // reference. The eyebrow is already item 0 of the column at this point, which the Languages card
  // relies on.
  fill(column, content);
  return new KvCard(content, {}, parent);
}

// The title keeps its own width and the hint takes the rest. The bottom margin of 10 px is the gap
// to the first row below, since the tab's column has no spacing of its own.
QWidget* sectionHeading(QWidget* parent, const QString& title, const QString& hint) {
  auto* heading = new QWidget(parent);
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 10);
  row->setSpacing(10);
  row->addWidget(new KvEyebrow({.text = title, .color = KvColor(&KvTokens::accent)}, heading), 0, Qt::AlignVCenter);
  auto* hintText = new KvLabel({.text = hint, .fontSize = 12, .color = &KvTokens::mutedText}, heading);
  row->addWidget(hintText, 1, Qt::AlignVCenter);
  return heading;
}

}  // namespace

// ---- Setup ----

QString FormsSetupTab::captionCode(const HealthFormTemplate& form) {
  // The result is printed in the captions and is also the key for looking up the title and the
  // submit label, so a change to its case or its fallback affects both.
  return FormLanguages::firstEnabledCode(form.enabledLangs).value_or(QStringLiteral("sv")).toLower();
}

FormsSetupTab::FormsSetupTab(const HealthFormTemplate& form, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("formsSetupTab"));
  QVBoxLayout* column = boundedColumn(this, kMaxWidth);
  const QString code = captionCode(form);

  KvCard* formCard = eyebrowCard(this, l10n::catalogueFor(this).formsTabs_formCard(), [&](QVBoxLayout* inner, QWidget* owner) {
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("badge"), l10n::catalogueFor(owner).formsTabs_internalName(),
                                           form.name.isEmpty() ? QStringLiteral("—") : form.name, owner));
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("title"),
                                           l10n::catalogueFor(owner).formsTabs_patientTitle(code),
                                           textOr(form.titles, code), owner));
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("smart_button"),
                                           l10n::catalogueFor(owner).formsTabs_submitButtonIn(code),
                                           textOr(form.submitLabelByLang, code), owner));
  });
  formCard->setObjectName(QStringLiteral("formsSetupFormCard"));

  KvCard* languagesCard = eyebrowCard(this, l10n::catalogueFor(this).formsTabs_languages(), [&](QVBoxLayout* inner, QWidget* owner) {
    // Drops the 12 px set by eyebrowCard() so that the hairlines touch the rows, which bring
    // margins of 10 px above and below. The eyebrow, item 0, gets a bottom margin in place of the
    // lost spacing.
    inner->setSpacing(0);
    inner->itemAt(0)->widget()->setContentsMargins(0, 0, 0, 8);
    const KvTokens& tokens = KvTokens::of(owner);
    // The line goes before each row but the first, so four rows get three lines and none ends the
    // card.
    bool first = true;
    for (const QString& lang : FormLanguages::codes()) {
      if (!first) inner->addWidget(new Hairline(owner));
      first = false;
      auto* row = new QWidget(owner);
      // The code makes the row's name unique. The title and the switch inside carry the same names
      // in each row, so look them up within the row, not within the tab.
      row->setObjectName(QStringLiteral("formsLanguageRow_") + lang);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 10, 0, 10);
      line->setSpacing(12);
      auto* badge = new FbBox(FbBox::Look{.fill = tokens.raisedSurface, .radius = 9}, {}, row);
      badge->setFixedSize(34, 34);
      badge->row()->setContentsMargins(0, 0, 0, 0);
      auto* codeText = new FbElidedText(lang.toUpper(), fbMono(12, QFont::Bold), tokens.text, badge);
      badge->row()->addWidget(codeText, 0, Qt::AlignCenter);
      line->addWidget(badge, 0, Qt::AlignVCenter);
      auto* names = new QVBoxLayout();
      names->setSpacing(2);
      names->addWidget(new KvLabel({.text = FormLanguages::nativeName(lang), .fontSize = 14, .fontWeight = 600}, row));
      auto* title = new KvLabel(
          {.text = textOr(form.titles, lang, /*trimmedBlankIsMissing=*/true), .fontSize = 12, .color = &KvTokens::mutedText},
          row);
      title->setObjectName(QStringLiteral("formsLanguageTitle"));
      names->addWidget(title);
      line->addLayout(names, 1);
      // A language that has no entry in the map gives a null pointer and counts as switched off,
      // the same as an entry that is false.
      const bool* enabled = form.enabledLangs.find(lang);
      auto* toggle = new KvSwitch({.value = enabled && *enabled}, row);
      toggle->setObjectName(QStringLiteral("formsLanguageSwitch"));
      line->addWidget(toggle, 0, Qt::AlignVCenter);
      inner->addWidget(row);
    }
  });
  languagesCard->setObjectName(QStringLiteral("formsSetupLanguagesCard"));

  // The two-column view takes over both cards. At the tab's cap of 860 px each card gets (860 -
  // 20) / 2 = 420 px; below 720 px they are stacked.
  _columns = new FormsTwoColumn(formCard, languagesCard, FormsTwoColumn::kBreakpoint, this);
  column->addWidget(_columns);
}

// ---- Question row ----

bool FormsQuestionRow::requiredLocked(const HealthQuestion& question, bool core) {
  // Only a core question can be locked: a custom one with the key "firstname" is not. The
  // comparison is case-sensitive, so "personalid" does not match either.
  return core && (question.key == QLatin1String("firstname") || question.key == QLatin1String("lastname") ||
                  question.key == QLatin1String("personalId"));
}

bool FormsQuestionRow::countsAsRequired(const HealthQuestion& question, bool core) {
  // The lock outweighs the question's own flag: a core "firstname" with `required` false still
  // counts as required, while the same question in a custom row counts as optional.
  return requiredLocked(question, core) || question.required;
}

QString FormsQuestionRow::optionsText(const HealthQuestion& question) {
  // The row's constructor tests for this empty result to leave the options label out. With the
  // options "Ja" and "Nej" the catalogue text receives the count 2 and "Ja · Nej".
  if (question.options.isEmpty()) return {};
  // One option still reads "1 options": the page has always said it so.
  return l10n::catalogueFor(nullptr).formsTabs_optionsList(int(question.options.size()), question.options.join(QStringLiteral(" · ")));
}

FormsQuestionRow::FormsQuestionRow(const HealthQuestion& question, bool core, std::function<void()> onEdit,
                                   QWidget* parent)
    : QWidget(parent) {
  // The prefix keeps a core and a custom question with the same key apart when widgets are looked
  // up by name.
  setObjectName(core ? QStringLiteral("formsCoreRow_") + question.key : QStringLiteral("formsCustomRow_") + question.key);
  const KvTokens& tokens = KvTokens::of(parent);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new FbBox(FbBox::Look{.fill = tokens.surface, .border = tokens.line, .radius = 12}, {}, this);
  outer->addWidget(box);
  QHBoxLayout* row = box->row();
  row->setContentsMargins(14, 12, 12, 12);
  row->setSpacing(12);
  row->addWidget(new FbIcon(core ? QStringLiteral("lock") : QStringLiteral("drag_indicator"), tokens.mutedText, 18, box),
                 0, Qt::AlignVCenter);

  // The middle part puts the label above a line with the type, the key and the options. An empty
  // label is replaced by the key, which then shows twice in the row.
  auto* middle = new QVBoxLayout();
  middle->setSpacing(6);
  // The question's label whole, on as many lines as it takes.
  auto* label = kvWrapping(new KvLabel({.text = question.label.isEmpty() ? question.key : question.label,
                                        .fontSize = 14,
                                        .fontWeight = 600,
                                        .maxLines = std::numeric_limits<int>::max()},
                                       box));
  label->setObjectName(QStringLiteral("formsQuestionLabel"));
  middle->addWidget(label);
  auto* details = new QHBoxLayout();
  details->setSpacing(8);
  details->addWidget(new FormsTypePill(question, box), 0, Qt::AlignVCenter);
  auto* key = new FbElidedText(question.key, fbMono(11.5), tokens.mutedText, box);
  // The key keeps the width its text asks for, so in a narrow row it is the options that give way.
  key->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  details->addWidget(key, 0, Qt::AlignVCenter);
  const QString options = optionsText(question);
  if (!options.isEmpty()) {
    auto* optionsLabel = new KvLabel({.text = options, .fontSize = 12, .color = &KvTokens::mutedText}, box);
    optionsLabel->setObjectName(QStringLiteral("formsQuestionOptions"));
    // With the width hint ignored, a long list of options cannot widen the row; the label gets
    // just the room left by the pill and the key.
    optionsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    details->addWidget(optionsLabel, 1, Qt::AlignVCenter);
  } else {
    // Takes the place of the options label, so that the pill and the key stay at the start of the
    // line instead of spreading out.
    details->addStretch(1);
  }
  middle->addLayout(details);
  row->addLayout(middle, 1);

  // The word, its colour and the switch all come from this one value, so they agree with one
  // another. The lock is decided separately: a required core question with some other key shows
  // the switch on but not locked.
  const bool required = countsAsRequired(question, core);
  auto* state = new KvLabel({.text = required ? l10n::catalogueFor(box).formsTabs_required() : l10n::catalogueFor(box).formsTabs_optional(), .fontSize = 12,
                             .fontWeight = 600, .color = required ? KvColor(&KvTokens::accent) : KvColor(&KvTokens::mutedText)},
                            box);
  state->setObjectName(QStringLiteral("formsRequiredText"));
  row->addWidget(state, 0, Qt::AlignVCenter);
  auto* toggle = new KvSwitch({.value = required, .locked = requiredLocked(question, core)}, box);
  toggle->setObjectName(QStringLiteral("formsRequiredSwitch"));
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  // `onEdit` is used only here. For a core row it is dropped, and the Questions tab passes an
  // empty function there.
  if (!core) {
    auto* edit = new KvIconButton({.icon = kEditIcon, .onTap = std::move(onEdit), .size = 32,
                                   .tooltip = l10n::catalogueFor(box).formsTabs_editInBuilder()},
                                  box);
    edit->setObjectName(QStringLiteral("formsEditQuestion"));
    row->addWidget(edit, 0, Qt::AlignVCenter);
  }
}

// ---- Questions ----

FormsQuestionsTab::FormsQuestionsTab(const HealthFormTemplate& form, const QString& language,
                                     std::function<void()> openBuilder, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("formsQuestionsTab"));
  QVBoxLayout* column = boundedColumn(this, kMaxWidth);
  const QString shown = form.effectiveLangFor(language);
  // Records the code that was resolved, which can differ from the one asked for, so that the
  // language on show can be read from outside.
  setProperty("formsShownLanguage", shown);
  // A language without a list is treated as having an empty one. Either way the list goes through
  // withCoreFirst() before it is split, and both sections below are drawn from that result.
  const std::vector<HealthQuestion>* list = form.questionsByLang.find(shown);
  const HealthQuestionSections sections =
      HealthQuestionSections::from(withCoreFirst(list ? *list : std::vector<HealthQuestion>{}));

  column->addWidget(sectionHeading(this, l10n::catalogueFor(this).formsTabs_coreQuestions(), l10n::catalogueFor(this).formsTabs_coreQuestionsHint()));
  // The gap goes between the rows only, so three core rows get two gaps of 8 px and the 24 px
  // below stand alone before the next heading.
  for (size_t i = 0; i < sections.core().size(); ++i) {
    if (i > 0) column->addSpacing(8);
    column->addWidget(new FormsQuestionRow(sections.core()[i], /*core=*/true, {}, this));
  }
  column->addSpacing(24);
  column->addWidget(sectionHeading(this, l10n::catalogueFor(this).formsTabs_customQuestions(), l10n::catalogueFor(this).formsTabs_dragToReorder()));
  // Here the gap follows each row, because the add button comes after the last one. Without custom
  // questions there is no gap and the button sits right under the heading.
  for (const HealthQuestion& question : sections.custom()) {
    // Each row gets its own copy of the one callback. It takes no argument, so whoever opens the
    // builder is not told which row was pressed.
    column->addWidget(new FormsQuestionRow(question, /*core=*/false, openBuilder, this));
    column->addSpacing(8);
  }
  column->addWidget(new FormsDashedButton(QStringLiteral("add"), l10n::catalogueFor(this).formsTabs_addQuestion(), openBuilder, this));
}

// ---- Translations ----

QStringList FormsTranslationsTab::shownLanguages(const HealthFormTemplate& form) {
  // The headers, the cells and the missing count all take their languages from this list; they
  // have to go on sharing it for the columns and the summary to fit together.
  const QStringList enabled = FormLanguages::enabledCodes(form.enabledLangs);
  return enabled.isEmpty() ? FormLanguages::codes() : enabled;
}

QString FormsTranslationsTab::summary(const HealthFormTemplate& form) {
  const HealthFormTranslationOverview overview =
      HealthFormTranslationOverview::from(form.enabledLangs, form.questionsByLang);
  const QStringList languages = shownLanguages(form);
  int missing = 0;
  // Gaps are added up per language, so one question can count several times: two missing in one
  // language and one in another give 3.
  for (const QString& code : languages) missing += overview.missingCount(code);
  if (missing > 0) {
    return l10n::catalogueFor(nullptr).formsTabs_translationsMissing(missing);
  }
  return l10n::catalogueFor(nullptr).formsTabs_allTranslated(int(overview.totalQuestions()), int(languages.size()));
}

FormsTranslationsTab::FormsTranslationsTab(const HealthFormTemplate& form, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("formsTranslationsTab"));
  QVBoxLayout* column = boundedColumn(this, kMaxWidth);
  const KvTokens& tokens = KvTokens::of(parent);
  const QStringList languages = shownLanguages(form);
  const HealthFormTranslationOverview overview =
      HealthFormTranslationOverview::from(form.enabledLangs, form.questionsByLang);

  auto* grid = new QWidget(this);
  auto* rows = new QVBoxLayout(grid);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Each row: the first cell takes 13 parts of the width, each language cell 10.
  auto addRow = [&](QWidget* first, const QList<QWidget*>& cells, std::optional<QColor> fill) {
    // Each row is a box with a layout of its own, so nothing but equal margins, spacing and
    // stretch factors keeps the columns in line from row to row.
    auto* row = new FbBox(FbBox::Look{.fill = fill.value_or(Qt::transparent), .radius = 0}, {}, grid);
    QHBoxLayout* line = row->row();
    line->setContentsMargins(16, 11, 16, 11);
    line->setSpacing(10);
    first->setParent(row);
    // With the size hints ignored, the stretch factors alone divide the width. In a row of 860 px
    // with three languages, 860 - 32 - 30 = 798 px are split into 13 + 3 × 10 = 43 parts: about
    // 241 px for the first cell and 186 px for each language.
    first->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(first, 13);
    for (QWidget* cell : cells) {
      cell->setParent(row);
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      line->addWidget(cell, 10);
    }
    rows->addWidget(row);
    return row;
  };

  QList<QWidget*> headers;
  for (const QString& code : languages)
    headers << new KvLabel({.text = FormLanguages::nativeName(code), .fontSize = 12, .fontWeight = 700, .color = &KvTokens::mutedText}, grid);
  addRow(new KvLabel({.text = l10n::catalogueFor(grid).formsTabs_questionColumn(), .fontSize = 12, .fontWeight = 700, .color = &KvTokens::mutedText}, grid),
         headers, tokens.raisedSurface)
      ->setObjectName(QStringLiteral("formsTranslationsHeader"));

  for (const HealthQuestion& base : overview.baseQuestions()) {
    // Unlike in the Languages card, the first row gets a line as well, because the header stands
    // above it.
    rows->addWidget(new Hairline(grid));
    QList<QWidget*> cells;
    for (const QString& code : languages) {
      const QString label = overview.labelFor(code, base.key);
      // Blanks alone count as missing, and the icon, colour, name and text of the cell all follow
      // from this value. The totals under the table come from missingCount() instead, so the two
      // rules have to agree for the table and the summary to match.
      const bool missing = label.trimmed().isEmpty();
      auto* cell = new QWidget(grid);
      cell->setObjectName(missing ? QStringLiteral("formsCellMissing") : QStringLiteral("formsCellPresent"));
      auto* line = new QHBoxLayout(cell);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(6);
      line->addWidget(new FbIcon(missing ? QStringLiteral("error") : QStringLiteral("check_circle"),
                                 missing ? tokens.amber : tokens.sage, 12, cell),
                      0, Qt::AlignVCenter);
      auto* text = missing ? new KvLabel({.text = l10n::catalogueFor(cell).formsTabs_missing(), .fontSize = 13, .color = &KvTokens::mutedText,
                                          .italic = true},
                                         cell)
                           : new KvLabel({.text = label, .fontSize = 13}, cell);
      // Lets the text shrink to the room beside the icon, however long the label is.
      text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      line->addWidget(text, 1, Qt::AlignVCenter);
      cells << cell;
    }
    addRow(new FbElidedText(base.key, fbMono(12), tokens.text, grid), cells, std::nullopt)
        ->setObjectName(QStringLiteral("formsTranslationsRow_") + base.key);
  }

  // Without padding the header's fill and the hairlines run to the edges of the card.
  auto* card = new KvCard(grid, {.padding = QMargins(0, 0, 0, 0), .clip = true}, this);
  card->setObjectName(QStringLiteral("formsTranslationsCard"));
  column->addWidget(card);
  column->addSpacing(14);

  // The same sum as in summary(), needed again to choose the icon and the colour. Change both
  // together, or an amber icon could stand beside the text that says all is translated.
  int missing = 0;
  for (const QString& code : languages) missing += overview.missingCount(code);
  auto* line = new QHBoxLayout();
  line->setSpacing(8);
  line->addWidget(new FbIcon(missing > 0 ? QStringLiteral("error") : QStringLiteral("check_circle"),
                             missing > 0 ? tokens.amber : tokens.sage, 16, this),
                  0, Qt::AlignVCenter);
  auto* summaryText = new KvLabel(
      {.text = summary(form), .fontSize = 13, .fontWeight = 600,
       .color = missing > 0 ? KvColor(&KvTokens::amber) : KvColor(&KvTokens::sage)},
      this);
  summaryText->setObjectName(QStringLiteral("formsTranslationsSummary"));
  line->addWidget(summaryText, 1, Qt::AlignVCenter);
  column->addLayout(line);
}

// ---- Messages ----

FormsMessagesTab::FormsMessagesTab(const HealthFormTemplate& form, const QString& language, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("formsMessagesTab"));
  QVBoxLayout* column = boundedColumn(this, kMaxWidth);
  const QString shown = form.effectiveLangFor(language);
  setProperty("formsShownLanguage", shown);
  const KvTokens& tokens = KvTokens::of(parent);
  // Both pointers are null when the language has no entry. The raw values are kept because the
  // preview falls back differently from the fields: an absent heading shows the default one and an
  // absent body shows nothing, where the fields show a dash.
  const QString* heading = form.thankYouHeadingByLang.find(shown);
  const QString* body = form.thankYouBodyByLang.find(shown);

  KvCard* card = eyebrowCard(this, l10n::catalogueFor(this).formsTabs_afterSubmission(FormLanguages::nativeName(shown)),
                             [&](QVBoxLayout* inner, QWidget* owner) {
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("celebration"), l10n::catalogueFor(owner).formsTabs_thanksHeading(),
                                           textOr(form.thankYouHeadingByLang, shown), owner));
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("chat"), l10n::catalogueFor(owner).formsTabs_thanksMessage(),
                                           textOr(form.thankYouBodyByLang, shown), owner));
    inner->addWidget(new FormsFieldDisplay(QStringLiteral("smart_button"), l10n::catalogueFor(owner).formsTabs_submitButton(),
                                           textOr(form.submitLabelByLang, shown), owner));
    auto* preview = new FbBox(FbBox::Look{.fill = tokens.raisedSurface, .radius = 14}, {}, owner);
    preview->setObjectName(QStringLiteral("formsThanksPreview"));
    QVBoxLayout* texts = preview->column();
    texts->setContentsMargins(20, 24, 20, 24);
    texts->setSpacing(8);
    auto* title = new QLabel(heading && !heading->isEmpty() ? *heading : l10n::catalogueFor(owner).fbPreview_defaultThanksHeading(), preview);
    title->setObjectName(QStringLiteral("formsThanksHeading"));
    // The texts come from the template and are shown letter for letter; with automatic detection
    // QLabel could render something like "<b>" as markup.
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(fbFont(19, QFont::Bold));
    // This palette is used again for the message below, so that both texts have the same colour.
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, tokens.text);
    title->setPalette(palette);
    texts->addWidget(title);
    auto* message = new QLabel(body ? *body : QString(), preview);
    message->setTextFormat(Qt::PlainText);
    message->setObjectName(QStringLiteral("formsThanksBody"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(fbFont(13));
    message->setPalette(palette);
    texts->addWidget(message);
    // Adds to the column's spacing of 12 px, so the preview starts 16 px below the last field.
    inner->addSpacing(4);
    inner->addWidget(preview);
  });
  card->setObjectName(QStringLiteral("formsMessagesCard"));
  column->addWidget(card);
}
