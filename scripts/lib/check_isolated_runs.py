#!/usr/bin/env python3
"""Checks that the views show a phone number, a personal number, a date or a time in its own
direction.

A phone number ("070-123 45 67"), a personal identity number or a date and time in a numeric
pattern ("2026-12-17 20:03") is written left to right in every language; inside the Arabic
interface, drawn as it is, its groups come out in the other order ("67 45 070-123",
"17-12-2026 20:03"). A view therefore hands such a value to what shows it through bidi_text
(bidi_text::isolated, bidi_text::joinIsolated), which keeps it in its own direction.

A view is a source file of src/app as check_view_texts.py defines it, and the text rules of a
feature (its *_rules.cpp and *_text.cpp). A statement of one that reads one of the fields below, or
formats a date or time in a numeric pattern (date_fmt), and hands it to something that shows it (a
text member, a text setter or a sentence of the catalogue) must go through bidi_text. ALLOWED lists
the statements that show such a value on a line of its own, drawn as one run. Prints every breach
and exits 1 when there is one.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_view_texts import APP, view_sources  # noqa: E402

# The fields that hold a phone number or a personal identity number.
FIELDS = ('phone', 'personalId', 'patientSsn', 'patientPersonalId', 'ssn')
# A read of one of them: not one assigned to, compared or asked whether it is empty.
FIELD_READ = re.compile(r'(?<![=!]=)(?<![=!]=\s)(?:\b\w+)(?:\.|->)(?:' + '|'.join(FIELDS) +
                        r')\b(?!\s*[!=]?=)(?!(?:\.trimmed\(\))?\.(?:isEmpty|size|length)\()')
# Handed to something that shows it.
SINK = re.compile(r'\.(?:text|label|value|subtitle|secondaryTitle|title|caption|hint|body|message)\s*=[^=]|'
                  r'\b(?:setText|setPlaceholderText|setToolTip|setTitle|setLabelText|drawText|addItem)\s*\(')
HELPER = re.compile(r'\bbidi_text::')
# A date or a time in a numeric pattern, and a sentence of the catalogue it is put into.
DATE_TIME = re.compile(r'\bdate_fmt::(?:ymd|ymdLocal|hm|ymdHm|ymdHmLocal|ymdCommaHm|ymdDashHm)\s*\(')
SENTENCE = re.compile(r'\bl10n(?:\.|->)\w+\s*\(')

# (file, field): statements that show the value alone, drawn as a run of its own.
ALLOWED = {
    # The recordings' header draws the secondary title on its own after the patient's name.
    ('recordings/views/local_recording_detail_pane.cpp', 'patientSsn'),
    ('recordings/views/recording_detail_pane.cpp', 'personalId'),
}

COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def statements(src):
    """(line of its start, text) of each statement of C++ source without its comments (split at ;
    { and })."""
    out = []
    line, begin = 1, 0
    clean = COMMENT.sub(lambda m: '\n' * m.group(0).count('\n'), src)
    for i, c in enumerate(clean):
        if c in ';{}':
            out.append((line, clean[begin:i + 1]))
            line += clean.count('\n', begin, i + 1)
            begin = i + 1
    return out


def check_source(rel, src):
    """Breaches of one view file: (line, field), the field of a date or time being "date"."""
    breaches = []
    for line, text in statements(src):
        if DATE_TIME.search(text) and not HELPER.search(text) and (SINK.search(text) or SENTENCE.search(text)):
            breaches.append((line + text.count('\n', 0, DATE_TIME.search(text).start()), 'date'))
        if not FIELD_READ.search(text) or not SINK.search(text) or HELPER.search(text):
            continue
        for match in FIELD_READ.finditer(text):
            field = re.sub(r'^\w+(?:\.|->)', '', match.group(0))
            if (rel, field) in ALLOWED:
                continue
            breaches.append((line + text.count('\n', 0, match.start()), field))
    return breaches


def text_rules(app):
    """(path under src/app, source) of the text rules of the features."""
    for root, _dirs, files in os.walk(app):
        for name in sorted(files):
            if name.endswith(('_rules.cpp', '_text.cpp')):
                path = os.path.join(root, name)
                with open(path, encoding='utf-8') as f:
                    yield os.path.relpath(path, app), f.read()


def check_views(app=APP):
    breaches = []
    seen = set()
    for rel, src in list(view_sources(app)) + list(text_rules(app)):
        if rel in seen:
            continue
        seen.add(rel)
        for line, field in check_source(rel, src):
            what = 'a date or time' if field == 'date' else field
            breaches.append(f'src/app/{rel}:{line}: {what} is shown as it is: pass it through bidi_text '
                            '(bidi_text::isolated) so that it reads in its own direction')
    return breaches


def main():
    breaches = check_views()
    for breach in breaches:
        print(breach)
    if breaches:
        print(f'{len(breaches)} value(s) shown without their own direction')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
