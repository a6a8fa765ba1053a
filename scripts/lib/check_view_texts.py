#!/usr/bin/env python3
"""Checks that the texts the views show come from the message catalogue.

Two checks:

1. Views hold no text of their own. A view is a source file of src/app in a `views/` folder, or one
   that includes a Qt Widgets header, outside the layers without a screen (base, cloud, platform).
   In a view, a string literal that reads as words to a person fails: words with a space between
   them ("No appointments this day."), a capitalised word ("Day", "Distal"), a word in capitals
   ("CLINIC"), a word in another script ("Перевірка"), or any word handed straight to a text
   setter (setText, setToolTip, drawText, `.label =`, …). Texts of the catalogue are calls
   (`l10n.schedulePage_day()`), never literals, so they pass whatever message folder holds them.
   Literals that are not read by people pass: object names, properties, style sheets and markup
   around a catalogue text, log lines, exceptions, task names, date patterns, comparisons with
   stored values, and comments.

2. Every language translates. A message whose Swedish, Ukrainian or Arabic text is the English text
   letter for letter fails, unless the word is the same in that language or a name (ALLOWED_SAME).

ALLOWED_FILES and ALLOWED_LITERALS list the texts that stay as they are given: the Swedish
compliance texts and the report agent's tools. Prints every breach and exits 1 when there is one.
"""
import glob
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
APP = os.path.join(ROOT, 'src', 'app')
MESSAGES = os.path.join(APP, 'ui', 'l10n', 'messages')

# Layers without a screen: nothing in them is shown as it is.
SCREENLESS = ('base', 'cloud', 'platform')

# Files whose texts stay as they are given, in Swedish or English for every language.
ALLOWED_FILES = {
    # The Swedish compliance checklist: requirement texts as the authorities word them.
    'audits/compliance_catalogue.cpp',
    'audits/builtin_fk_audit_profile.cpp',
    # The report agent's tools: names and descriptions the on-device model reads.
    'analytics/agent/report_tool_dispatch.cpp',
    'jobs/report_agent_tools.cpp',
}

# Names that read the same in every language: the product and the journal system it connects to.
NAMES = {'DizoduRorari', 'DIZODURORARI', 'Tolbek'}

# Single literals that stay as they are, by file.
ALLOWED_LITERALS = {
    # Reasons inside exceptions and log lines.
    ('audits/views/compliance_tab.cpp', 'unknown error'),
    ('forms/views/qr_image_box.cpp', 'a redirect to another scheme or a refused address'),
    ('forms/views/qr_image_box.cpp', 'more than 5 MiB'),
    ('recordings/views/recording_detail_page.cpp', 'HTTP '),  # before a status code
    ('scans/views/scanned_documents_page.cpp', 'Scanned documents query failed: '),
    ('forms/form_qr_service.cpp', 'Document'),  # the print job's name in the system's queue
}

# Messages whose text in a language may equal the English one: the same word there, or a name.
ALLOWED_SAME = {
    'sv': {'Patient', 'Personnummer', 'Start', 'Odontogram', 'Mesial', 'Distal', 'Endo', 'Plan', 'Plus',
           'Original', 'Patient: {name}', 'status: {status}', 'OK', 'Text', 'REC'},
    'uk': {'Personnummer', 'OK'},
    'ar': {'Personnummer'},
    # Every language: names and fixed forms.
    '*': {'DizoduRorari', 'DizoduRorari Cloud', 'Försäkringskassan', 'name@clinic.com', 'Plus'},
}

WIDGETS_HEADER = re.compile(
    r'#include\s*<Q(?:Widget|Label|AbstractButton|PushButton|ToolButton|Painter|Menu|LineEdit|TextEdit|'
    r'PlainTextEdit|ComboBox|Dialog|CheckBox|RadioButton|ScrollArea|Frame|BoxLayout|GridLayout|'
    r'StackedWidget|TabBar|MessageBox|Action|FileDialog)>')

# A word of at least two letters, in any script.
WORD = re.compile(r'[^\W\d_]{2,}')
# Reads as words: two words with white space between them, a capitalised word, a word in capitals,
# or a word in a script other than Latin.
PROSE = re.compile(r'[^\W\d_]{2,}[^\w]*\s+[^\W\d_]+|\b[A-Z][a-z]+\b|\b[A-Z]{2,}\b|[^\x00-\u024F\W\d_]{2,}')
# Handed to something that shows it: any word counts.
SINK_CALL = re.compile(
    r'\b(?:setText|setPlaceholderText|setToolTip|setWindowTitle|setAccessibleName|setAccessibleDescription|'
    r'setStatusTip|setWhatsThis|setTitle|setLabelText|addItem|addTab|addAction|drawText|showMessage|'
    r'showAppSnack|snack|showSnack|showFailure|showSnackBar|elidedText)\s*\(')
SINK_MEMBER = re.compile(r'\.(?:text|label|title|subtitle|eyebrow|hint|caption|emptyText|body|message|tooltip)\s*=\s*'
                         r'(?:QStringLiteral|QString|QLatin1String)?\s*\(?\s*$')


def handed_to_sink(near):
    """Whether the code before a literal is inside the arguments of a call that shows them."""
    if SINK_MEMBER.search(near):
        return True
    for match in reversed(list(SINK_CALL.finditer(near))):
        depth = 0
        for ch in near[match.end():]:
            depth += (ch == '(') - (ch == ')')
            if depth < 0:
                break
        if depth >= 0:
            return True
    return False


# Statements whose literals nobody reads on screen.
TECHNICAL = re.compile(
    r'setObjectName|objectName\(|setProperty|property\(|setStyleSheet|styleSheet|setDefaultStyleSheet|'
    r'findChild|\bq(?:C?(?:Debug|Info|Warning|Critical)|Fatal)\b|\blog\w*\(|\bthrow\b|Exception\(|Error\(|'
    r'\bdetach\(|\.save\(|\.load\(|Q_ASSERT|static_assert|QStyleFactory|fontFamily|setFamily|QFont\(|'
    r'date_fmt::|QDateTime::fromString|QDate::fromString|toString\(|QRegularExpression|QUrl|http_exchange|'
    r'QByteArrayLiteral|mimeData|setData\(|QFile|QDir|QSettings|QProcess|QMetaObject|SIGNAL|SLOT|'
    r'Q_PROPERTY|QJson|\.value\(|\.contains\(|\.insert\(|\[\s*$')
COMMENT_LINE = re.compile(r'//[^\n]*')


def literals(src):
    """(line, text, start) of each string literal of C++ source, comments skipped."""
    out = []
    i, n, line = 0, len(src), 1
    while i < n:
        c = src[i]
        if c == '\n':
            line += 1
            i += 1
        elif src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            line += src.count('\n', i, j)
            i = j
        elif c == 'R' and src.startswith('R"', i) and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == '_')
                                                       or src[i - 2:i] in ('u8',) or src[i - 1] in 'uUL'):
            m = re.match(r'R"([^(\s]*)\(', src[i:i + 20])
            if not m:
                i += 1
                continue
            end = ')' + m.group(1) + '"'
            j = src.find(end, i + m.end())
            j = n if j < 0 else j
            out.append((line, src[i + m.end():j], i))
            line += src.count('\n', i, j)
            i = j + len(end)
        elif c == "'":
            if i > 0 and src[i - 1].isdigit():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and src[j] != "'" and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and src[j] != '"' and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            out.append((line, src[i + 1:j], i))
            i = j + 1
        else:
            i += 1
    return out


def statement_around(src, start):
    """The text of the statement that holds position `start`: from the previous ; { or } to it."""
    begin = max(src.rfind(';', 0, start), src.rfind('{', 0, start), src.rfind('}', 0, start)) + 1
    return COMMENT_LINE.sub('', src[begin:start])


def readable(text):
    """What a person would read of a literal: without markup, escapes, placeholders and style rules."""
    text = re.sub(r'[\w-]+=\\"[^"\\]*\\"', ' ', text)  # attributes of markup cut across literals
    text = re.sub(r'\\u[0-9A-Fa-f]{4}|\\[nrt"\\]', ' ', text)
    text = re.sub(r'<[^>]*>?', ' ', text)          # tags and their attributes
    text = re.sub(r'%\d|\{\w+\}', ' ', text)       # arguments
    if re.search(r'[{};]', text) and ':' in text:   # a style sheet
        return ''
    return text


def is_view(rel, src):
    if rel.split('/')[0] in SCREENLESS:
        return False
    return '/views/' in '/' + rel or bool(WIDGETS_HEADER.search(src))


def check_source(rel, src):
    """Breaches of one view file: (line, literal)."""
    if rel in ALLOWED_FILES:
        return []
    breaches = []
    for line, text, start in literals(src):
        if (rel, text) in ALLOWED_LITERALS or text in NAMES:
            continue
        # The name of a started task, as the last argument of detach(…).
        if re.search(r'\bdetach\(', src[max(0, start - 400):start]) and re.match(r'"\s*\)\s*;', src[start + len(text) + 1:]):
            continue
        words = readable(text)
        if not WORD.search(words):
            continue
        before = statement_around(src, start)
        # The code right before the literal: what it is handed to.
        near = before[-160:]
        if TECHNICAL.search(before):
            continue
        if re.search(r'(?:==|!=)\s*(?:u|QStringLiteral\(|QLatin1String\()?\s*$', near):
            continue  # compared with a stored value
        # An include, an identifier-like key or a path is not read.
        sink = handed_to_sink(near)
        if re.fullmatch(r'[\w./:+-]*', text) and not sink:
            if not re.fullmatch(r'[A-Z][a-z]+|[A-Z]{2,}', text):
                continue
            if re.fullmatch(r'[A-Z]{2,}', text) and re.search(r'\b(?:case|return)\b', near):
                continue
        # A word with white space before or after it is a piece of a sentence put together.
        piece = re.search(r'^\s+[^\W\d_]{2,}|[^\W\d_]{2,}\s+$', words)
        if PROSE.search(words) or sink or piece:
            breaches.append((line, text))
    return breaches


def view_sources(app=APP):
    """Each view's source under app, as (its path below src/app, its text)."""
    for folder, _, files in os.walk(app):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, app).replace(os.sep, '/')
            with open(path, encoding='utf-8') as f:
                src = f.read()
            if is_view(rel, src):
                yield rel, src


def check_views(app=APP):
    breaches = []
    for rel, src in view_sources(app):
        for line, text in check_source(rel, src):
            breaches.append(f'src/app/{rel}:{line}: "{text}" is shown as it is: take it from the message '
                            'catalogue')
    return breaches


def untranslated(messages=MESSAGES):
    breaches = []
    for template in sorted(glob.glob(os.path.join(messages, '*', 'en.json'))):
        folder = os.path.dirname(template)
        with open(template, encoding='utf-8') as f:
            english = json.load(f)
        for language in ('sv', 'uk', 'ar'):
            path = os.path.join(folder, language + '.json')
            if not os.path.exists(path):
                continue
            with open(path, encoding='utf-8') as f:
                texts = json.load(f)
            allowed = ALLOWED_SAME.get(language, set()) | ALLOWED_SAME['*']
            for key, text in texts.items():
                if key.startswith('@') or text != english.get(key) or text.strip() in allowed:
                    continue
                if not WORD.search(re.sub(r'\{[^{}]*\}', '', text)):
                    continue
                rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
                breaches.append(f'{rel}: {key} is the English text "{text}": translate it')
    return breaches


def main():
    breaches = check_views() + untranslated()
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
