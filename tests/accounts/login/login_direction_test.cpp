// What right-to-left and typed text change in the card's controls: the provider buttons keep their
// icon and text together in the middle in both directions, and typed text starts after a field's
// leading icon.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "accounts/login/login_input_field.h"
#include "accounts/login/login_test_window.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_direction_test {

namespace {

// Where a button's picture differs from its own background along its middle: the first and last
// such column, and the widest run of background between them.
struct Ink {
  int left = -1;
  int right = -1;
  int widestGap = 0;
};

Ink inkOf(QWidget* button) {
  const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int middle = image.height() / 2;
  const QColor background = image.pixelColor(20, middle);  // inside the padding, beside any content
  Ink ink;
  int lastInk = -1;
  for (int x = 0; x < image.width(); ++x) {
    bool inked = false;
    for (int y = middle - 10; y <= middle + 10 && !inked; ++y) {
      const QColor c = image.pixelColor(x, y);
      inked = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                  qAbs(c.blue() - background.blue()) > 90;
    }
    if (!inked) continue;
    if (ink.left < 0) ink.left = x;
    if (lastInk >= 0) ink.widestGap = qMax(ink.widestGap, x - lastInk - 1);
    ink.right = lastInk = x;
  }
  return ink;
}

TEST(LoginDirection, TheProviderButtonsKeepIconAndTextTogetherInTheMiddle) {
  for (const char* language : {"en", "ar"}) {
    LoginTestWindow w(QString::fromLatin1(language));
    w.open();
    w.settle();
    for (const char* name : {"googleButton", "appleButton"}) {
      SCOPED_TRACE(std::string(language) + " " + name);
      auto* button = w.find<QAbstractButton>(QString::fromLatin1(name));
      ASSERT_TRUE(button);
      ASSERT_FALSE(button->icon().isNull());
      const Ink ink = inkOf(button);
      ASSERT_GE(ink.left, 0) << "nothing drawn";
      EXPECT_LE(qAbs((ink.left + ink.right) / 2 - button->width() / 2), 4) << ink.left << ".." << ink.right;
      EXPECT_LT(ink.widestGap, 20) << "icon and text stand apart";
      EXPECT_LT(ink.right - ink.left, button->width() / 2);
    }
  }
}

TEST(LoginDirection, TypedTextStartsAfterTheLeadingIcon) {
  for (const char* language : {"en", "ar"}) {
    LoginTestWindow w(QString::fromLatin1(language));
    w.open();
    w.settle();
    for (const char* name : {"signInEmail", "signInPassword"}) {
      SCOPED_TRACE(std::string(language) + " " + name);
      auto* field = w.find<LoginInputField>(QString::fromLatin1(name));
      ASSERT_TRUE(field);
      field->setFocus();
      QTest::keyClicks(field, QStringLiteral("anna@clinic.se"));
      // The icon takes 20 pixels after a padding of 12, with 10 more before the text.
      const QMargins margins = field->textMargins();
      const int leading = field->layoutDirection() == Qt::RightToLeft ? margins.right() : margins.left();
      EXPECT_GE(leading, 12 + 20 + 8);
      // Either end of the text stays clear of the icon.
      for (int position : {0, int(field->text().size())}) {
        field->setCursorPosition(position);
        const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (field->layoutDirection() == Qt::LeftToRight) {
          EXPECT_GE(cursor.left(), 12 + 20) << position;
        } else {
          EXPECT_LE(cursor.right(), field->width() - 12 - 20) << position;
        }
      }
    }
  }
}

}  // namespace

}  // namespace login_direction_test
