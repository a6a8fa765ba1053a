// The search field and the labelled text input: what they report, the clear icon, the controller
// both ways, and the focus outline.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTest>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_input.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_text_field.h"
#include "ui/theme/kv_tokens.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_text_entry_test {

namespace {

using kv_test::Host;

struct Search {
  Host host;
  KvTextController controller;
  QStringList reported;
  KvSearchField* field;

  Search() {
    field = host.add(new KvSearchField(
        {.controller = &controller, .hint = QStringLiteral("Search patients"), .onChanged = [this](const QString& t) {
           reported << t;
         }}));
    field->setFixedWidth(300);
    host.show();
  }
};

TEST(KvSearchField, ReportsEveryEditAtOnce) {
  Search s;
  s.field->editor()->setFocus();
  QTest::keyClicks(s.field->editor(), QStringLiteral("an"));
  EXPECT_EQ(s.reported, (QStringList{QStringLiteral("a"), QStringLiteral("an")}));
  EXPECT_EQ(s.controller.text(), QStringLiteral("an"));
  EXPECT_EQ(s.field->height(), KvSearchField::kHeight);
}

// A hint longer than the empty field is wide is set a little smaller and shows whole (the Ukrainian
// hint of the Recordings list at the list's 360); what is typed keeps the field's size, and a hint
// that fits keeps it too.
TEST(KvSearchField, AHintTooLongForTheFieldIsSetSmallerWhileTheFieldIsEmpty) {
  const QString hint = QStringLiteral("Пошук пацієнта або персонального номера…");
  Host host;
  KvTextController controller;
  auto* field = host.add(new KvSearchField({.controller = &controller, .hint = hint}));
  field->setFixedWidth(360);
  host.show();
  KvLineEdit* editor = field->editor();
  const QFont full = kv_paint::font(editor, 14, 400);
  ASSERT_GT(QFontMetricsF(full).horizontalAdvance(hint), editor->width() - 4) << "the hint needs more than the field";
  const auto hintFits = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return QFontMetricsF(editor->font()).horizontalAdvance(hint) <= editor->width() - 4;
  };
  EXPECT_TRUE(spinUntil(hintFits)) << editor->width();
  EXPECT_GE(QFontMetricsF(editor->font()).horizontalAdvance(hint),
            QFontMetricsF(kv_paint::font(editor, 14 - KvLineEdit::kHintShrink, 400)).horizontalAdvance(hint))
      << "at most two pixels smaller";
  controller.setText(QStringLiteral("Anna"));
  EXPECT_EQ(editor->font(), full) << "typed text keeps the field's size";
  controller.setText(QString());
  EXPECT_TRUE(hintFits());

  Search s;
  EXPECT_EQ(s.field->editor()->font(), kv_paint::font(s.field->editor(), 14, 400)) << "a hint that fits keeps the size";
}

TEST(KvSearchField, TheClearIconIsThereOnlyWithTextAndReportsTheEmptyTextOnce) {
  Search s;
  EXPECT_FALSE(s.field->clearIcon()->isVisible());
  s.controller.setText(QStringLiteral("Berg"));  // set by the owner: no report
  EXPECT_TRUE(s.field->clearIcon()->isVisible());
  EXPECT_TRUE(s.reported.isEmpty());

  QTest::mouseClick(s.field->clearIcon(), Qt::LeftButton);
  EXPECT_EQ(s.reported, QStringList{QString()});
  EXPECT_TRUE(s.controller.text().isEmpty());
  EXPECT_TRUE(s.field->editor()->text().isEmpty());
  EXPECT_FALSE(s.field->clearIcon()->isVisible());
  EXPECT_TRUE(holdsFor(30, [&] { return s.reported.size() == 1; }));
}

TEST(KvTextInput, SingleLineAndMultiLineFieldsFollowTheirController) {
  Host host;
  KvTextController name(QStringLiteral("Anna"));
  KvTextController note;
  auto* single = host.add(new KvTextInput({.label = QStringLiteral("Name"), .controller = &name}));
  auto* multi = host.add(new KvTextInput({.label = QStringLiteral("Note"), .controller = &note, .maxLines = 3}));
  host.show();

  auto* line = qobject_cast<QLineEdit*>(single->editor());
  auto* area = qobject_cast<QPlainTextEdit*>(multi->editor());
  ASSERT_NE(line, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(line->text(), QStringLiteral("Anna"));

  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, QStringLiteral("Bo"));
  EXPECT_EQ(name.text(), QStringLiteral("Bo"));

  area->setFocus();
  QTest::keyClicks(area, QStringLiteral("one"));
  QTest::keyClick(area, Qt::Key_Return);
  QTest::keyClicks(area, QStringLiteral("two"));
  EXPECT_EQ(note.text(), QStringLiteral("one\ntwo")) << "a multi-line field takes line breaks";
  note.setText(QStringLiteral("set by the owner"));
  EXPECT_EQ(area->toPlainText(), QStringLiteral("set by the owner"));
  // Three lines tall whatever it holds, taller than the single-line field.
  EXPECT_GT(multi->field()->sizeHint().height(), single->field()->sizeHint().height() + 30);
}

// Fields are made before they are put in place: their text takes the colours of the theme where
// they are shown, and follows a change of theme.
TEST(KvTextInput, TheTextIsInTheColoursOfTheThemeWhereItIsShown) {
  Host host(Brightness::Dark);
  KvTextController name(QStringLiteral("Anna"));
  auto* input = new KvTextInput({.label = QStringLiteral("Name"), .controller = &name});
  host.add(input);
  host.show();
  EXPECT_EQ(input->editor()->palette().color(QPalette::Text), KvTokens::dark().text);
  EXPECT_EQ(input->editor()->palette().color(QPalette::PlaceholderText), KvTokens::dark().mutedText);
  host.setTheme(Brightness::Light);
  EXPECT_EQ(input->editor()->palette().color(QPalette::Text), KvTokens::light().text);
}

TEST(KvTextInput, TheOutlineTurnsToTheAccentWhileFocused) {
  Host host;
  KvTextController a;
  KvTextController b;
  auto* first = host.add(new KvTextInput({.label = QStringLiteral("A"), .controller = &a}));
  auto* second = host.add(new KvTextInput({.label = QStringLiteral("B"), .controller = &b}));
  host.show();
  host.root->activateWindow();
  first->editor()->setFocus();
  EXPECT_TRUE(spinUntil([&] { return first->outlineColor() == KvTokens::light().accent; }));
  EXPECT_EQ(second->outlineColor(), KvTokens::light().line);
  second->editor()->setFocus();
  EXPECT_TRUE(spinUntil([&] { return first->outlineColor() == KvTokens::light().line; }));
}

}  // namespace

}  // namespace kv_text_entry_test
