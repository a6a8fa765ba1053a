// Page scaffolding: the narrow-window test, the page body's padding, the header and the pane.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include "kv_test_support.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_wrap_layout.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_page_test {

namespace {

using kv_test::Host;

TEST(KvPage, AWindowBelow1120IsNarrow) {
  EXPECT_TRUE(kvIsNarrowWidth(1119));
  EXPECT_FALSE(kvIsNarrowWidth(1120));
  QWidget window;
  auto* inner = new QWidget(&window);
  window.resize(1119, 700);
  EXPECT_TRUE(kvIsNarrow(inner));
  window.resize(1120, 700);
  EXPECT_FALSE(kvIsNarrow(inner));
}

TEST(KvPage, ThePageBodysPaddingSwitchesWithTheWindowWidth) {
  Host host(Brightness::Light, QSize(1120, 700));
  auto* body = host.add(new KvPageBody(new QWidget()));
  host.show();
  QSignalSpy changes(body->narrowWatch(), &KvNarrowWatch::narrowChanged);
  EXPECT_EQ(body->layout()->contentsMargins(), KvPageBody::kWide);
  host.root->resize(1119, 700);
  EXPECT_TRUE(spinUntil([&] { return body->layout()->contentsMargins() == KvPageBody::kNarrow; }));
  host.root->resize(1400, 700);
  EXPECT_TRUE(spinUntil([&] { return body->layout()->contentsMargins() == KvPageBody::kWide; }));
  host.root->resize(1500, 700);  // still wide: no news
  EXPECT_EQ(changes.size(), 2);
}

TEST(KvPage, AViewMovedIntoAnotherWindowFollowsThatWindow) {
  QWidget wide;
  wide.resize(1300, 700);
  QWidget narrow;
  narrow.resize(900, 700);
  wide.show();
  narrow.show();
  auto* body = new KvPageBody(new QWidget(), &wide);
  EXPECT_FALSE(body->narrowWatch()->isNarrow());
  body->setParent(&narrow);
  EXPECT_TRUE(body->narrowWatch()->isNarrow());
  narrow.resize(1200, 700);
  EXPECT_TRUE(spinUntil([&] { return !body->narrowWatch()->isNarrow(); }));
}

TEST(KvPage, HeaderTitleKeepsToTwoLinesAndActionsWrapAtTheEnd) {
  Host host(Brightness::Light, QSize(520, 600));
  QList<QWidget*> actions;
  for (int i = 0; i < 4; ++i)
    actions << new KvButton({.label = QStringLiteral("Export action number %1").arg(i), .small = true});
  const QString title = QStringLiteral("A title long enough to need more than two lines in a narrow header column");
  auto* header = host.add(new KvPageHeader(
      {.eyebrow = QStringLiteral("Recorder"), .title = title, .subtitle = QStringLiteral("Subtitle"), .actions = actions}));
  header->setFixedWidth(480);
  host.show();
  ASSERT_TRUE(spinUntil([&] { return header->title()->width() > 0; }));
  const QStringList lines = header->title()->linesForWidth(header->title()->width());
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…"))) << lines.last().toStdString();
  // The actions took more than one row, and the rows end at the header's end.
  QWidget* box = header->actionsBox();
  ASSERT_NE(box, nullptr);
  int rows = 0;
  int lastTop = -1;
  for (QWidget* a : actions) {
    if (a->y() != lastTop) ++rows;
    lastTop = a->y();
  }
  EXPECT_GT(rows, 1);
  EXPECT_EQ(box->mapTo(header, QPoint(box->width(), 0)).x(), header->width());
  // 28 px of space below.
  EXPECT_EQ(header->layout()->contentsMargins().bottom(), KvPageHeader::kBottomGap);
}

TEST(KvPage, ThePaneScrollsItsChildVertically) {
  Host host(Brightness::Light, QSize(400, 300));
  auto* tall = new QWidget();
  tall->setMinimumHeight(1200);
  auto* pane = host.add(new KvPaneScroll(tall, QMargins(26, 20, 26, 26)));
  pane->setFixedSize(300, 200);
  host.show();
  EXPECT_TRUE(spinUntil([&] { return pane->verticalScrollBar()->maximum() > 1000; }));
  EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(tall->x(), 26);
  EXPECT_EQ(tall->y(), 20);
}

TEST(KvLabel, LinesAndEllipsis) {
  struct Case {
    const char* name;
    QString text;
    int maxLines;
    int width;
    qsizetype lines;
    bool elided;
  };
  const QString longText = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  const Case cases[] = {
      {"fits on one line", QStringLiteral("Short"), 1, 300, 1, false},
      {"cut on one line", longText, 1, 120, 1, true},
      {"wraps within two", QStringLiteral("one two three"), 2, 80, 2, false},
      {"cut after two", longText, 2, 120, 2, true},
      {"a line break starts a line", QStringLiteral("first\nsecond"), 3, 300, 2, false},
      {"empty", QString(), 2, 300, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvLabel label({.text = c.text, .maxLines = c.maxLines});
    const QStringList lines = label.linesForWidth(c.width);
    EXPECT_EQ(lines.size(), c.lines);
    if (!lines.isEmpty()) {
      EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), c.elided) << lines.last().toStdString();
    }
  }
}

// The ink a label draws is all inside it, whatever reaches above a capital or below the line: the
// label drawn into a picture of its own size holds as much ink as its lines drawn where it draws
// them on an open canvas. Swedish and Ukrainian capitals with their marks, descenders, Arabic final
// forms (drawn in a fallback typeface), on one line and wrapped, at the font's own line height and
// at tighter and looser ones, and the eyebrow's capitals.
TEST(KvLabel, TheInkOfEveryGlyphStaysInsideTheLabel) {
  const QStringList texts = {QStringLiteral("KOM IGÅNG-GUIDE ÅÄÖ"), QStringLiteral("Ёлка Їжак Й"),
                             QStringLiteral("gjpqy Qj"), QStringLiteral("موعدان الاثنين"),
                             QStringLiteral("هل لديك داء السكري؟"), QStringLiteral("إقرار صحي قياسي")};
  const std::optional<double> lineHeights[] = {std::nullopt, 1.0, 1.2, 1.5};
  const auto totalInk = [](const QImage& image) {
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  for (const QString& text : texts) {
    for (const std::optional<double> lineHeight : lineHeights) {
      for (const int maxLines : {1, 3}) {
        for (const bool eyebrow : {false, true}) {
          SCOPED_TRACE(testing::Message() << text.toStdString() << ", line height " << lineHeight.value_or(0) << ", "
                                          << maxLines << " lines" << (eyebrow ? ", eyebrow" : ""));
          if (eyebrow && (lineHeight || maxLines > 1)) continue;  // the eyebrow has its own one line
          Host host;
          KvLabel* label = eyebrow ? host.add(new KvEyebrow({.text = text, .fontSize = 11}))
                                   : host.add(new KvLabel({.text = text, .fontSize = 14, .maxLines = maxLines, .lineHeight = lineHeight}));
          const int width = maxLines > 1 ? 90 : 400;
          label->setFixedWidth(width);
          host.show();
          ASSERT_TRUE(spinUntil([&] { return label->height() == label->heightForWidth(width); }));

          QImage own(label->size(), QImage::Format_ARGB32_Premultiplied);
          own.fill(Qt::transparent);
          label->render(&own, QPoint(), QRegion(), QWidget::DrawChildren);

          const int pad = 40;
          QImage open(label->width(), label->height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
          open.fill(Qt::transparent);
          {
            QPainter painter(&open);
            painter.setRenderHint(QPainter::TextAntialiasing);
            const KvLabel::DrawnLines drawn = label->drawnLines(width);
            ASSERT_FALSE(drawn.lines.isEmpty());
            painter.setFont(drawn.font);
            painter.setPen(label->props().color.resolve(label));
            const QFontMetricsF metrics(drawn.font);
            double y = pad + drawn.firstTop;
            for (const QString& line : drawn.lines) {
              painter.drawText(QRectF(0, y, width, metrics.ascent() + metrics.descent()), line, label->textOption());
              y += drawn.spacing;
            }
          }
          const qint64 drawnInk = totalInk(open);
          ASSERT_GT(drawnInk, 0);
          EXPECT_GE(totalInk(own), drawnInk * 995 / 1000) << "the label cuts some of its ink";
        }
      }
    }
  }
}

// A one-line label with a size to fall back on: a text a little too long for its width is set
// smaller and shows whole, one far too long is cut at the smallest size; the line keeps its height,
// and the label asks for the width of its text at the full size (a layout gives it that room first).
TEST(KvLabel, AOneLineTextIsSetSmallerBeforeItIsCut) {
  const QString text = QStringLiteral("Переглядайте тут свої скановані документи");
  KvLabel plain({.text = text, .fontSize = 15, .fontWeight = 600});
  const int natural = plain.sizeHint().width();
  struct Case {
    const char* name;
    int width;
    bool elided;
  };
  const Case cases[] = {
      {"room for it", natural, false},
      {"a little short", natural * 92 / 100, false},
      {"far too short", natural / 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvLabel label({.text = text, .fontSize = 15, .fontWeight = 600, .minFontSize = 13});
    const QStringList lines = label.linesForWidth(c.width);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().endsWith(QStringLiteral("…")), c.elided) << lines.first().toStdString();
    EXPECT_EQ(label.heightForWidth(c.width), plain.heightForWidth(natural));
    EXPECT_EQ(label.sizeHint().width(), natural);
  }
}

// A spread row: its first item at the start, the rest at the end; an item that would squeeze the
// first moves to a row of its own, at the start; from right to left the sides mirror.
TEST(KvWrapLayout, ASpreadRowKeepsItsFirstItemAtTheStartAndWrapsTheRestBelow) {
  struct Case {
    const char* name;
    int width;
    Qt::LayoutDirection direction;
    QRect first;
    QRect second;
  };
  const Case cases[] = {
      {"one row", 600, Qt::LeftToRight, {0, 0, 300, 30}, {400, 5, 200, 20}},
      {"one row, right to left", 600, Qt::RightToLeft, {300, 0, 300, 30}, {0, 5, 200, 20}},
      {"wrapped", 450, Qt::LeftToRight, {0, 0, 300, 30}, {0, 42, 200, 20}},
      {"wrapped, right to left", 450, Qt::RightToLeft, {150, 0, 300, 30}, {250, 42, 200, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget box;
    box.setLayoutDirection(c.direction);
    auto* wrap = new KvWrapLayout(16, 12, &box, KvWrapLayout::Rows::spread);
    auto* first = new QWidget(&box);
    first->setFixedSize(300, 30);
    auto* second = new QWidget(&box);
    second->setFixedSize(200, 20);
    wrap->addWidget(first);
    wrap->addWidget(second);
    box.resize(c.width, wrap->heightForWidth(c.width));
    wrap->setGeometry(box.rect());
    EXPECT_EQ(first->geometry(), c.first);
    EXPECT_EQ(second->geometry(), c.second);
  }
}

}  // namespace

}  // namespace kv_page_test
