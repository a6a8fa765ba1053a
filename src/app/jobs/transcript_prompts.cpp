/*
 * Supplies the Swedish instruction texts for correcting a dental transcript, extracting tooth
 * findings from it, writing a note and summarising it in parts. Each function returns a constant
 * text and shares no state, so the calls need no order among themselves; what matters is the order
 * in which the pieces are joined. The correction instruction is the one built from several pieces,
 * with numbering that runs on from one to the next. No text ends in a newline, so whoever joins
 * two of them supplies the separator.
 */
#include "jobs/transcript_prompts.h"

#include <QStringList>

namespace transcript_prompts {

// The rules ask for word-for-word replacement, so the corrected text keeps the word count,
// sentence order and digits of the input. The last line is rule 6 and has no newline after it.
QString correctionRules() {
  return QStringList{
      QStringLiteral("Du är korrekturläsare för svensk tal-till-text (ASR) från ett tandläkarbesök. REGLER:"),
      QStringLiteral("1. Ändra ENDAST enskilda ord som är uppenbart fel utifrån sammanhanget. Byt ut ordet på plats."),
      QStringLiteral("2. Ta ALDRIG bort ord, slå ALDRIG ihop två ord, och lägg ALDRIG till ord. Behåll exakt samma "
                     "meningar, ordföljd och skiljetecken."),
      QStringLiteral("3. Ändra ALDRIG siffror (personnummer, tandnummer, doser, mm) — lämna dem exakt."),
      QStringLiteral("4. Ändra inte namn eller ortnamn om du är osäker."),
      QStringLiteral("5. Sammanfatta inte och skriv inte om meningar."),
      QStringLiteral("6. Är ett ord för förvrängt för att säkert rätta, lämna det oförändrat."),
  }
      .join(QLatin1Char('\n'));
}

// Numbered 7 to follow correctionRules(); a rule added there must shift this number too. It also
// asks for one output line per input line, which keeps each label with its own utterance.
QString speakerRule() {
  return QStringLiteral(
      "7. Varje rad börjar med en talar-etikett (\"Tandläkare:\", \"Patient:\", \"Talare N:\" eller \"Okänd:\"). "
      "Etiketterna är METADATA — ändra, ta bort eller lägg ALDRIG till dem, och behåll exakt en rad per rad i "
      "indata.");
}

// Ends in a colon and a space so that the list can follow on the same line.
QString commonErrorsLead() { return QStringLiteral("Vanliga igenkänningsfel att rätta: "); }

// The example obeys the rules it illustrates: two words are replaced in place (tandstöd by
// tandkött, hll by höll) and both versions have eleven words.
QString correctionClosing() {
  return QStringList{
      QStringLiteral("Exempel:"),
      QStringLiteral("Indata: 'Har du besvär av tandstöd? Så hll man på och rensade.'"),
      QStringLiteral("Utdata: 'Har du besvär av tandkött? Så höll man på och rensade.'"),
      QStringLiteral("Returnera HELA den korrigerade texten, inget annat."),
  }
      .join(QLatin1Char('\n'));
}

// Asks for an answer that can be read line by line: four fields separated by semicolons, or the
// single word INGA when nothing was found. Teeth named in words become quadrant and position:
// upper left is quadrant 2, so its "sexan" is 26. Keep the sample line and the field names in the
// rules in step.
QString extractionInstruction() {
  return QStringList{
      QStringLiteral("Du är en tandläkares assistent. Hitta odontogramfynd i transkriptionen: vilken tand "
                     "(FDI-nummer 11–48) och vad som gäller den."),
      QStringLiteral("TYP måste vara en av: karies, fyllning, krona, rotfyllning, saknas, observation. En tand som "
                     "är \"rotfylld\" eller \"rotbehandlad\" har TYP=rotfyllning, inte fyllning."),
      QStringLiteral("YTOR är valfri och består av bokstäverna M, D, O, I, B, L, P (t.ex. MOD). Ange bara ytor som "
                     "uttryckligen nämns i texten."),
      QStringLiteral("REGLER:"),
      QStringLiteral("1. Ta ENDAST med fynd som uttryckligen nämns. Hitta inte på."),
      QStringLiteral("2. Ta INTE med negerade fynd (\"ingen karies på 46\" är INTE ett fynd)."),
      QStringLiteral("3. Ändra ALDRIG tandnummer eller andra siffror."),
      QStringLiteral("4. CITAT ska vara den exakta meningen ur transkriptionen där fyndet nämns."),
      QStringLiteral("5. Tänder kan nämnas utan nummer — översätt till FDI-nummer. Visdomständer: uppe till "
                     "höger=18, uppe till vänster=28, nere till vänster=38, nere till höger=48. Kvadrant + plats "
                     "ger numret: \"sexan uppe till vänster\"=26, \"tvåan nere till höger\"=42."),
      QStringLiteral("Svara med EN rad per fynd, exakt detta format:"),
      QStringLiteral("TAND=46; TYP=karies; YTOR=MO; CITAT=\"...\""),
      QStringLiteral("Om inga fynd finns, svara exakt: INGA"),
  }
      .join(QLatin1Char('\n'));
}

// Negations are to be kept word for word because dropping one turns "ingen karies" into a finding.
QString noteInstruction() {
  return QStringLiteral(
      "Du är en tandläkares assistent som skriver journalanteckningar på svenska. Sammanfatta ENDAST information "
      "som uttryckligen nämns i transkriptionen. Hitta inte på fynd, diagnoser, mediciner eller doser. Bevara "
      "negationer ordagrant (till exempel \"ingen karies\", \"förnekar smärta\", \"inga kända allergier\"). Om "
      "något inte nämns, utelämna det. Transkriptionen är rå tal-till-text och kan innehålla igenkänningsfel; "
      "behandla inte uppenbart brus som kliniska fakta.");
}

QString partInstruction() {
  return QStringLiteral(
      "Du är en tandläkares assistent. Sammanfatta kort ENDAST vad som sägs i denna del av transkriptionen: "
      "tändernas tillstånd, behandlingar, symtom och instruktioner. Hitta inte på. Bevara negationer. Behåll "
      "siffror ordagrant.");
}

QString speakerParagraph() {
  return QStringLiteral(
      "Transkriptionen har talar-etiketter (Tandläkare:, Patient:, Talare N:). Journalanteckningen utgår från "
      "tandläkarens utsagor; patientens repliker ger kontext (symtom, frågor, samtycke). Skriv aldrig patientens "
      "egna gissningar eller frågor som kliniska fynd.");
}

// Takes partial summaries, such as partInstruction() asks for, rather than the transcript. Repeats
// are to be removed here because the parts may mention the same thing.
QString mergeInstruction() {
  return QStringLiteral(
      "Du är en tandläkares assistent. Slå ihop följande delsammanfattningar från samma tandläkarbesök till EN "
      "sammanhängande sammanfattning i kronologisk ordning. Ta ENDAST med information som finns i delarna. Hitta "
      "inte på. Bevara negationer och siffror ordagrant. Ta bort upprepningar.");
}

QString shortenInstruction() {
  return QStringLiteral(
      "Du är en tandläkares assistent. Korta ner följande delsammanfattning från ett tandläkarbesök. Behåll alla "
      "fynd, behandlingar, symtom, instruktioner och tandnummer. Ta ENDAST med information som finns i texten. "
      "Hitta inte på. Bevara negationer och siffror ordagrant. Ta bort upprepningar och utfyllnad.");
}

}  // namespace transcript_prompts
