#!/usr/bin/env python3
"""Checks that every text label of the module says how its text is read.

A QLabel left at Qt's automatic format reads a text that looks like markup as rich text: a template
option, a patient's name or a file name with "<b>" or "<img src=…>" would then be laid out as
markup, load images and take any size. So every QLabel made in src/app (and every class derived
from QLabel) sets its format: Qt::PlainText for data, Qt::RichText only for the product's own
marked-up texts. A label is recognised by the variable it is assigned to when it is made
(`auto* x = new QLabel`, `_x = new QLabel`, `QLabel x(…)`); the same file must call
`x->setTextFormat(…)` (or `x.setTextFormat(…)`). A label made without a name cannot be checked and
counts as a breach. Prints every breach and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'app')
SUBCLASS = re.compile(r'class\s+(\w+)\s*(?:final\s*)?:\s*public\s+QLabel\b')
COMMENT = re.compile(r'//[^\n]*')


def sources():
    for folder, _, files in os.walk(ROOT):
        for name in sorted(files):
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    yield os.path.relpath(path, ROOT), COMMENT.sub('', f.read())


def line_of(text, index):
    return text.count('\n', 0, index) + 1


def main():
    files = dict(sources())
    breaches = []
    # Classes derived from QLabel set the format in their own code; making one needs nothing more.
    for path, text in files.items():
        for match in SUBCLASS.finditer(text):
            cls = match.group(1)
            # The class's own code: where it is declared, or where its constructor is defined.
            own = [t for t in files.values() if t is text or (cls + '::' + cls) in t]
            if not any('setTextFormat(' in t for t in own):
                breaches.append(f'{path}:{line_of(text, match.start())}: {match.group(1)} derives from QLabel '
                                'and never sets a text format')
    made = re.compile(r'new\s+QLabel\b')
    declared = re.compile(r'(?<![\w:])QLabel\s+(\w+)\s*[({]')
    for path, text in files.items():
        for match in made.finditer(text):
            statement_start = max(text.rfind(';', 0, match.start()), text.rfind('{', 0, match.start()),
                                  text.rfind('}', 0, match.start())) + 1
            before = text[statement_start:match.start()]
            # `x = new QLabel(…)`, or a member initialiser `_x(new QLabel(…))`.
            assigned = (re.search(r'([\w]+(?:(?:->|\.)\w+)*)\s*=\s*$', before) or
                        re.search(r'[:,]\s*(\w+)\s*\(\s*$', text[max(0, match.start() - 200):match.start()]))
            if not assigned:
                breaches.append(f'{path}:{line_of(text, match.start())}: a QLabel made without a name: '
                                'name it and set its text format')
                continue
            name = assigned.group(1)
            if not re.search(re.escape(name) + r'\s*(?:->|\.)\s*setTextFormat\(', text):
                breaches.append(f'{path}:{line_of(text, match.start())}: {name} (a QLabel) never sets its text '
                                'format (Qt::PlainText for data)')
        for match in declared.finditer(text):
            name = match.group(1)
            if not re.search(r'\b' + re.escape(name) + r'\s*\.\s*setTextFormat\(', text):
                breaches.append(f'{path}:{line_of(text, match.start())}: {name} (a QLabel) never sets its text '
                                'format (Qt::PlainText for data)')
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
