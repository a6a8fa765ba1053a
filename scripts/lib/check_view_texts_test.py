#!/usr/bin/env python3
"""What the check of the views' texts reports and what it lets pass."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_view_texts import check_source, is_view, untranslated  # noqa: E402

REPORTED = [
    ('words in a label', 'label->setText(QStringLiteral("No appointments this day."));'),
    ('a constant of a view', 'const QString kUploadLabel = QStringLiteral("Upload document");'),
    ('a capitalised word', 'return _props.mesialIsRight ? QStringLiteral("Distal") : QStringLiteral("Mesial");'),
    ('a word in capitals', 'props.eyebrow = QStringLiteral("CLINIC");'),
    ('a lower-case word drawn', 'p.drawText(QPointF(x, y), QStringLiteral("midline"));'),
    ('a designated member', 'new KvButton({.label = QStringLiteral("Preview"), .icon = kIcon});'),
    ('a count with English plural', 'return QString::number(count) + QStringLiteral(" appts");'),
    ('a translation table in the code', 'const FbText kSave{"Save", "Spara", "Зберегти", "حفظ"};'),
    ('a text after markup', 'text->setText(QStringLiteral("New scans appear <b>here</b> instantly."));'),
    ('a date pattern mixed with words', 'label->setText(QStringLiteral("Week ") + number);'),
]

PASSED = [
    ('a catalogue text', 'label->setText(l10n.schedulePage_day());'),
    ('a catalogue text of a new folder', 'label->setText(l10n::catalogueFor(this).someNewFeature_title());'),
    ('an object name', 'setObjectName(QStringLiteral("Schedule Previous Day"));'),
    ('a property', 'setProperty("Shown Language", code);'),
    ('a style sheet', 'setStyleSheet(QStringLiteral("QPushButton { color: red; }"));'),
    ('markup around a catalogue text', 'l->setText(QStringLiteral("<div style=\\"line-height:150%;\\">%1</div>").arg(x));'),
    ('a log line', 'qCWarning(lcUi).noquote() << QStringLiteral("Booking cancel failed: ") + e;'),
    ('an exception', 'throw AppException(QStringLiteral("The QR image was refused"));'),
    ('a task name', 'detach(guard->upload(), "scan upload");'),
    ('a task name after a braced argument', 'detach(run(x, l10n.text({})),\n       "scan image address");'),
    ('a date pattern', 'date_fmt::localizedPattern(dateTime, tag, QStringLiteral("EEEE, MMMM d"));'),
    ('a comparison with a stored value', 'if (status == u"CONFIRMED") return l10n.confirmed();'),
    ('an icon name', 'new FbIcon(QStringLiteral("check_circle"), color, 12);'),
    ('a comment', '// Shows "No appointments this day." when empty.'),
    ('a product name', 'setWindowTitle(QStringLiteral("DizoduRorari"));'),
    ('a separator', 'title += QStringLiteral(" \\u00B7 ") + today;'),
]


class CheckViewTextsTest(unittest.TestCase):
    def test_reports_texts_of_the_views_own(self):
        for name, source in REPORTED:
            with self.subTest(name):
                self.assertNotEqual(check_source('schedule/views/x.cpp', source), [])

    def test_lets_catalogue_and_technical_texts_pass(self):
        for name, source in PASSED:
            with self.subTest(name):
                self.assertEqual(check_source('schedule/views/x.cpp', source), [])

    def test_allowed_files_keep_their_texts(self):
        source = 'const Rule r{QStringLiteral("Journalen ska föras på svenska.")};'
        self.assertEqual(check_source('audits/compliance_catalogue.cpp', source), [])
        self.assertNotEqual(check_source('audits/views/compliance_tab.cpp', source), [])

    def test_reports_the_line(self):
        source = 'void f() {\n  auto* l = new QLabel(this);\n  l->setText(QStringLiteral("Day"));\n}\n'
        self.assertEqual(check_source('schedule/views/x.cpp', source), [(3, 'Day')])

    def test_views_are_found_by_folder_or_widgets(self):
        self.assertTrue(is_view('newfeature/views/page.cpp', ''))
        self.assertTrue(is_view('shell/pill.cpp', '#include <QPainter>\n'))
        self.assertFalse(is_view('jobs/queue.cpp', '#include <QString>\n'))
        self.assertFalse(is_view('cloud/views/x.cpp', '#include <QWidget>\n'))

    def test_untranslated_messages_in_any_folder(self):
        with tempfile.TemporaryDirectory() as root:
            folder = os.path.join(root, 'new_feature')
            os.makedirs(folder)
            texts = {
                'en': {'@@locale': 'en', 'a_day': 'Day', 'a_brand': 'DizoduRorari', 'a_patient': 'Patient'},
                'sv': {'@@locale': 'sv', 'a_day': 'Day', 'a_brand': 'DizoduRorari', 'a_patient': 'Patient'},
                'uk': {'@@locale': 'uk', 'a_day': 'День', 'a_brand': 'DizoduRorari', 'a_patient': 'Пацієнт'},
                'ar': {'@@locale': 'ar', 'a_day': 'يوم', 'a_brand': 'DizoduRorari', 'a_patient': 'المريض'},
            }
            for language, content in texts.items():
                with open(os.path.join(folder, language + '.json'), 'w', encoding='utf-8') as f:
                    json.dump(content, f, ensure_ascii=False)
            breaches = untranslated(root)
            self.assertEqual(len(breaches), 1)
            self.assertIn('a_day', breaches[0])


if __name__ == '__main__':
    unittest.main()
