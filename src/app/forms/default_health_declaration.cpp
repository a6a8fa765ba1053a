/*
 * Builds the ready-made health declaration in four languages as one HealthFormTemplate. The public
 * builder puts the form's short texts into maps by language code and stores one question list per
 * language, each written out by its own helper. Those helpers go through choice and longText, so a
 * question's fields are set in two places only. The lists must stay parallel, with the same keys,
 * order and kinds of question. The compiler doesn't check that, so a change to one language has to
 * be made in the other three by hand.
 */
#include "forms/default_health_declaration.h"

// The texts are the clinic-facing wording of each language as it stands; a few characters are easy
// to lose when editing: the non-breaking hyphen (\u2011) in the English "blood-thinning", the right
// single quotation mark (\u2019) as the Ukrainian apostrophe, and the Arabic diacritics.

namespace {

// Makes a question answered by picking from options. The values fill HealthQuestion by position,
// so a change to the order of its fields must be followed here and in longText. The key is the
// same in each language, while the label and the options are the wording of one.
HealthQuestion choice(const QString& key, const QString& label, const QStringList& options) {
  return HealthQuestion{key, HFQType::choice, label, false, options, std::nullopt};
}

// Differs from choice only in the type and the empty option list, as there is nothing to pick
// from. Four of the sixteen questions use it: regularMedication, allergies,
// infectiousDiseaseDetails and previousOperations.
HealthQuestion longText(const QString& key, const QString& label) {
  return HealthQuestion{key, HFQType::longstring, label, false, {}, std::nullopt};
}

// Sixteen questions, twelve with options and four with free text. The keys are in English here as
// in the other lists, so a question can be recognised whatever the language of its label. Renaming
// a key in one list alone would break that link.
std::vector<HealthQuestion> _defaultComplianceQuestionsSv() {
  // Runs from best to worst, and the other languages keep the same four steps in the same places:
  // "Någorlunda" stands third here as "Fair" does in English. An option has no key of its own, so
  // only its position ties it to its counterparts.
  const QStringList healthScale{
      QStringLiteral("Mycket god"), QStringLiteral("God"), QStringLiteral("Någorlunda"), QStringLiteral("Dålig")};
  // Yes comes before no in each language. One list serves eleven questions; QStringList is
  // implicitly shared, so the copies are cheap and a later change to one question's options leaves
  // the others alone.
  const QStringList yesNo{QStringLiteral("Ja"), QStringLiteral("Nej")};
  // infectiousDiseaseDetails has to stay right after infectiousDisease, because its label begins
  // "Om ja" (if yes) and makes sense only as a follow-up. Otherwise the two are separate entries,
  // and no value passed here ties one to the other.
  return {
      choice(QStringLiteral("generalHealth"),
             QStringLiteral("Hur skulle du beskriva din allmänna hälsa?"),
             healthScale),
      choice(QStringLiteral("underMedicalCare"),
             QStringLiteral("Står du under läkarbehandling för någon sjukdom just nu?"),
             yesNo),
      longText(QStringLiteral("regularMedication"),
               QStringLiteral("Tar du några läkemedel regelbundet? Ange gärna namn och dos.")),
      longText(QStringLiteral("allergies"),
               QStringLiteral("Har du allergi mot läkemedel, bedövningsmedel, latex, metaller eller andra material?")),
      choice(QStringLiteral("heartCondition"),
             QStringLiteral("Har du haft hjärtsjukdom, kärlkramp, hjärtinfarkt eller hjärtsvikt?"),
             yesNo),
      choice(QStringLiteral("highBloodPressure"),
             QStringLiteral("Har du högt blodtryck?"),
             yesNo),
      choice(QStringLiteral("bleedingDisorder"),
             QStringLiteral("Har du blödningsrubbning eller tar blodförtunnande läkemedel?"),
             yesNo),
      choice(QStringLiteral("diabetes"),
             QStringLiteral("Har du diabetes?"),
             yesNo),
      choice(QStringLiteral("respiratoryDisease"),
             QStringLiteral("Har du astma, KOL eller annan lungsjukdom?"),
             yesNo),
      choice(QStringLiteral("liverKidneyDisease"),
             QStringLiteral("Har du haft leversjukdom (t.ex. hepatit) eller njursjukdom?"),
             yesNo),
      choice(QStringLiteral("infectiousDisease"),
             QStringLiteral("Har du någon smittsam sjukdom (t.ex. hepatit, hiv, tuberkulos, MRSA) som vi bör känna till?"),
             yesNo),
      longText(QStringLiteral("infectiousDiseaseDetails"),
               QStringLiteral("Om ja, vilka sjukdomar och när diagnostiserades de?")),
      choice(QStringLiteral("neurologicalDisease"),
             QStringLiteral("Har du haft epilepsi, kramper, svimningsanfall eller stroke?"),
             yesNo),
      choice(QStringLiteral("pregnancy"),
             QStringLiteral("Är du gravid eller ammar du?"),
             yesNo),
      choice(QStringLiteral("smoking"),
             QStringLiteral("Röker du eller använder snus/nikotinprodukter?"),
             yesNo),
      longText(QStringLiteral("previousOperations"),
               QStringLiteral("Har du genomgått operationer, sjukhusvård eller allvarliga skador? Ange kort vad och när.")),
  };
}

std::vector<HealthQuestion> _defaultComplianceQuestionsEn() {
  // The wording needn't be a literal translation: the top step is "Excellent" where the Swedish
  // one means "very good". What must match is the rank, from best to worst.
  const QStringList healthScale{
      QStringLiteral("Excellent"), QStringLiteral("Good"), QStringLiteral("Fair"), QStringLiteral("Poor")};
  const QStringList yesNo{QStringLiteral("Yes"), QStringLiteral("No")};
  return {
      choice(QStringLiteral("generalHealth"),
             QStringLiteral("How would you describe your general health?"),
             healthScale),
      choice(QStringLiteral("underMedicalCare"),
             QStringLiteral("Are you currently seeing a doctor for any medical condition?"),
             yesNo),
      longText(QStringLiteral("regularMedication"),
               QStringLiteral("Do you take any medicines regularly? Please list name and dose if you know them.")),
      longText(QStringLiteral("allergies"),
               QStringLiteral("Do you have any allergies to medicines, anaesthetics, latex, metals or other materials?")),
      choice(QStringLiteral("heartCondition"),
             QStringLiteral("Have you ever had heart disease, angina, a heart attack or heart failure?"),
             yesNo),
      choice(QStringLiteral("highBloodPressure"),
             QStringLiteral("Do you have high blood pressure?"),
             yesNo),
      choice(QStringLiteral("bleedingDisorder"),
             QStringLiteral("Do you have a bleeding disorder or take blood\u2011thinning medicine?"),
             yesNo),
      choice(QStringLiteral("diabetes"),
             QStringLiteral("Do you have diabetes?"),
             yesNo),
      choice(QStringLiteral("respiratoryDisease"),
             QStringLiteral("Do you have asthma, COPD or any other lung disease?"),
             yesNo),
      choice(QStringLiteral("liverKidneyDisease"),
             QStringLiteral("Have you ever had liver disease (for example hepatitis) or kidney disease?"),
             yesNo),
      choice(QStringLiteral("infectiousDisease"),
             QStringLiteral("Have you been diagnosed with any infectious diseases (e.g. hepatitis, HIV, tuberculosis, MRSA) that we should know about?"),
             yesNo),
      longText(QStringLiteral("infectiousDiseaseDetails"),
               QStringLiteral("If yes, which diseases and when were they diagnosed?")),
      choice(QStringLiteral("neurologicalDisease"),
             QStringLiteral("Have you had epilepsy, seizures, fainting spells or a stroke?"),
             yesNo),
      choice(QStringLiteral("pregnancy"),
             QStringLiteral("Are you pregnant or breastfeeding?"),
             yesNo),
      choice(QStringLiteral("smoking"),
             QStringLiteral("Do you currently smoke or use tobacco/nicotine products?"),
             yesNo),
      longText(QStringLiteral("previousOperations"),
               QStringLiteral("Have you had any operations, hospital stays or serious injuries? Please describe briefly.")),
  };
}

std::vector<HealthQuestion> _defaultComplianceQuestionsUk() {
  // The adjectives are masculine to agree with "стан" (state) in the generalHealth label; a
  // rewording of that question may need other endings here.
  const QStringList healthScale{
      QStringLiteral("Дуже добрий"), QStringLiteral("Добрий"), QStringLiteral("Задовільний"), QStringLiteral("Поганий")};
  const QStringList yesNo{QStringLiteral("Так"), QStringLiteral("Ні")};
  return {
      choice(QStringLiteral("generalHealth"),
             QStringLiteral("Як би ви описали свій загальний стан здоров\u2019я?"),
             healthScale),
      choice(QStringLiteral("underMedicalCare"),
             QStringLiteral("Чи спостерігає вас зараз лікар з приводу якогось захворювання?"),
             yesNo),
      longText(QStringLiteral("regularMedication"),
               QStringLiteral("Чи регулярно ви приймаєте ліки? Будь ласка, вкажіть назви та дозу, якщо знаєте.")),
      longText(QStringLiteral("allergies"),
               QStringLiteral("Чи маєте ви алергію на ліки, анестетики, латекс, метали чи інші матеріали?")),
      choice(QStringLiteral("heartCondition"),
             QStringLiteral("Чи були у вас захворювання серця, стенокардія, інфаркт або серцева недостатність?"),
             yesNo),
      choice(QStringLiteral("highBloodPressure"),
             QStringLiteral("Чи маєте ви підвищений артеріальний тиск?"),
             yesNo),
      choice(QStringLiteral("bleedingDisorder"),
             QStringLiteral("Чи є у вас порушення згортання крові або ви приймаєте препарати, що розріджують кров?"),
             yesNo),
      choice(QStringLiteral("diabetes"),
             QStringLiteral("Чи маєте ви діабет?"),
             yesNo),
      choice(QStringLiteral("respiratoryDisease"),
             QStringLiteral("Чи маєте ви астму, ХОЗЛ або інше захворювання легень?"),
             yesNo),
      choice(QStringLiteral("liverKidneyDisease"),
             QStringLiteral("Чи були у вас захворювання печінки (наприклад, гепатит) або нирок?"),
             yesNo),
      choice(QStringLiteral("infectiousDisease"),
             QStringLiteral("Чи діагностували у вас інфекційні захворювання (наприклад, гепатит, ВІЛ, туберкульоз, MRSA), про які нам потрібно знати?"),
             yesNo),
      longText(QStringLiteral("infectiousDiseaseDetails"),
               QStringLiteral("Якщо так, які саме захворювання і коли їх було діагностовано?")),
      choice(QStringLiteral("neurologicalDisease"),
             QStringLiteral("Чи були у вас епілепсія, судоми, втрати свідомості або інсульт?"),
             yesNo),
      choice(QStringLiteral("pregnancy"),
             QStringLiteral("Чи вагітні ви або годуєте грудьми?"),
             yesNo),
      choice(QStringLiteral("smoking"),
             QStringLiteral("Чи курите ви або користуєтеся тютюновими/нікотиновими виробами?"),
             yesNo),
      longText(QStringLiteral("previousOperations"),
               QStringLiteral("Чи були у вас операції, госпіталізації або серйозні травми? Коротко опишіть.")),
  };
}

// The text runs from right to left, so an editor may show a line that mixes it with Latin text,
// such as the one with MRSA, in another order than the stored one; the stored order counts. Marks
// like those in "حاليًا" and "شُخِّصت" are separate characters that an edit can drop unnoticed.
std::vector<HealthQuestion> _defaultComplianceQuestionsAr() {
  // The adjectives are feminine to agree with "حالتك" (your condition) in the question. The first
  // literal in the source is the best step, as in the other lists.
  const QStringList healthScale{
      QStringLiteral("ممتازة"), QStringLiteral("جيدة"), QStringLiteral("مقبولة"), QStringLiteral("سيئة")};
  const QStringList yesNo{QStringLiteral("نعم"), QStringLiteral("لا")};
  return {
      choice(QStringLiteral("generalHealth"),
             QStringLiteral("كيف تصف حالتك الصحية العامة؟"),
             healthScale),
      choice(QStringLiteral("underMedicalCare"),
             QStringLiteral("هل تخضع حاليًا لمتابعة طبية لأي حالة مرضية؟"),
             yesNo),
      longText(QStringLiteral("regularMedication"),
               QStringLiteral("هل تتناول أي أدوية بانتظام؟ يرجى ذكر الاسم والجرعة إن أمكن.")),
      longText(QStringLiteral("allergies"),
               QStringLiteral("هل لديك حساسية تجاه أدوية أو مواد تخدير أو اللاتكس أو المعادن أو مواد أخرى؟")),
      choice(QStringLiteral("heartCondition"),
             QStringLiteral("هل سبق أن أُصبت بمرض في القلب أو ذبحة صدرية أو نوبة قلبية أو قصور في القلب؟"),
             yesNo),
      choice(QStringLiteral("highBloodPressure"),
             QStringLiteral("هل تعاني من ارتفاع ضغط الدم؟"),
             yesNo),
      choice(QStringLiteral("bleedingDisorder"),
             QStringLiteral("هل لديك اضطراب في تخثر الدم أو تتناول أدوية مميعة للدم؟"),
             yesNo),
      choice(QStringLiteral("diabetes"),
             QStringLiteral("هل لديك داء السكري؟"),
             yesNo),
      choice(QStringLiteral("respiratoryDisease"),
             QStringLiteral("هل تعاني من الربو أو الانسداد الرئوي المزمن أو أي مرض رئوي آخر؟"),
             yesNo),
      choice(QStringLiteral("liverKidneyDisease"),
             QStringLiteral("هل سبق أن أُصبت بمرض في الكبد (مثل التهاب الكبد) أو بمرض في الكلى؟"),
             yesNo),
      choice(QStringLiteral("infectiousDisease"),
             QStringLiteral("هل شُخِّصت لديك أمراض معدية (مثل التهاب الكبد أو فيروس نقص المناعة البشرية أو السل أو MRSA) ينبغي لنا معرفتها؟"),
             yesNo),
      longText(QStringLiteral("infectiousDiseaseDetails"),
               QStringLiteral("إذا كانت الإجابة نعم، ما هي الأمراض ومتى تم تشخيصها؟")),
      choice(QStringLiteral("neurologicalDisease"),
             QStringLiteral("هل سبق أن أُصبت بالصرع أو التشنجات أو نوبات الإغماء أو السكتة الدماغية؟"),
             yesNo),
      choice(QStringLiteral("pregnancy"),
             QStringLiteral("هل أنتِ حامل أو مرضعة؟"),
             yesNo),
      choice(QStringLiteral("smoking"),
             QStringLiteral("هل تدخن حاليًا أو تستخدم منتجات التبغ/النيكوتين؟"),
             yesNo),
      longText(QStringLiteral("previousOperations"),
               QStringLiteral("هل خضعت لعمليات جراحية أو إقامات في المستشفى أو تعرضت لإصابات خطيرة؟ يرجى الوصف باختصار.")),
  };
}

// Pairs four texts with their language codes. The parameters share one type, so two swapped texts
// compile and show up only as the wrong language on the form. A fifth language needs a new
// parameter here, and the compiler then points to each call that lacks it.
OrderedMap<QString> perLanguage(const QString& sv, const QString& en, const QString& uk, const QString& ar) {
  return {{QStringLiteral("sv"), sv}, {QStringLiteral("en"), en}, {QStringLiteral("uk"), uk}, {QStringLiteral("ar"), ar}};
}

}  // namespace

// Fills a default HealthFormTemplate, so a field that isn't set here keeps the default of that
// type. The question helpers run anew at each call.
HealthFormTemplate buildDefaultEuHealthDeclarationTemplate() {
  HealthFormTemplate t;
  t.id = kDefaultEuHealthDeclarationId;
  t.name = QStringLiteral("Standard health declaration");
  t.titles = perLanguage(
      QStringLiteral("Standard hälsodeklaration"),
      QStringLiteral("Standard Health Declaration"),
      QStringLiteral("Стандартна декларація про здоров\u2019я"),
      QStringLiteral("إقرار صحي قياسي"));
  t.thankYouHeadingByLang = perLanguage(
      QStringLiteral("Tack!"),
      QStringLiteral("Thank you!"),
      QStringLiteral("Дякуємо!"),
      QStringLiteral("شكرًا لك!"));
  t.thankYouBodyByLang = perLanguage(
      QStringLiteral("Din hälsodeklaration har skickats. Tack för din tid."),
      QStringLiteral("Your declaration has been safely submitted. We appreciate your time."),
      QStringLiteral("Вашу декларацію успішно надіслано. Дякуємо за ваш час."),
      QStringLiteral("تم إرسال إقرارك الصحي بنجاح. شكرًا لوقتك."));
  t.submitLabelByLang = perLanguage(
      QStringLiteral("Skicka"),
      QStringLiteral("Submit"),
      QStringLiteral("Надіслати"),
      QStringLiteral("إرسال"));
  t.submitAnotherLabelByLang = perLanguage(
      QStringLiteral("Skicka en ny"),
      QStringLiteral("Submit another response"),
      QStringLiteral("Надіслати ще одну відповідь"),
      QStringLiteral("إرسال رد آخر"));
  // Each code must be the very text perLanguage uses, or a language's titles and questions end up
  // under different keys. A wrong pairing, such as "uk" with the Swedish list, compiles too, as
  // the four helpers return the same type.
  t.questionsByLang.insert(QStringLiteral("sv"), _defaultComplianceQuestionsSv());
  t.questionsByLang.insert(QStringLiteral("en"), _defaultComplianceQuestionsEn());
  t.questionsByLang.insert(QStringLiteral("uk"), _defaultComplianceQuestionsUk());
  t.questionsByLang.insert(QStringLiteral("ar"), _defaultComplianceQuestionsAr());
  // The codes are written out once more, so a new language takes three steps: a text in each
  // perLanguage call, a question list above and an entry here. The compiler asks only for the
  // first.
  t.enabledLangs.insert(QStringLiteral("sv"), true);
  t.enabledLangs.insert(QStringLiteral("en"), true);
  t.enabledLangs.insert(QStringLiteral("uk"), true);
  t.enabledLangs.insert(QStringLiteral("ar"), true);
  return t;
}
