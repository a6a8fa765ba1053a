#include "audits/views/audit_texts.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

QString AuditText::inLanguage(const QString& code) const {
  if (code == u"uk") return QString::fromUtf8(uk);
  if (code == u"sv") return QString::fromUtf8(sv);
  if (code == u"en") return QString::fromUtf8(en);
  return QString::fromUtf8(ar);
}

// A view that no language scope reaches yet (made before it joins its window) takes the
// application's language, like every catalogue text.
QString AuditText::in(const QWidget* context) const { return inLanguage(l10n::catalogueFor(context).localeName()); }

namespace audit_texts {

const AuditText cardTitle{"Compliance audit", "Efterlevnadsgranskning", "Перевірка відповідності", "تدقيق الامتثال"};
const AuditText cardExplanation{
    "After every transcription the on-device AI audits the visit documentation against a checklist you choose — by "
    "default Försäkringskassan's journal requirements. Import your own list (.md) or write one in the app; the list "
    "acts as instructions to the AI.",
    "Efter varje transkribering granskar AI:n på enheten besökets dokumentation mot en kravlista du väljer — som "
    "standard Försäkringskassans journalunderlag. Importera en egen lista (.md) eller skriv en direkt i appen; listan "
    "fungerar som instruktioner till AI:n.",
    "Після кожної транскрипції ШІ на пристрої перевіряє документацію візиту за обраним списком вимог — за "
    "замовчуванням вимоги Försäkringskassan до журналу. Імпортуйте власний список (.md) або створіть його в "
    "застосунку; список діє як інструкції для ШІ.",
    "بعد كل تفريغ نصي، يدقق الذكاء الاصطناعي على الجهاز توثيق الزيارة استنادًا إلى قائمة تحقق تختارها — افتراضيًا "
    "متطلبات السجلات لدى Försäkringskassan. استورد قائمتك الخاصة (\u2066.md\u2069) أو اكتب واحدة في التطبيق؛ تعمل القائمة "
    "كتعليمات للذكاء الاصطناعي."};
const AuditText autoAuditSwitch{"Audit automatically after transcription", "Granska automatiskt efter transkribering",
                                "Перевіряти автоматично після транскрипції", "التدقيق تلقائيًا بعد التفريغ النصي"};
const AuditText createNew{"Create new", "Skapa ny", "Створити новий", "إنشاء قائمة جديدة"};
const AuditText importMarkdown{"Import .md", "Importera .md", "Імпортувати .md", "استيراد ملف \u2066.md\u2069"};
const AuditText builtIn{"Built-in", "Inbyggd", "Вбудований", "مضمّن"};
const AuditText ruleCountSuffix{" requirements", " krav", " вимог", " من المتطلبات"};
const AuditText menuEdit{"Edit", "Redigera", "Редагувати", "تعديل"};
const AuditText menuDuplicate{"Duplicate and edit", "Duplicera och redigera", "Дублювати й редагувати", "نسخ وتعديل"};
const AuditText menuDelete{"Delete", "Ta bort", "Видалити", "حذف"};
const AuditText editorTitle{"Audit checklist", "Kravlista för granskning", "Список вимог для перевірки",
                            "قائمة تحقق التدقيق"};
const AuditText editorSave{"Save", "Spara", "Зберегти", "حفظ"};
const AuditText nameField{"Name", "Namn", "Назва", "الاسم"};
const AuditText markdownField{"Content (markdown)", "Innehåll (markdown)", "Вміст (markdown)", "المحتوى (Markdown)"};
const AuditText previewHeading{"How the AI reads the list", "Så läser AI:n listan", "Як ШІ читає список",
                               "كيف يقرأ الذكاء الاصطناعي القائمة"};
const AuditText previewNoRules{
    "No requirements found yet — use ## headings or bullet lists (-).",
    "Inga krav hittades ännu — använd ## rubriker eller punktlistor (-).",
    "Вимог ще не знайдено — використовуйте заголовки ## або марковані списки (-).",
    "لم يُعثر على متطلبات بعد — استخدم عناوين ## أو قوائم نقطية (-)."};
const AuditText previewOverLimit{"Only the first 40 requirements are used.", "Endast de första 40 kraven används.",
                                 "Використовуються лише перші 40 вимог.", "تُستخدم أول 40 من المتطلبات فقط."};
const AuditText defaultName{"Custom checklist", "Egen granskningslista", "Власний список вимог", "قائمة تحقق مخصصة"};
const AuditText copySuffix{" (copy)", " (kopia)", " (копія)", " (نسخة)"};

}  // namespace audit_texts
