// The fixed Swedish texts the transcript processor sends to the on-device language model: system
// instructions and the framing of each user text. Notes are Swedish whatever language the visit
// was transcribed in.
#pragma once

#include <QString>

namespace transcript_prompts {

// The correction instruction's lines 1 to 6 (the rules every correction gets), one line each.
QString correctionRules();
// The rule for texts whose every line starts with a speaker label.
QString speakerRule();
// The opening of the line that lists the recognizer's known mistakes.
QString commonErrorsLead();
// The worked example and the closing line.
QString correctionClosing();

QString extractionInstruction();

QString noteInstruction();
QString partInstruction();
QString speakerParagraph();
QString mergeInstruction();
// Asks for one partial summary in fewer words, keeping every fact of it.
QString shortenInstruction();

}  // namespace transcript_prompts
