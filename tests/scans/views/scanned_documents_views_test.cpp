// The views of the scanned-documents list without a database: the grouping of the list by date
// bucket, the rows and their thumbnails, the lazily made items, and the settings card in a small
// host.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "base/time/app_clock.h"
#include "scans/scan_format_utils.h"
#include "scans/views/scan_document_row.h"
#include "scans/views/scan_views_support.h"
#include "scans/views/scan_widgets.h"
#include "scans/views/scanned_documents_list.h"
#include "scans/views/settings_scanned_documents_card.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_text_field.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/section_header.h"
#include "ui/settings_kit/settings_card.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scanned_documents_views_test {

using namespace scan_views_test;

namespace {

// The time every test sees as now. Only its date, 7 March, decides the buckets. The 200 documents
// made a minute apart below reach back from 16:30 to 13:10, so they all stay within this day and
// share one header.
const QDateTime kNow(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime);

// Makes a document whose text falls back to its id, so that a row made from it has something to
// show. The time goes in as UTC under metadata.detectedAt, while the tests give it in local time.
// Without a time no metadata is written at all, which is the undated case.
ScannedDocumentRef dated(const QString& id, std::optional<QDateTime> at, DocMap data = {}) {
  if (!data.contains(QStringLiteral("text"))) data.insert(QStringLiteral("text"), id);
  if (at) data.insert(QStringLiteral("metadata"), DocMap{{QStringLiteral("detectedAt"), at->toUTC()}});
  return document(std::move(data), id);
}

// Host is a local of each test body, so the window and the list in it are gone before the
// controller and the opened ids, which the list reaches by pointer and through its callback.
class ScannedDocumentsViewsTest : public ::testing::Test {
 protected:
  // The clock override is static and outlives the fixture, which is why TearDown replaces it with
  // an empty function.
  void SetUp() override { AppClock::setNowForTesting([] { return kNow; }); }
  void TearDown() override { AppClock::setNowForTesting({}); }

  // The window is the list's Qt parent and deletes it, so the returned pointer is good only as
  // long as the host. The list is given the window's full size and shown because items are made as
  // they come into view: the number built depends on this height.
  ScannedDocumentsList* makeList(Host& host, const ScannedDocumentList& documents) {
    ScannedDocumentsList::Props props;
    props.documents = documents;
    props.controller = &controller;
    props.hint = QStringLiteral("Search OCR text\u2026");
    props.onOpen = [this](const ScannedDocumentRef& d) { opened.append(d->id); };
    auto* list = new ScannedDocumentsList(std::move(props), &host.window);
    list->setGeometry(host.window.rect());
    list->show();
    return list;
  }

  KvTextController controller;
  QStringList opened;
};

}  // namespace

TEST_F(ScannedDocumentsViewsTest, HeadersFollowTheBucketsInListOrderAndRepeatWhereTheOrderBreaks) {
  // The documents are not sorted by date. "today-again" follows "older", so a second TODAY header
  // is expected there instead of a move up to the first group. The future day and the undated
  // document both count as EARLIER and share the last header. Midnight and 23:59 are the two ends
  // of today, the latter being later than the fixed now.
  const QDate today = kNow.date();
  const ScannedDocumentList documents{
      dated("midnight", QDateTime(today, QTime(0, 0), Qt::LocalTime)),
      dated("late", QDateTime(today, QTime(23, 59), Qt::LocalTime)),
      dated("yesterday", QDateTime(today.addDays(-1), QTime(12, 0), Qt::LocalTime)),
      dated("older", QDateTime(today.addDays(-5), QTime(9, 0), Qt::LocalTime)),
      dated("today-again", QDateTime(today, QTime(8, 0), Qt::LocalTime)),
      dated("future", QDateTime(today.addDays(1), QTime(8, 0), Qt::LocalTime)),
      dated("undated", std::nullopt),
  };
  Host host;
  ScannedDocumentsList* list = makeList(host, documents);
  // Five headers and seven rows, all within one window's height.
  ASSERT_TRUE(spinUntil([&] { return list->builtItemCount() == list->itemCount(); }));
  // Besides five headers and seven rows the list holds two more items, 14 in all. The same two are
  // part of the counts in the next test.
  EXPECT_EQ(list->itemCount(), 2 + 5 + 7);
  EXPECT_EQ(list->groupLabels(),
            (QStringList{"-- TODAY", "-- YESTERDAY", "-- EARLIER", "-- TODAY", "-- EARLIER"}));
  QStringList ids;
  for (ScanDocumentRow* row : list->rows()) ids << row->document()->id;
  EXPECT_EQ(ids, (QStringList{"midnight", "late", "yesterday", "older", "today-again", "future", "undated"}));
  EXPECT_EQ(list->countLine()->text(), "7 documents \u00B7 newest first");

  // The grouping is static and takes the translations as an argument, so the Swedish labels can be
  // checked without a second host.
  const std::unique_ptr<AppLocalizations> swedish = lookupAppLocalizations(QStringLiteral("sv"));
  QStringList labels;
  for (const auto& entry : ScannedDocumentsList::buildGroupedItems(documents, *swedish))
    if (entry.isHeader()) labels << ScannedDocumentsGroupLabel::shownText(entry.header);
  EXPECT_EQ(labels, (QStringList{"-- IDAG", "-- IGÅR", "-- TIDIGARE", "-- IDAG", "-- TIDIGARE"}));
}

TEST_F(ScannedDocumentsViewsTest, ItemsAreMadeAsTheyComeIntoView) {
  ScannedDocumentList documents;
  // Ids are padded to three digits, d000 to d199, and each document is one minute older than the
  // one before, which gives newest first.
  for (int i = 0; i < 200; ++i)
    documents << dated(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), kNow.addSecs(-60 * (i + 1)));
  Host host;
  ScannedDocumentsList* list = makeList(host, documents);
  // Only three items are not rows, the two extra ones and the single header. More than three built
  // therefore means that at least one row exists, which the call to first() further down relies
  // on.
  ASSERT_TRUE(spinUntil([&] { return list->builtItemCount() > 3; }));
  EXPECT_EQ(list->itemCount(), 2 + 1 + 200);
  // A loose limit, far below the 203 items of the whole list, so that it does not hang on exact
  // row heights.
  EXPECT_LT(list->builtItemCount(), 60);
  const int before = list->builtItemCount();
  // Scrolled to the end of what is made: more comes.
  ASSERT_TRUE(spinUntil([&] {
    // The bar is set again on each poll because its maximum can grow while items are being made.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    return list->builtItemCount() > before;
  }));

  // A new list starts over from the top; the rows of documents still listed are kept.
  ScanDocumentRow* first = list->rows().first();
  // The props are copied and only the documents exchanged, so the controller and the callback stay
  // as they were.
  ScannedDocumentsList::Props props = list->props();
  props.documents = documents.mid(0, 3);
  list->setProps(props);
  EXPECT_EQ(list->itemCount(), 2 + 1 + 3);
  EXPECT_EQ(list->rows().size(), 3);
  // The pointers are compared: the widget itself must survive, not merely a row for the same
  // document.
  EXPECT_EQ(list->rows().first(), first);
  EXPECT_EQ(list->countLine()->text(), "3 documents \u00B7 newest first");
}

TEST_F(ScannedDocumentsViewsTest, RowsShowTextOrTheNoTextFormsAndTheirThumbnail) {
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  const QDateTime at(kNow.date(), QTime(9, 5), Qt::LocalTime);
  // One character over the preview's limit: the preview is cut to 140 and an ellipsis, while the
  // title keeps all 141.
  const QString long141 = QString(141, QLatin1Char('x'));
  // The italic flag also stands for a document without text, and the thumbnail checks below use it
  // that way.
  struct Case {
    const char* name;
    ScannedDocumentRef document;
    QString title;
    bool italic;
    QString preview;
    std::optional<QString> date;  // none: no date and no dot
    QString pages;
    bool stacked;
  };
  // The page count is the length of fullTextAnnotation.pages, so empty maps are enough. A document
  // without that list counts as one page.
  const DocList twoPages{DocMap{}, DocMap{}};
  const Case cases[] = {
      {"text, one page", dated("a", at, DocMap{{"text", "Referral\nTooth 16 to be extracted"}}), "Referral", false,
       "Referral\nTooth 16 to be extracted", scan_format_utils::formatScanDate(*english, at), "1 page", false},
      {"two pages", dated("b", at, DocMap{{"text", "Consent"}, {"fullTextAnnotation", DocMap{{"pages", twoPages}}}}),
       "Consent", false, "Consent", scan_format_utils::formatScanDate(*english, at), "2 pages", true},
      {"long text cut", dated("c", at, DocMap{{"text", long141}}), long141, false,
       QString(140, QLatin1Char('x')) + QStringLiteral("\u2026"), scan_format_utils::formatScanDate(*english, at),
       "1 page", false},
      {"only white space, no time", dated("d", std::nullopt, DocMap{{"text", "  \n "}}), "(no text recognized)", true,
       "OCR returned no text \u2014 tap to view image.", std::nullopt, "1 page", false},
  };
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int taps = 0;
    // The row lives on the stack although it has a parent. It is destroyed at the end of each
    // round, before the window, and Qt then takes it off the parent's list, so it is not deleted
    // twice.
    ScanDocumentRow row(c.document, [&] { ++taps; }, &host.window);
    row.resize(600, row.sizeHint().height());
    row.show();
    EXPECT_EQ(row.titleView()->text(), c.title);
    EXPECT_EQ(row.titleView()->props().italic, c.italic);
    EXPECT_EQ(row.previewView()->text(), c.preview);
    EXPECT_EQ(row.previewView()->props().maxLines, 2);
    // An assertion that ends the test, since the date view is null when there is no date and is
    // used right after.
    ASSERT_EQ(row.dateView() != nullptr, c.date.has_value());
    if (c.date) {
      EXPECT_EQ(row.dateView()->text(), *c.date);
    }
    EXPECT_EQ(row.pagesView()->text(), c.pages);
    EXPECT_EQ(row.thumb()->back() != nullptr, c.stacked);
    // Text lines in the thumbnail when there is text, the icon when there is none.
    EXPECT_EQ(row.thumb()->front()->hasText(), !c.italic);
    EXPECT_EQ(row.thumb()->front()->findChildren<scan_document_row::GhostLine*>().size(), c.italic ? 0 : 4);
    if (c.stacked) {
      EXPECT_TRUE(row.thumb()->back()->isBehind());
      // The page behind lies to the right of and below the front one by the same shift.
      EXPECT_EQ(row.thumb()->back()->geometry().topLeft() - row.thumb()->front()->geometry().topLeft(),
                QPoint(scan_document_row::DocThumb::kStackShift, scan_document_row::DocThumb::kStackShift));
    }
    // The click goes to the card inside the row, at its centre, so the row must have its size by
    // then.
    QTest::mouseClick(row.card(), Qt::LeftButton, {}, row.card()->rect().center());
    EXPECT_EQ(taps, 1);
  }
}

TEST_F(ScannedDocumentsViewsTest, TheSettingsCardOpensTheListOnceATap) {
  struct Case {
    const char* language;
    QString title;
    QString value;
  };
  const Case cases[] = {
      {"en", "Scanned Documents", "View your scanned documents here"},
      {"sv", "Skannade dokument", "H\u00E4r kan du se skannade dokument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Host host(QString::fromLatin1(c.language));
    int opened = 0;
    // The window owns the card. The callback only counts, so the check before the click shows that
    // building and showing the card opens nothing.
    auto* card = new SettingsScannedDocumentsCard([&] { ++opened; }, &host.window);
    card->setGeometry(0, 0, 600, card->sizeHint().height());
    card->show();
    EXPECT_EQ(card->card()->props().number, "10");
    EXPECT_EQ(card->card()->props().title, c.title);
    EXPECT_EQ(card->card()->props().padding, QMargins(24, 24, 24, 24));
    EXPECT_EQ(card->row()->props().caption, c.title);
    EXPECT_EQ(card->row()->props().value, c.value);
    EXPECT_EQ(card->row()->props().icon.codePoint, 0xE617u);
    EXPECT_EQ(opened, 0);
    QTest::mouseClick(card->row(), Qt::LeftButton, {}, card->row()->rect().center());
    EXPECT_EQ(opened, 1);
  }
}

}  // namespace scanned_documents_views_test
