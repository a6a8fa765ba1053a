#include <gtest/gtest.h>

#include "audits/builtin_fk_audit_profile.h"
#include "audits/visit_audit_markdown.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_markdown_test {

namespace {

QString parsed(const QString& markdown) {
  const VisitAuditChecklist c = parseVisitAuditMarkdown(markdown);
  QString out = c.title ? QStringLiteral("T[%1]").arg(*c.title) : QStringLiteral("T-");
  out += QStringLiteral(" I[%1]").arg(c.instructions);
  for (const VisitAuditRule& r : c.rules) out += QStringLiteral(" %1[%2|%3]").arg(r.id, r.title, r.detail);
  if (c.truncated) out += QStringLiteral(" truncated");
  return out;
}

QString repeated(const QString& lineTemplate, int count) {
  QString text;
  for (int i = 1; i <= count; ++i) text += lineTemplate.arg(i) + u'\n';
  return text;
}

}  // namespace

TEST(VisitAuditMarkdown, LayoutsOfAChecklist) {
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      // Nothing to read.
      {u"", u"T- I[]"},
      {u"\n  \n\t\n", u"T- I[]"},
      {u"# Rutin", u"T[Rutin] I[]"},
      // No headings or bullets: the text below the title is one rule named by its first line.
      {u"# Rutin\n\n  Första raden \nandra raden\n", u"T[Rutin] I[] r1[Första raden|Första raden \nandra raden]"},
      // Rule headings, with instructions before the first one.
      {u"# Rutin\nLäs noga.\n## Ett\nDetalj\n\n### Två \n#### Tre\nmer", u"T[Rutin] I[Läs noga.] r1[Ett|Detalj] r2[Två|] r3[Tre|mer]"},
      // Bullets: a ticked box is cut off, numbered items of both kinds, sub-bullets make the detail.
      {u"# Rutin\nInled.\n- [x] Klar\n* [ ] Öppen\n+ Plus\n1. Ett\n22) Tjugotvå\n   - under ett\n  * under två",
       u"T[Rutin] I[Inled.] r1[Klar|] r2[Öppen|] r3[Plus|] r4[Ett|] r5[Tjugotvå|under ett\nunder två]"},
      {u"   - tidig\n - Ett indrag\n   - under\n- Regel", u"T- I[- tidig] r1[Ett indrag|under] r2[Regel|]"},
      {u"   - bara indragen", u"T- I[] r1[- bara indragen|- bara indragen]"},
      // Headings win over bullets, which stay text of the instructions or of a rule.
      {u"- före\n## Regel\n- inne\n  - djupt", u"T- I[- före] r1[Regel|- inne\n  - djupt]"},
      // Only the first top heading before the rules is the title.
      {u"# A\n# B\n## R\n# C", u"T[A] I[# B] r1[R|# C]"},
      {u"# A\n# B\n- R", u"T[A] I[] r1[R|]"},
      // A bullet of only white space makes no rule.
      {u"-   \n- Ok\n*\t\t", u"T- I[] r1[Ok|]"},
      // A hash sign straight before text, and seven hash signs, are text.
      {u"#Titel\n####### Sju", u"T- I[] r1[#Titel|#Titel\n####### Sju]"},
      // ECMAScript white space: a no-break space counts, also in a bullet's indent.
      {u"##\u00A0Regel\u00A0", u"T- I[] r1[Regel|]"},
      {u"\u00A0-\u2003Punkt", u"T- I[] r1[Punkt|]"},
      {u"#\u3000Titel\n- Punkt", u"T[Titel] I[] r1[Punkt|]"},
      // Only ASCII digits number a bullet.
      {u"\u0663. Punkt\n\u0661) Två", u"T- I[] r1[\u0663. Punkt|\u0663. Punkt\n\u0661) Två]"},
      {u"\uFF11. Punkt", u"T- I[] r1[\uFF11. Punkt|\uFF11. Punkt]"},
      // A lone carriage return is no line end, and "." does not pass a line terminator.
      {u"## Ett\rTvå", u"T- I[] r1[## Ett\rTvå|## Ett\rTvå]"},
      {u"- Ett\u2028två\n- Tre", u"T- I[- Ett\u2028två] r1[Tre|]"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(parsed(text).toStdString(), QString::fromUtf16(c.expected).toStdString());
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(parseVisitAuditMarkdown(crlf), parseVisitAuditMarkdown(text)) << "CRLF: " << text.toStdString();
  }
}

TEST(VisitAuditMarkdown, FortyRulesAreKept) {
  for (const QString& line : {QStringLiteral("## Krav %1\nDetalj %1"), QStringLiteral("- Krav %1\n  - detalj %1")}) {
    for (int count : {40, 45}) {
      const VisitAuditChecklist c = parseVisitAuditMarkdown(repeated(line, count));
      ASSERT_EQ(c.rules.size(), 40) << line.toStdString() << count;
      EXPECT_EQ(c.truncated, count > 40) << line.toStdString() << count;
      EXPECT_EQ(c.rules.last().id, "r40");
      EXPECT_EQ(c.rules.last().title, "Krav 40");
    }
  }
  // Sub-bullets after dropped bullets still join the fortieth rule.
  const VisitAuditChecklist c = parseVisitAuditMarkdown(repeated(QStringLiteral("- Krav %1"), 41) + u"  - sent");
  EXPECT_TRUE(c.truncated);
  EXPECT_EQ(c.rules.last().detail, "sent");
}

TEST(VisitAuditMarkdown, SingleRuleTitleIsShortenedTo78CodeUnits) {
  const QString a76(76, u'a');
  const QString emoji = QStringLiteral("\U0001F9B7");  // two code units
  const struct {
    QString firstLine;
    QString title;
  } cases[] = {
      {QString(78, u'a'), QString(78, u'a')},
      {QString(79, u'a'), QString(77, u'a') + u'…'},
      {a76 + emoji + u'b', a76 + u'…'},            // the 77th unit is a high surrogate: the pair goes
      {a76 + u'x' + emoji, a76 + u'x' + u'…'},     // the pair starts at the 78th unit
      {a76 + emoji, a76 + emoji},                  // 78 units in all
  };
  for (const auto& c : cases) {
    const VisitAuditChecklist checklist = parseVisitAuditMarkdown(c.firstLine + QStringLiteral("\nmer"));
    ASSERT_EQ(checklist.rules.size(), 1);
    EXPECT_EQ(checklist.rules[0].title, c.title) << c.firstLine.size();
    EXPECT_EQ(checklist.rules[0].detail, c.firstLine + QStringLiteral("\nmer"));
  }
}

TEST(BuiltinFkAuditProfile, TextAndItsParse) {
  const VisitAuditProfile p = builtinFkAuditProfile();
  EXPECT_EQ(p, builtinFkAuditProfile());
  EXPECT_EQ(p.id, "builtin_fk_journalunderlag");
  EXPECT_EQ(p.name, QString::fromUtf16(u"Försäkringskassan — journalunderlag"));
  EXPECT_EQ(p.source, VisitAuditProfileSource::builtin);
  EXPECT_EQ(p.updatedAt, PreciseDateTime(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC)));
  EXPECT_EQ(p.markdown.size(), 1854);
  EXPECT_EQ(p.markdown.count(u'\n'), 42);
  EXPECT_TRUE(p.markdown.endsWith(u'\n'));
  EXPECT_EQ(p.markdown.count(QChar(0x2014)), 3);
  EXPECT_FALSE(p.markdown.contains(QChar(0x2013)));

  const VisitAuditChecklist c = parseVisitAuditMarkdown(p.markdown);
  EXPECT_EQ(c.title, QString::fromUtf16(u"Försäkringskassan — journalunderlag per besök"));
  EXPECT_EQ(c.instructions,
            QString::fromUtf16(
                u"Du granskar dokumentationen från ETT tandvårdsbesök. Bedöm varje krav\n"
                u"endast utifrån vad som faktiskt finns i dokumentationen — gissa aldrig och\n"
                u"fyll aldrig i sådant som \"borde\" ha gjorts. Vid efterhandskontroll kräver\n"
                u"Försäkringskassan att ersatta åtgärder går att verifiera i journalen."));
  EXPECT_FALSE(c.truncated);
  const std::pair<const char16_t*, const char16_t*> rules[] = {
      {u"Tillstånd eller diagnos framgår",
       u"Det tillstånd (diagnos/tillståndskod) som motiverar åtgärden ska gå att\n"
       u"utläsa, t.ex. kariesskada, fraktur, pulpit eller parodontit. Saknat\n"
       u"tillstånd är den vanligaste orsaken till återkrav."},
      {u"Tandposition angiven",
       u"Vilken tand eller vilka tänder (tandnummer) som undersökts eller\n"
       u"behandlats ska framgå. \"Ej tillämpligt\" endast för besök helt utan\n"
       u"tandspecifika åtgärder (t.ex. enbart rådgivning)."},
      {u"Utförd åtgärd beskriven",
       u"Vad som faktiskt gjordes under besöket ska beskrivas så konkret att vald\n"
       u"åtgärdskod (TLV-åtgärd) kan motiveras i efterhand."},
      {u"Ersättningsberättigande motiverat",
       u"Vid större eller upprepade åtgärder ska det framgå varför behandlingen\n"
       u"var nödvändig och ersättningsberättigande enligt tandvårdsstödets regler.\n"
       u"\"Ej tillämpligt\" för enkel bastandvård där tillstånd + åtgärd räcker."},
      {u"Undersökningsfynd dokumenterade",
       u"Relevanta fynd från besöket (status, sonderingsfynd, mjukvävnad,\n"
       u"bettförhållanden) ska finnas med — även normalfynd när de motiverar\n"
       u"åtgärdsval."},
      {u"Röntgen motiverad när den tagits",
       u"Om röntgen nämns ska indikationen och ett utlåtande/fynd framgå. Togs\n"
       u"ingen röntgen är kravet \"ej tillämpligt\"."},
      {u"Anamnes eller hälsouppgifter berörda",
       u"Väsentliga hälsouppgifter (allmäntillstånd, medicinering, allergier)\n"
       u"ska vara berörda eller uppdaterade när de påverkar behandlingen."},
      {u"Terapiplan eller nästa steg framgår",
       u"Planerad fortsättning (nästa besök, kvarstående behandlingsbehov,\n"
       u"revisionsintervall) ska framgå när behandlingen inte är avslutad."},
  };
  ASSERT_EQ(c.rules.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c.rules[i].id, QStringLiteral("r%1").arg(i + 1));
    EXPECT_EQ(c.rules[i].title, QString::fromUtf16(rules[i].first)) << i;
    EXPECT_EQ(c.rules[i].detail, QString::fromUtf16(rules[i].second)) << i;
  }
}

}  // namespace visit_audit_markdown_test
