// The blocks that a note's HTML becomes: one table over the block and inline rules.
#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "ui/pdf/pdf_html_renderer.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pdf_html_renderer_test {

namespace {

// Compares the blocks made from short HTML samples with lists written by hand. The small helpers
// build the expected styles and blocks, and both lists are turned into text before the comparison,
// so a mismatch prints in readable form. A separate test checks that an entity pointing to a file
// doesn't bring that file's content into the blocks.
PdfTextStyle base() { return {}; }
// The size is a parameter for the heading case, which needs 18. The other bold spans take 12.
PdfTextStyle bold(qreal size = 12) {
  PdfTextStyle s;
  s.bold = true;
  s.size = size;
  return s;
}
// Both flags together describe bold text nested in emphasis.
PdfTextStyle italic(bool withBold = false) {
  PdfTextStyle s;
  s.italic = true;
  s.bold = withBold;
  return s;
}
PdfTextStyle underline() {
  PdfTextStyle s;
  s.underline = true;
  return s;
}
PdfBlock text(QList<PdfSpan> spans) { return PdfBlock::text(std::move(spans)); }
PdfBlock gap(qreal pt) { return PdfBlock::gapOf(pt); }
PdfBlock bullet(const QString& item) { return PdfBlock::row({QStringLiteral("\u2022  "), bold()}, {{item, base()}}); }
PdfBlock numbered(int n, const QString& item) {
  return PdfBlock::row({QString::number(n) + QStringLiteral(". "), base()}, {{item, base()}});
}

// Writes a block as one bracketed group and a span as its quoted text, style letters and size: a
// bold "16" at 12 pt reads '16'B@12. Both sides of the comparison pass through here, so a new
// style property counts in the tests once it is written out here as well.
std::string describe(const QList<PdfBlock>& blocks) {
  QString out;
  for (const PdfBlock& b : blocks) {
    // A gap has a height and no text to list, so the rest of the loop is skipped.
    if (b.kind == PdfBlock::Kind::Gap) {
      out += QStringLiteral("[gap %1]").arg(b.gap);
      continue;
    }
    out += b.kind == PdfBlock::Kind::ListRow ? QStringLiteral("[row '%1'").arg(b.marker.text) : QStringLiteral("[text");
    for (const PdfSpan& s : b.spans) {
      // The size goes in through a second call because the form of arg with several values takes
      // strings.
      out += QStringLiteral(" '%1'%2%3%4@%5")
                 .arg(s.text, s.style.bold ? QStringLiteral("B") : QString(), s.style.italic ? QStringLiteral("I") : QString(),
                      s.style.underline ? QStringLiteral("U") : QString())
                 .arg(s.style.size);
    }
    out += QStringLiteral("]");
  }
  return out.toStdString();
}

}  // namespace

TEST(PdfHtmlRenderer, BlocksFollowTheElementRules) {
  struct Case {
    const char* name;
    QString html;
    QList<PdfBlock> expected;
  };
  // The rows fix these spacing rules. A list item is followed by 3 pt and the list by 6 more, so a
  // list ends in two gaps. Numbers count the li children alone: a p inside ol gives no row and
  // uses up no number. Text directly in the body loses its leading space and gets no gap after it,
  // while strong there becomes a plain block with a gap. A br is a newline inside a paragraph but
  // a 6 pt gap in the body.
  const Case cases[] = {
      {"paragraph with bold", QStringLiteral("<p>Caries on <b>16</b></p>"),
       {text({{QStringLiteral("Caries on "), base()}, {QStringLiteral("16"), bold()}}), gap(6)}},
      {"line break inside a paragraph", QStringLiteral("<p>first<br>second</p>"),
       {text({{QStringLiteral("first\nsecond"), base()}}), gap(6)}},
      {"two bullets", QStringLiteral("<ul><li>one</li><li>two</li></ul>"),
       {bullet(QStringLiteral("one")), gap(3), bullet(QStringLiteral("two")), gap(3), gap(6)}},
      {"numbers start again in every list",
       QStringLiteral("<ol><li>a</li><li>b</li><li>c</li></ol><ol><li>d</li></ol>"),
       {numbered(1, QStringLiteral("a")), gap(3), numbered(2, QStringLiteral("b")), gap(3),
        numbered(3, QStringLiteral("c")), gap(3), gap(6), numbered(1, QStringLiteral("d")), gap(3), gap(6)}},
      {"only li children are rows", QStringLiteral("<ol><p>x</p><li>a</li></ol>"),
       {numbered(1, QStringLiteral("a")), gap(3), gap(6)}},
      {"h2 bold at 18 pt", QStringLiteral("<h2>Findings</h2>"), {text({{QStringLiteral("Findings"), bold(18)}}), gap(6)}},
      {"h5 plain with a gap", QStringLiteral("<h5>Plan</h5>"), {text({{QStringLiteral("Plan"), base()}}), gap(6)}},
      {"strong in the body, then loose text", QStringLiteral("<strong>Note</strong> follow-up in 6 months"),
       {text({{QStringLiteral("Note"), base()}}), gap(6), text({{QStringLiteral("follow-up in 6 months"), base()}})}},
      {"character reference", QStringLiteral("<p>Scaling &amp; polishing</p>"),
       {text({{QStringLiteral("Scaling & polishing"), base()}}), gap(6)}},
      {"emphasis adds up down the tree", QStringLiteral("<p><em>a<b>b</b></em><u>c</u></p>"),
       {text({{QStringLiteral("a"), italic()}, {QStringLiteral("b"), italic(true)}, {QStringLiteral("c"), underline()}}),
        gap(6)}},
      {"link and span", QStringLiteral("<a href=\"https://example.org\">site</a><span>s</span>"),
       {text({{QStringLiteral("site"), underline()}}), gap(6), text({{QStringLiteral("s"), base()}})}},
      {"a br in the body is a gap", QStringLiteral("<p>a</p><br><p>b</p>"),
       {text({{QStringLiteral("a"), base()}}), gap(6), gap(6), text({{QStringLiteral("b"), base()}}), gap(6)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(recordingDetailHtmlToPdfWidgets(c.html)), describe(c.expected));
  }
}

TEST(PdfHtmlRenderer, ExternalEntitiesAreNotLoaded) {
  QTemporaryFile secret;
  ASSERT_TRUE(secret.open());
  secret.write("secret-content");
  // The content must be on disk before the renderer runs. Otherwise the test could pass because
  // the file was still empty.
  secret.flush();
  // The entity names the temporary file by its path, and the paragraph refers to it between "a"
  // and "b", where its content would appear if it were loaded.
  const QString html = QStringLiteral("<!DOCTYPE html [<!ENTITY x SYSTEM \"file://%1\">]><p>a&x;b</p>")
                           .arg(secret.fileName());
  const QList<PdfBlock> blocks = recordingDetailHtmlToPdfWidgets(html);
  // Checks that the content is absent and leaves open which blocks come out of such input.
  EXPECT_EQ(describe(blocks).find("secret-content"), std::string::npos) << describe(blocks);
}

}  // namespace pdf_html_renderer_test
