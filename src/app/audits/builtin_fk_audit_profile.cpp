/*
 * Supplies the built-in checklist as a profile value made from constants only. The Markdown text
 * is stored as a UTF-16 array and turned into a QString on each call, together with a fixed id,
 * name, source and timestamp. Nothing is read from a clock or from storage, which is what keeps
 * the values of separate calls equal.
 */
#include "audits/builtin_fk_audit_profile.h"

#include <iterator>

namespace {

// The checklist text: 42 lines, each ending in a line feed. Long dashes are em dashes; the
// straight double quotes belong to the text.
constexpr char16_t kMarkdown[] =
    u"# Försäkringskassan — journalunderlag per besök\n"
    u"\n"
    u"Du granskar dokumentationen från ETT tandvårdsbesök. Bedöm varje krav\n"
    u"endast utifrån vad som faktiskt finns i dokumentationen — gissa aldrig och\n"
    u"fyll aldrig i sådant som \"borde\" ha gjorts. Vid efterhandskontroll kräver\n"
    u"Försäkringskassan att ersatta åtgärder går att verifiera i journalen.\n"
    u"\n"
    u"## Tillstånd eller diagnos framgår\n"
    u"Det tillstånd (diagnos/tillståndskod) som motiverar åtgärden ska gå att\n"
    u"utläsa, t.ex. kariesskada, fraktur, pulpit eller parodontit. Saknat\n"
    u"tillstånd är den vanligaste orsaken till återkrav.\n"
    u"\n"
    u"## Tandposition angiven\n"
    u"Vilken tand eller vilka tänder (tandnummer) som undersökts eller\n"
    u"behandlats ska framgå. \"Ej tillämpligt\" endast för besök helt utan\n"
    u"tandspecifika åtgärder (t.ex. enbart rådgivning).\n"
    u"\n"
    u"## Utförd åtgärd beskriven\n"
    u"Vad som faktiskt gjordes under besöket ska beskrivas så konkret att vald\n"
    u"åtgärdskod (TLV-åtgärd) kan motiveras i efterhand.\n"
    u"\n"
    u"## Ersättningsberättigande motiverat\n"
    u"Vid större eller upprepade åtgärder ska det framgå varför behandlingen\n"
    u"var nödvändig och ersättningsberättigande enligt tandvårdsstödets regler.\n"
    u"\"Ej tillämpligt\" för enkel bastandvård där tillstånd + åtgärd räcker.\n"
    u"\n"
    u"## Undersökningsfynd dokumenterade\n"
    u"Relevanta fynd från besöket (status, sonderingsfynd, mjukvävnad,\n"
    u"bettförhållanden) ska finnas med — även normalfynd när de motiverar\n"
    u"åtgärdsval.\n"
    u"\n"
    u"## Röntgen motiverad när den tagits\n"
    u"Om röntgen nämns ska indikationen och ett utlåtande/fynd framgå. Togs\n"
    u"ingen röntgen är kravet \"ej tillämpligt\".\n"
    u"\n"
    u"## Anamnes eller hälsouppgifter berörda\n"
    u"Väsentliga hälsouppgifter (allmäntillstånd, medicinering, allergier)\n"
    u"ska vara berörda eller uppdaterade när de påverkar behandlingen.\n"
    u"\n"
    u"## Terapiplan eller nästa steg framgår\n"
    u"Planerad fortsättning (nästa besök, kvarstående behandlingsbehov,\n"
    u"revisionsintervall) ska framgå när behandlingen inte är avslutad.\n";

}  // namespace

// The text opens with general instructions under a "#" heading, followed by eight "##" sections
// with one requirement each. Keep that shape when editing, and keep the wording on when a
// requirement is "ej tillämpligt", since it tells the reader which visits are exempt.
VisitAuditProfile builtinFkAuditProfile() {
  // The initialisers are positional and must follow the field order of VisitAuditProfile. The
  // length passed for the text is the array size less one, which leaves out the terminating null;
  // without the subtraction the string would end in a null character. The timestamp is a constant
  // in UTC, so it is the same instant in every time zone.
  return VisitAuditProfile{
      kBuiltinFkAuditProfileId,
      QStringLiteral("Försäkringskassan — journalunderlag"),
      VisitAuditProfileSource::builtin,
      QString::fromUtf16(kMarkdown, std::size(kMarkdown) - 1),
      PreciseDateTime(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC)),
  };
}
