// The component kit on one page, in a real window on an X server, for a look by eye: every view of
// the kit in its variants, in the light and the dark theme, and in Arabic from right to left, once
// bare and once with the modal dialog open. scripts/lib/kv_gallery.sh runs it under xvfb-run and
// names the folder for the pictures of the whole screen.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>

#include "support/async_test.h"
#include "ui/kv/kv_avatar.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_logo_mark.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_switch.h"
#include "ui/kv/kv_wave.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/material_symbols.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace kv_gallery {

namespace {

// The gallery's own sample texts (not the product's), in English and in Arabic.
struct Texts {
  // The two constants below fill these fields by position, and all of them are QString, so a
  // swapped or forgotten text still compiles and only shows up in the picture. A new field needs
  // its text at the same place in both constants.
  QString eyebrow, title, subtitle, record, buttons, save, cancel, remove, deleteAll, small, idle, status, done,
      summarizing, recording, failed, people, segmented, onDevice, cloud, team, teamWhy, day, week, search, searchText,
      inputs, name, nameText, note, noteText, waves, cardTitle, cardBody, modalTitle, modalEyebrow, modalBody, sign;
};

const Texts kEnglish{
    QStringLiteral("Design kit"), QStringLiteral("Component gallery"),
    QStringLiteral("Every view of the kit, drawn from the theme's tokens"), QStringLiteral("New recording"),
    QStringLiteral("Buttons"), QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Delete"),
    QStringLiteral("Delete all"), QStringLiteral("Open schedule"), QStringLiteral("No action"),
    QStringLiteral("Status and people"), QStringLiteral("Done"), QStringLiteral("Summarizing"),
    QStringLiteral("Recording"), QStringLiteral("Failed"), QStringLiteral("Anna Berg"), QStringLiteral("Segmented"),
    QStringLiteral("On-device"), QStringLiteral("Cloud · Plus"), QStringLiteral("Team"),
    QStringLiteral("Ask your administrator"), QStringLiteral("Day"), QStringLiteral("Week"),
    QStringLiteral("Search patients"), QStringLiteral("Berg"), QStringLiteral("Text entry"), QStringLiteral("Name"),
    QStringLiteral("Anna Berg"), QStringLiteral("Addendum"),
    QStringLiteral("Patient called back: the pain has eased since the visit."), QStringLiteral("Waves and switches"),
    QStringLiteral("A card you can open"), QStringLiteral("Hover shows the accent border; the content is clipped."),
    QStringLiteral("Sign the note"), QStringLiteral("Signature"),
    QStringLiteral("Once signed, the note can only be amended with an addendum."), QStringLiteral("Sign")};

// Same order as the English texts, though the lines break elsewhere. Count the entries, not the
// lines, when matching the two.
const Texts kArabic{
    QStringLiteral("مجموعة التصميم"), QStringLiteral("معرض المكونات"), QStringLiteral("كل عناصر المجموعة بألوان السمة"),
    QStringLiteral("تسجيل جديد"), QStringLiteral("الأزرار"), QStringLiteral("حفظ"), QStringLiteral("إلغاء"),
    QStringLiteral("حذف"), QStringLiteral("حذف الكل"), QStringLiteral("فتح الجدول"), QStringLiteral("بدون إجراء"),
    QStringLiteral("الحالة والأشخاص"), QStringLiteral("تم"), QStringLiteral("جارٍ التلخيص"), QStringLiteral("جارٍ التسجيل"),
    QStringLiteral("فشل"), QStringLiteral("آنا بيرغ"), QStringLiteral("التبديل المقسم"), QStringLiteral("على الجهاز"),
    QStringLiteral("السحابة · بلس"), QStringLiteral("الفريق"), QStringLiteral("اسأل المسؤول"), QStringLiteral("يوم"),
    QStringLiteral("أسبوع"), QStringLiteral("ابحث عن المرضى"), QStringLiteral("بيرغ"), QStringLiteral("إدخال النص"),
    QStringLiteral("الاسم"), QStringLiteral("آنا بيرغ"), QStringLiteral("ملحق"),
    QStringLiteral("اتصل المريض: خف الألم منذ الزيارة."), QStringLiteral("الموجات والمفاتيح"),
    QStringLiteral("بطاقة قابلة للفتح"), QStringLiteral("يظهر الإطار الملون عند التمرير؛ المحتوى مقصوص."),
    QStringLiteral("توقيع الملاحظة"), QStringLiteral("التوقيع"), QStringLiteral("بعد التوقيع لا يمكن تعديل الملاحظة إلا بملحق."),
    QStringLiteral("توقيع")};

constexpr SymbolIcon kMic{0xE029};
constexpr SymbolIcon kSettings{0xE8B8};
constexpr SymbolIcon kCalendar{0xEBCC};
constexpr SymbolIcon kDelete{0xE872};
constexpr SymbolIcon kCheck{0xE86C};
constexpr SymbolIcon kSummarize{0xE1B8};
constexpr SymbolIcon kError{0xE000};
// Of these constants only the two arrows set the second field; the others leave it at its default.
// Glyph hands the layout direction to the painter along with the icon.
constexpr SymbolIcon kArrowBack{0xE5C4, true};
constexpr SymbolIcon kArrowForward{0xE5C8, true};

// A glyph of the icon font as the sidebar draws it: outlined, or filled when selected.
class Glyph : public QWidget {
 public:
  // The fixed size goes with the rectangle in paintEvent: 1.5 + 21 + 1.5 = 24, so the glyph sits
  // in the middle with an even margin. Change the two together.
  Glyph(SymbolIcon icon, bool filled) : _icon(icon), _filled(filled) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The tokens are looked up at paint time because row() receives each Glyph without a parent.
    // In the constructor it would not yet belong to the window that carries the theme.
    const KvTokens& t = KvTokens::of(this);
    material_symbols::paint(painter, QRectF(1.5, 1.5, 21, 21), _icon, _filled ? t.accent : t.mutedText, layoutDirection(),
                            _filled);
  }

 private:
  SymbolIcon _icon;
  bool _filled;
};

// Wraps a layout in a titled card and returns the card without a parent, for the grid to adopt.
// The content must not belong to another layout or widget yet, since addLayout takes it over
// together with its widgets.
QWidget* section(const QString& title, QLayout* content) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(new KvEyebrow({.text = title}));
  column->addLayout(content);
  // Cards in one grid row get the same height. The stretch keeps the content of the shorter one at
  // the top instead of spreading it out.
  column->addStretch(1);
  return new KvCard(body, {.padding = QMargins(20, 20, 20, 20)});
}

// Lines up freshly made widgets, which have no parent until the returned layout ends up in a
// section. The caller has to add the layout somewhere, or neither it nor the widgets will have an
// owner.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = 10) {
  auto* r = new QHBoxLayout();
  r->setSpacing(spacing);
  // Centring keeps each widget at its own height, so avatars of 32, 36 and 44 pixels share a
  // middle line instead of being stretched to the tallest.
  for (QWidget* w : widgets) r->addWidget(w, 0, Qt::AlignVCenter);
  // The closing stretch packs the widgets at the leading edge, which is the right one in the
  // Arabic look.
  r->addStretch(1);
  return r;
}

// The three controllers are members because the inputs on the page are handed their addresses.
// They have to stay in place for as long as the inputs use them.
struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  KvTextController search;
  KvTextController name;
  KvTextController note;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    // Only the theme is installed here, no localizations: the sample words come from Texts.
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    search.setText(x.searchText);
    name.setText(x.nameText);
    note.setText(x.noteText);

    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new KvPageHeader(
        {.eyebrow = x.eyebrow,
         .title = x.title,
         .subtitle = x.subtitle,
         .actions = {new KvIconButton({.icon = kSettings, .onTap = [] {}, .tooltip = x.eyebrow}),
                     new KvButton({.label = x.record, .icon = kMic, .onPressed = [] {}, .primary = true})}}));

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(12);
    buttons->addLayout(row({new KvButton({.label = x.save, .icon = kCheck, .onPressed = [] {}, .primary = true}),
                            new KvButton({.label = x.cancel, .onPressed = [] {}}),
                            new KvButton({.label = x.remove, .icon = kDelete, .onPressed = [] {}, .destructive = true})}));
    buttons->addLayout(row({new KvButton({.label = x.deleteAll, .onPressed = [] {}, .primary = true, .destructive = true}),
                            new KvButton({.label = x.small, .icon = kCalendar, .onPressed = [] {}, .small = true}),
                            new KvButton({.label = x.idle})}));
    buttons->addLayout(row({new KvIconButton({.icon = kArrowBack, .onTap = [] {}}),
                            new KvIconButton({.icon = kArrowForward, .onTap = [] {}, .size = 34}),
                            new KvIconButton({.icon = kSettings, .size = 32})}));
    grid->addWidget(section(x.buttons, buttons), 0, 0);

    auto* status = new QVBoxLayout();
    status->setSpacing(12);
    // The colours are pointers to members of KvTokens, so a chip names a token and not a fixed
    // colour. The same line therefore serves both the light and the dark theme.
    status->addLayout(row({new KvStateChip({.label = x.done, .icon = kCheck, .color = &KvTokens::sage}),
                           new KvStateChip({.label = x.summarizing, .icon = kSummarize, .color = &KvTokens::amber}),
                           new KvStateChip({.label = x.recording, .icon = kMic, .color = &KvTokens::accent, .pulsing = true}),
                           new KvStateChip({.label = x.failed, .icon = kError, .color = &KvTokens::blue})}));
    status->addLayout(row({new KvAvatar({.name = x.people, .size = 32}), new KvAvatar({.name = x.people, .size = 36}),
                           new KvAvatar({.name = x.people, .size = 44}), new KvAvatar({.name = QString(), .size = 44}),
                           new KvLogoMark({.size = 20}), new KvLogoMark({.size = 52})}));
    status->addLayout(row({new KvSpinner({.color = &KvTokens::accent, .size = 30}),
                           new KvSpinner({.color = &KvTokens::mutedText, .size = 26}),
                           new KvSpinner({.color = &KvTokens::sage, .size = 18}),
                           new KvEyebrow({.text = x.status, .color = KvColor(&KvTokens::accent)}),
                           new KvEyebrow({.text = x.recording, .fontSize = 10})}));
    // Each of the three icons appears as a pair, first outlined in the muted text colour, then
    // filled in the accent colour.
    status->addLayout(row({new Glyph({0xE9B0}, false), new Glyph({0xE9B0}, true), new Glyph({0xEBCC}, false),
                           new Glyph({0xEBCC}, true), new Glyph({0xE9BA, true}, false), new Glyph({0xE9BA, true}, true)}));
    grid->addWidget(section(x.status, status), 0, 1);

    auto* segmented = new QVBoxLayout();
    segmented->setSpacing(12);
    segmented->addLayout(row({new KvSegmented({.tabs = {{.id = QStringLiteral("free"), .label = x.onDevice, .icon = {0xE932}},
                                                         {.id = QStringLiteral("plus"), .label = x.cloud, .icon = {0xF15C}}},
                                               .selectedId = QStringLiteral("free"),
                                               .onChanged = [](const QString&) {}})}));
    segmented->addLayout(row({new KvSegmented({.tabs = {{.id = QStringLiteral("day"), .label = x.day},
                                                         {.id = QStringLiteral("week"), .label = x.week},
                                                         {.id = QStringLiteral("team"), .label = x.team, .disabled = true,
                                                          .disabledTooltip = x.teamWhy}},
                                               .selectedId = QStringLiteral("week"),
                                               .onChanged = [](const QString&) {}})}));
    auto* expanded = new KvSegmented({.tabs = {{.id = QStringLiteral("a"), .label = x.day},
                                               {.id = QStringLiteral("b"), .label = x.week},
                                               {.id = QStringLiteral("c"), .label = x.team}},
                                      .selectedId = QStringLiteral("none"),
                                      .onChanged = [](const QString&) {},
                                      .expand = true});
    // Added straight to the column and not through row(), whose closing stretch would take the
    // width this control is meant to fill.
    segmented->addWidget(expanded);
    grid->addWidget(section(x.segmented, segmented), 1, 0);

    auto* entry = new QVBoxLayout();
    entry->setSpacing(12);
    entry->addWidget(new KvSearchField({.controller = &search, .hint = x.search, .onChanged = [](const QString&) {}}));
    entry->addWidget(new KvTextInput({.label = x.name, .controller = &name, .hint = x.name}));
    entry->addWidget(new KvTextInput({.label = x.note, .controller = &note, .hint = x.note, .maxLines = 3}));
    grid->addWidget(section(x.inputs, entry), 1, 1);

    auto* waves = new QVBoxLayout();
    waves->setSpacing(12);
    waves->addWidget(new KvStaticWave({.color = &KvTokens::accent, .bars = 56, .height = 44, .pattern = 4}));
    waves->addWidget(new KvStaticWave({.color = &KvTokens::accent, .bars = 64, .height = 30, .pattern = 2, .animate = true}));
    // Covers on and off twice, first with a tap handler and then locked without one.
    waves->addLayout(row({new KvSwitch({.value = true, .onTap = [] {}}), new KvSwitch({.value = false, .onTap = [] {}}),
                          new KvSwitch({.value = true, .locked = true}), new KvSwitch({.value = false, .locked = true})}));
    grid->addWidget(section(x.waves, waves), 2, 0);

    auto* cardBody = new QWidget();
    auto* cardColumn = new QVBoxLayout(cardBody);
    // The card below has no padding either, so the wave band runs right to the card's edge, where
    // clip can be seen at work. The texts bring their own margins instead.
    cardColumn->setContentsMargins(0, 0, 0, 0);
    auto* band = new KvStaticWave({.color = &KvTokens::blue, .bars = 40, .height = 36, .pattern = 7});
    cardColumn->addWidget(band);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(20, 12, 20, 20);
    texts->addWidget(new KvLabel({.text = x.cardTitle, .fontSize = 16, .fontWeight = 700}));
    texts->addWidget(new KvLabel({.text = x.cardBody, .color = &KvTokens::mutedText, .maxLines = 2}));
    cardColumn->addLayout(texts);
    // Has to stay the last KvCard added to the page, because main finds the card to hover as the
    // last one in findChildren. A card added after it would get the pointer instead.
    grid->addWidget(new KvCard(cardBody, {.padding = QMargins(), .onTap = [] {}, .clip = true}), 2, 1);
    column->addLayout(grid);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KvPaneScroll(new KvPageBody(page)));
    window->setGeometry(0, 0, 1280, 900);
  }
};

// A coroutine that is suspended while the dialog is open. The texts are taken by value so that
// they live in its frame, and the two builders keep copies of their own. The anchor is only a
// pointer and has to outlive the dialog.
Task<void> openSignDialog(QWidget* anchor, Texts x) {
  std::function<QWidget*(const KvModalRoute<bool>&)> body = [x](const KvModalRoute<bool>& route) {
    auto* w = new QWidget(route.context());
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new KvLabel({.text = x.modalBody, .color = &KvTokens::mutedText, .maxLines = 3}));
    // Parented to the dialog's body, so it lasts as long as the input that uses it and is deleted
    // with it.
    auto* controller = new KvTextController(x.nameText, w);
    column->addWidget(new KvTextInput({.label = x.name, .controller = controller}));
    return w;
  };
  KvModalOptions<bool> options;
  options.eyebrow = x.modalEyebrow;
  options.actionsBuilder = [x](const KvModalRoute<bool>& route) {
    // The handlers run long after the builder has returned, so they copy route instead of holding
    // on to the reference.
    return QList<QWidget*>{new KvButton({.label = x.cancel, .onPressed = [route] { route.dismiss(); }}),
                           new KvButton({.label = x.sign, .icon = kCheck, .onPressed = [route] { route.pop(true); },
                                         .primary = true})};
  };
  // Signing yields true through pop(true). The gallery itself presses neither button: main closes
  // the page with nullopt, and the result is not used.
  const std::optional<bool> signedNote = co_await showKvModal<bool>(anchor, body, x.modalTitle, options);
  Q_UNUSED(signedNote);
}

// The window is on the screen and has drawn itself, with the icon font and the fonts in place.
}  // namespace

// Takes two pictures per look, the page with a hovered card and then the open dialog. Exits with 2
// without a picture folder, 1 after a failure and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "kv_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  // The parameter has the same name as the gallery namespace. Calls such as gallery::shoot still
  // reach the namespace, because a name in front of :: is never looked up as a variable.
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& gallery, const auto& v) {
    // The tappable card as the pointer rests on it.
    const QList<KvCard*> cards = gallery.window->findChildren<KvCard*>();
    QTest::mouseMove(cards.last(), cards.last()->rect().center());
    // Waits for the border to reach the accent colour as well as for the hover state, so the
    // picture shows the finished look. The result is ignored: after three seconds the picture is
    // taken anyway.
    spinUntil([&] { return cards.last()->isHovered() && cards.last()->borderColor() == KvTokens::of(cards.last()).accent; }, 3000);
    bool saved = gallery::shoot(folder, QStringLiteral("gallery-%1").arg(QString::fromLatin1(v.name)));

    detach(openSignDialog(gallery.window.get(), *v.texts), "gallery dialog");
    // Searched for straight after detach, with no wait between, so the coroutine must have put up
    // the dialog before its first suspension. If no page is found, the look counts as failed.
    KvModalPage* page = KvModalPage::find(gallery.window.get());
    // The null check comes first so that the wait never touches a missing page. Ready means that
    // the backdrop is blurred and the page no longer carries a graphics effect.
    if (!page || !spinUntil([&] { return page->backdropBlurred() && !page->graphicsEffect(); }, 10000)) {
      std::fprintf(stderr, "the dialog did not settle\n");
      return false;
    }
    saved &= gallery::shoot(folder, QStringLiteral("modal-%1").arg(QString::fromLatin1(v.name)));
    page->close(std::nullopt);
    // Lets the event loop remove the page before the callback returns, so that the dialog is gone
    // before showEach carries on. Running out of time here does not change the result.
    spinUntil([&] { return KvModalPage::find(gallery.window.get()) == nullptr; }, 3000);
    return saved;
  });
  return ok ? 0 : 1;
}

}  // namespace kv_gallery
