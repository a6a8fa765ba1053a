// The builder's text prompt, confirmations and template picker, offscreen over a plain window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "forms/views/fb_primitives.h"
#include "forms/views/health_form_dialogs.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_dialogs_test {

namespace {

// Goes through fromJson with just an id and a name, so the other fields get whatever that function
// gives to absent keys.
HealthFormTemplate named(const QString& id, const QString& name) {
  return HealthFormTemplate::fromJson({{"id", id.toStdString()}, {"name", name.toStdString()}});
}

class HealthFormDialogsTest : public ::testing::Test {
 protected:
  // The localizations are installed on the window before a dialog opens, because the tests find
  // buttons by their English texts.
  void SetUp() override {
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(800, 600);
    window.show();
  }

  // The tappable box that holds the text.
  static QWidget* labelled(QWidget* root, const QString& text) {
    // Returns the parent of the first exact match, since the text sits inside the box that takes
    // the click. Null means that no such text exists, which lets tests use the result as a plain
    // presence check too.
    for (FbElidedText* t : root->findChildren<FbElidedText*>()) {
      if (t->text() == text) return t->parentWidget();
    }
    return nullptr;
  }
  // Without a point the click goes to the centre. The point (0, 0) counts as null and so also
  // means the centre, which is why taps near the corner use (5, 5).
  static void tap(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
  }

  QWidget window;
};

}  // namespace

TEST_F(HealthFormDialogsTest, ThePromptAnswersTheTextAsTyped) {
  // The cases separate a confirmed empty answer from a dismissal: Save on an empty field gives an
  // empty string, while Cancel, Escape and a tap outside give no value. Two blanks come back as
  // two blanks, so trimming is left to the caller.
  const struct {
    const char* name;
    std::function<void(ModalOverlay*, QLineEdit*)> act;
    std::optional<QString> answer;
  } cases[] = {
      {"two blanks and Enter",
       [](ModalOverlay*, QLineEdit* field) {
         QTest::keyClicks(field, QStringLiteral("  "));
         QTest::keyClick(field, Qt::Key_Return);
       },
       QStringLiteral("  ")},
      {"Save on an empty field", [](ModalOverlay* o, QLineEdit*) { tap(labelled(o, QStringLiteral("Save"))); }, QString()},
      {"Cancel", [](ModalOverlay* o, QLineEdit*) { tap(labelled(o, QStringLiteral("Cancel"))); }, std::nullopt},
      {"Escape", [](ModalOverlay*, QLineEdit* field) { QTest::keyClick(field, Qt::Key_Escape); }, std::nullopt},
      {"a tap outside", [](ModalOverlay* o, QLineEdit*) { tap(o->content(), QPoint(5, 5)); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int answers = 0;
    // Starts with a text that no case expects, so a callback that never ran cannot pass for a
    // cancelled prompt.
    std::optional<QString> answer = QStringLiteral("(none yet)");
    // The QPointer turns null when the overlay is destroyed, so the test can wait for the deletion
    // without touching a dead object.
    QPointer<ModalOverlay> overlay = openHealthFormTextPromptDialog(
        &window, QStringLiteral("Question key"), QString(), QStringLiteral("snake_case"), [&](std::optional<QString> a) {
          ++answers;
          answer = a;
        });
    ASSERT_TRUE(overlay);
    auto* field = overlay->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    // Asks the window for its focus widget, which works even when the window is not the active
    // one, as can happen offscreen.
    EXPECT_EQ(window.focusWidget(), field) << "the field has the focus at once";
    EXPECT_EQ(field->placeholderText(), "snake_case");
    c.act(overlay, field);
    // Waits for both the answer and the end of the overlay, so that the next case does not find
    // the old field or buttons.
    ASSERT_TRUE(spinUntil([&] { return answers == 1 && !overlay; }));
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(HealthFormDialogsTest, ConfirmationsAnswerTrueOnlyForDelete) {
  const struct {
    const char* name;
    std::function<void(ModalOverlay*)> act;
    bool answer;
  } cases[] = {
      {"Delete", [](ModalOverlay* o) { tap(labelled(o, QStringLiteral("Delete"))); }, true},
      {"Cancel", [](ModalOverlay* o) { tap(labelled(o, QStringLiteral("Cancel"))); }, false},
      {"a tap outside", [](ModalOverlay* o) { tap(o->content(), QPoint(5, 5)); }, false},
      {"Escape", [](ModalOverlay* o) { QTest::keyClick(o->content(), Qt::Key_Escape); }, false},
  };
  // Both confirmations must behave alike, so each way of closing is tried on the question dialog
  // and then on the template dialog.
  for (const bool question : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(question ? "question: " : "template: ") + c.name);
      // Empty until the callback runs, which keeps an answer of false apart from no answer at all.
      std::optional<bool> answer;
      auto done = [&](bool a) { answer = a; };
      QPointer<ModalOverlay> overlay =
          question ? openHealthFormCustomQuestionDeleteConfirmationDialog(&window, QStringLiteral("allergy"), done)
                   : openHealthFormTemplateDeleteConfirmationDialog(&window, QStringLiteral("Mine"), done);
      c.act(overlay);
      ASSERT_TRUE(spinUntil([&] { return answer.has_value() && !overlay; }));
      EXPECT_EQ(answer, c.answer);
    }
  }
}

TEST_F(HealthFormDialogsTest, ConfirmationTextsNameTheKeyAndTheTemplate) {
  QPointer<ModalOverlay> question =
      openHealthFormCustomQuestionDeleteConfirmationDialog(&window, QStringLiteral("allergy"), [](bool) {});
  QStringList texts;
  // The title and message are QLabels, unlike the button texts, so labelled() would not find them.
  for (QLabel* label : question->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Delete question?"));
  EXPECT_TRUE(texts.contains("Remove \"allergy\" from all enabled languages? This cannot be undone."));
  // The first dialog must be gone before the second opens, so that just one overlay lies over the
  // window at a time.
  question->close();
  ASSERT_TRUE(spinUntil([&] { return !question; }));

  QPointer<ModalOverlay> tmpl = openHealthFormTemplateDeleteConfirmationDialog(&window, QStringLiteral("Mine"), [](bool) {});
  texts.clear();
  for (QLabel* label : tmpl->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Delete “Mine”? This only removes it from this device.")));
  tmpl->close();
  ASSERT_TRUE(spinUntil([&] { return !tmpl; }));
}

TEST_F(HealthFormDialogsTest, ThePickerWithoutTemplatesHasNoDivider) {
  // With default properties there is no template to list, so the single row is the one for a blank
  // form and there is nothing for a divider to separate.
  QPointer<ModalOverlay> overlay =
      openHealthFormTemplatePickerSheet(&window, HealthFormTemplatePickerProps{}, FbTokens::light());
  EXPECT_TRUE(labelled(overlay, QStringLiteral("Template")));
  EXPECT_EQ(overlay->findChildren<QWidget*>(QStringLiteral("pickerRow")).size(), 1);
  EXPECT_TRUE(labelled(overlay, QStringLiteral("New (blank)")));
  EXPECT_FALSE(overlay->findChild<QWidget*>(QStringLiteral("pickerDivider")));
  overlay->close();
  ASSERT_TRUE(spinUntil([&] { return !overlay; }));
}

TEST_F(HealthFormDialogsTest, ThePickerMarksTheCurrentTemplateAndClosesBeforeCallingBack) {
  const HealthFormTemplates templates{named("a", "First"), named("b", "Second"), named("c", "Third")};
  QStringList calls;
  // Declared before the properties because the callback captures it by reference. It is still null
  // at that point and is filled in before a row can be tapped.
  QPointer<ModalOverlay> overlay;
  HealthFormTemplatePickerProps props{QStringLiteral("b"), templates,
                                      [&] { calls << QStringLiteral("blank"); },
                                      [&](const HealthFormTemplate& t) {
                                        // Notes whether the overlay was already closing when the
                                        // callback ran, followed by the template's id, so the
                                        // order of closing and calling back can be read from the
                                        // log.
                                        calls << (overlay && overlay->isClosing() ? QStringLiteral("closing:")
                                                                                  : QStringLiteral("open:")) +
                                                     t.id;
                                      }};
  overlay = openHealthFormTemplatePickerSheet(&window, props, FbTokens::dark());
  const auto rows = overlay->findChildren<QWidget*>(QStringLiteral("pickerRow"));
  // Three templates and the blank row make four. The blank row comes first, so index 2 is the
  // second template, "b".
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(overlay->findChild<QWidget*>(QStringLiteral("pickerDivider")));
  const auto marks = overlay->findChildren<QWidget*>(QStringLiteral("currentMark"));
  ASSERT_EQ(marks.size(), 1);
  EXPECT_TRUE(rows[2]->isAncestorOf(marks.front())) << "the second template's row";

  // The callback runs during the tap itself, while the overlay is closing but not yet deleted.
  // That is why the log can be checked before the wait.
  tap(rows[2]);
  EXPECT_EQ(calls, QStringList{"closing:b"});
  ASSERT_TRUE(spinUntil([&] { return !overlay; }));

  // Dismissed: nothing is called.
  calls.clear();
  overlay = openHealthFormTemplatePickerSheet(&window, props, FbTokens::light());
  QTest::keyClick(overlay->content(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return !overlay; }));
  EXPECT_TRUE(calls.isEmpty());

  overlay = openHealthFormTemplatePickerSheet(&window, props, FbTokens::light());
  // The front row is the blank one; it calls its own callback and not the one for templates.
  tap(overlay->findChildren<QWidget*>(QStringLiteral("pickerRow")).front());
  ASSERT_TRUE(spinUntil([&] { return !overlay; }));
  EXPECT_EQ(calls, QStringList{"blank"});
}

TEST_F(HealthFormDialogsTest, ShowCompletesWithTheAnswer) {
  auto task = showHealthFormTextPromptDialog(&window, QStringLiteral("Add option"), QStringLiteral("Yes"));
  // Two layers are needed: the outer optional tells whether the task has finished, the inner one
  // whether the prompt was confirmed or dismissed.
  std::optional<std::optional<QString>> result;
  // The task and the result pointer are passed as parameters, not captured. A coroutine keeps its
  // parameters in its own frame, so they remain valid after it suspends, whereas captures would
  // live in the lambda object.
  auto runner = [](Task<std::optional<QString>> t, std::optional<std::optional<QString>>* out) -> Task<void> {
    *out = co_await std::move(t);
  };
  runner(std::move(task), &result);
  QLineEdit* field = nullptr;
  // The field is looked up in a wait loop, so the test does not rely on the prompt being open as
  // soon as the coroutine is started.
  ASSERT_TRUE(spinUntil([&] { return (field = window.findChild<QLineEdit*>()) != nullptr; }));
  EXPECT_EQ(field->text(), "Yes");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  // Return with the prefilled text untouched hands that text back. A dismissed prompt would hold
  // no value and compare unequal.
  EXPECT_EQ(*result, QStringLiteral("Yes"));
}

}  // namespace health_form_dialogs_test
