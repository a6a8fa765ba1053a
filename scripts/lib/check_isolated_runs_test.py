#!/usr/bin/env python3
"""What the check of phone numbers, personal numbers, dates and times in the views reports and what it
lets pass."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_isolated_runs import check_source  # noqa: E402

REPORTED = [
    ('a personal number as a value', 'personalId.value = patient ? patient->personalId : l10n.none();'),
    ('a phone number as a label', 'auto* l = new KvLabel({.text = patient.phone, .fontSize = 13}, this);'),
    ('a personal number set as text', 'label->setText(job.patientSsn);'),
    ('a subtitle over two lines', 'field.items << Item{.value = p.id,\n    .subtitle = p.personalId};'),
    ('a number drawn', 'painter.drawText(box, Qt::AlignLeft, booking.personalId);'),
    ('a date and time in a sentence', 'const QString when = l10n.analytics_pageLastUpdated(date_fmt::ymdHmLocal(at));'),
    ('a date as a field value', 'date.value = date_fmt::ymd(_draft->date());'),
    ('a time range as text', 'label->setText(date_fmt::hm(start) + kEnDash + date_fmt::hm(end));'),
    ('a date in a label over two lines', 'auto* l = new KvLabel({.text = l10n.savedOn(\n    date_fmt::ymdLocal(savedAt))});'),
    ('a date through a pointer catalogue', 'parts << l10n->patientDetail_nearest(date_fmt::ymdHm(*nearest));'),
]

PASSED = [
    ('an isolated number', 'personalId.value = bidi_text::isolated(patient->personalId);'),
    ('joined isolated parts', 'return bidi_text::joinIsolated({p.personalId, p.email, p.phone}, kSeparator);'),
    ('a number handed on, not shown', 'inputs.patientPersonalId = patient.personalId;'),
    ('a comparison', 'if (item.personalId == chosen.personalId) label->setText(l10n.chosen());'),
    ('a number assigned', 'item->personalId = chosen->personalId;'),
    ('a comment', '// label->setText(patient.phone);'),
    ('a text that is no number', 'label->setText(patient.displayName);'),
    ('an isolated date and time', 'l10n.analytics_pageLastUpdated(bidi_text::isolated(date_fmt::ymdHmLocal(at)));'),
    ('a date in a file name', 'const QString name = QStringLiteral("report_") + date_fmt::ymdCompact(at);'),
    ('a date kept, not shown', 'const QString key = date_fmt::ymd(day);'),
    ('a duration', '_clock->setText(date_fmt::mmss(elapsed));'),
    ('a date in a comment', '// label->setText(date_fmt::ymd(day));'),
]


class CheckIsolatedRunsTest(unittest.TestCase):
    def test_reports(self):
        for name, src in REPORTED:
            with self.subTest(name):
                self.assertTrue(check_source('patients/views/x.cpp', src), src)

    def test_passes(self):
        for name, src in PASSED:
            with self.subTest(name):
                self.assertEqual(check_source('patients/views/x.cpp', src), [], src)

    def test_the_allowed_statements_pass_in_their_file_only(self):
        src = 'props.secondaryTitle = job.patientSsn;'
        self.assertEqual(check_source('recordings/views/local_recording_detail_pane.cpp', src), [])
        self.assertTrue(check_source('recordings/views/other_pane.cpp', src))


if __name__ == '__main__':
    unittest.main()
