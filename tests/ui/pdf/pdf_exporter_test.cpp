// The note PDF read back with poppler's tools, its date line, and its hand-over to the printing
// channel.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pdf/pdf_exporter.h"
#include "ui/pdf/pdf_html_renderer.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pdf_exporter_test {

namespace {

// One PDF written to a temporary folder and read with pdfinfo, pdftotext and pdffonts.
class ReadBackPdf {
 public:
  // Builds the PDF with a fixed patient line, date and title, so that tests can compare the
  // complete text and vary the note alone. The bytes go to a file because the tools are given a
  // path.
  explicit ReadBackPdf(const QString& note) {
    const QByteArray bytes = runTask(buildRecordingDetailPdfBytes(note, QStringLiteral("Patient: Anna Berg"),
                                                                  QStringLiteral("2025-03-07, 14:15"),
                                                                  QStringLiteral("Summary")));
    _path = _dir.filePath(QStringLiteral("note.pdf"));
    // The local QFile flushes and closes when the constructor ends, before a tool opens the path.
    QFile file(_path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QString info() const { return run(QStringLiteral("pdfinfo"), {_path}); }
  // Gives -1 when the output has no page line, which no page check in these tests accepts.
  int pages() const {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // Pages count from 1, and 0 means the whole document. Passing the same number to -f and -l
  // limits the output to that page, and the final "-" sends the text to standard output.
  QString text(int page = 0) const {
    QStringList args{QStringLiteral("-layout")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), args << _path << QStringLiteral("-"));
  }
  QString fonts() const { return run(QStringLiteral("pdffonts"), {_path}); }

 private:
  // Uses EXPECT because the ASSERT macros need a function returning void. A tool that can't be
  // started makes the wait return false, and the failure then names the program.
  static QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // The folder and the PDF in it are removed with this object, so the path must not be used after
  // that.
  QTemporaryDir _dir;
  QString _path;
};

// Trims the ends and turns each run of whitespace, line and page breaks included, into one space.
// "Summary\n\nPatient:  Anna" becomes "Summary Patient: Anna", so comparisons don't depend on how
// the tool spaces its lines.
QString squeezed(const QString& text) { return text.simplified(); }

}  // namespace

TEST(PdfExporter, EmptyNoteIsOneA4PageWithTheHeaderAlone) {
  // The braces matter: with QString() in their place the line would declare a function instead of
  // an object.
  ReadBackPdf pdf(QString{});
  EXPECT_TRUE(pdf.info().contains(QStringLiteral("(A4)"))) << pdf.info().toStdString();
  EXPECT_EQ(pdf.pages(), 1);
  // Comparing the whole text, not a part of it, also rules out stray body text after the header.
  EXPECT_EQ(squeezed(pdf.text()), QStringLiteral("Summary Patient: Anna Berg 2025-03-07, 14:15"));
}

TEST(PdfExporter, LongNoteFlowsOverPagesInOrderAfterTheHeader) {
  QStringList sentences;
  // The number is padded to three digits, 7 giving "s007", so that the search pattern below finds
  // it.
  for (int i = 1; i <= 400; ++i) sentences << QStringLiteral("Sentence s%1 about the visit.").arg(i, 3, 10, QLatin1Char('0'));
  ReadBackPdf pdf(sentences.join(QLatin1Char(' ')));
  const int pages = pdf.pages();
  ASSERT_GE(pages, 2);
  EXPECT_TRUE(squeezed(pdf.text(1)).startsWith(QStringLiteral("Summary Patient: Anna Berg 2025-03-07, 14:15 Sentence s001")));

  // Every sentence once, in order, across the pages; the header only on the first.
  QString all;
  for (int page = 1; page <= pages; ++page) {
    const QString text = squeezed(pdf.text(page));
    // Pages are read one by one so that a header repeated on a later page can be told from the one
    // on the first.
    if (page > 1) {
      EXPECT_FALSE(text.contains(QStringLiteral("Summary"))) << page;
    }
    // The added space keeps the last word of a page apart from the first word of the next.
    all += text + QLatin1Char(' ');
  }
  // Three digits must follow the "s" directly, so ordinary words and the date in the header don't
  // match.
  const QRegularExpression marker(QStringLiteral("s(\\d{3})"));
  int expected = 1;
  for (auto it = marker.globalMatch(all); it.hasNext();) {
    // A sentence drawn twice or lost shows up here as a shifted number: a second s057 would be
    // compared with 58.
    EXPECT_EQ(it.next().captured(1).toInt(), expected);
    ++expected;
  }
  // Ending at 401 proves that 400 markers were found. The loop alone would not notice sentences
  // missing at the end.
  EXPECT_EQ(expected, 401);
}

TEST(PdfExporter, ItalicFaceIsEmbeddedOnlyWhenItalicTextIsDrawn) {
  struct Case {
    const char* name;
    QString note;
    bool italic;
  };
  // The place of the tag decides, not its presence: emphasis in a paragraph is drawn italic, while
  // the same tag directly in the body is drawn upright and must not pull in the italic face.
  const Case cases[] = {
      {"em inside a paragraph", QStringLiteral("<p><em>x</em></p>"), true},
      {"bare em in the body", QStringLiteral("<em>x</em>"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadBackPdf pdf(c.note);
    const QString fonts = pdf.fonts();
    EXPECT_TRUE(fonts.contains(QStringLiteral("NotoSans-Bold"))) << fonts.toStdString();
    EXPECT_EQ(fonts.contains(QStringLiteral("Italic")), c.italic) << fonts.toStdString();
    // The letter is drawn in both rows, so a missing italic face can't be explained by lost text.
    EXPECT_TRUE(squeezed(pdf.text()).endsWith(QStringLiteral("2025-03-07, 14:15 x")));
  }
}

TEST(PdfExporter, NoteTakesTheHtmlOrThePlainPath) {
  const PdfTheme theme = runTask(pdf_fonts::loadPdfTheme());
  auto noteBlocks = [&](const QString& note) {
    QList<PdfBlock> blocks =
        buildRecordingDetailPdfDocument(note, QStringLiteral("P"), QStringLiteral("D"), theme, QStringLiteral("T"))
            .blocks();
    return blocks.mid(5);  // after the header: title, gap, two lines, gap
  };

  // A "<" before a number opens no tag: plain, justified, and the sign stays.
  const QList<PdfBlock> plain = noteBlocks(QStringLiteral("  Pain <3 days\r\n on 16.  "));
  // Stops here on another count, so that the two indexed reads below stay within the list.
  ASSERT_EQ(plain.size(), 2);
  // The outer spaces are trimmed and "\r\n" becomes "\n", but the space after the line break
  // stays.
  EXPECT_EQ(plain[0], PdfBlock::text({{QStringLiteral("Pain <3 days\n on 16."), {}}}, true));
  EXPECT_EQ(plain[1], PdfBlock::gapOf(pdf_html::kParagraphGapPt));

  // A listed tag in the middle of the text: the HTML rules apply.
  const QString html = QStringLiteral("Caries noted, see <b>16</b> and 17");
  EXPECT_EQ(noteBlocks(html), recordingDetailHtmlToPdfWidgets(html));
  // Without this check, two empty lists would pass as equal above.
  EXPECT_FALSE(noteBlocks(html).isEmpty());
}

TEST(PdfExporter, DateLineFromTheFileNameOrTheFallback) {
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  // Handed over as a function, so the localized sentence is built from the name when the date line
  // needs it.
  auto fallback = [&](const QString& name) { return en->recording_detail_page_recordingFilename(name); };
  struct Case {
    QString fileName;
    QString expected;
  };
  // A date and time in the name win: 20250307 and 141503 become "2025-03-07, 14:15", with the
  // seconds dropped, and a further ".json" ending does no harm. "visit.m4a" holds neither, so the
  // fallback sentence is used.
  const Case cases[] = {
      {QStringLiteral("recording_20250307_141503.wav"), QStringLiteral("2025-03-07, 14:15")},
      {QStringLiteral("recording_20250307_141503.wav.json"), QStringLiteral("2025-03-07, 14:15")},
      {QStringLiteral("visit.m4a"), QStringLiteral("Recording: visit.m4a")},
  };
  for (const Case& c : cases) EXPECT_EQ(recordingDetailPdfDateDisplay(fallback, c.fileName), c.expected);
}

TEST(PdfExporter, ShareHandsThePdfWithTheCallersNameToThePrintingChannel) {
  // Declared before the fake handler, which writes to it by reference, so it outlives the handler.
  QVariantMap received;
  FakeMethodHandler printing(QString::fromLatin1(plugin_channels::kPrinting),
                             [&](const QString& method, const QVariant& args) {
                               // A call under another method name leaves the received map empty,
                               // and the checks at the end then fail.
                               if (method != QLatin1String("sharePdf")) return engine::MethodResult::notImplemented();
                               received = args.toMap();
                               return engine::MethodResult::success(true);
                             });
  runTask(shareRecordingDetailPdf(QStringLiteral("Note"), QStringLiteral("summary_recording_1.wav.pdf"),
                                  QStringLiteral("Patient: A"), QStringLiteral("D"), QStringLiteral("Summary")));
  EXPECT_EQ(received.value(QStringLiteral("name")).toString(), QStringLiteral("summary_recording_1.wav.pdf"));
  // PDF data opens with this signature, so the check shows that real document bytes were passed
  // on, not just the name.
  EXPECT_TRUE(received.value(QStringLiteral("bytes")).toByteArray().startsWith("%PDF"));
}

TEST(PdfExporter, ShareFailureReachesTheCaller) {
  // Answers whatever method is called with an error, which has to come out of the awaited task as
  // an exception.
  FakeMethodHandler printing(QString::fromLatin1(plugin_channels::kPrinting), [](const QString&, const QVariant&) {
    return engine::MethodResult::error(QStringLiteral("write-failed"), QStringLiteral("disk full"));
  });
  EXPECT_THROW(runTask(shareRecordingDetailPdf(QStringLiteral("Note"), QStringLiteral("s.pdf"), QString(), QString(),
                                               QStringLiteral("Summary"))),
               PlatformException);
}

}  // namespace pdf_exporter_test
