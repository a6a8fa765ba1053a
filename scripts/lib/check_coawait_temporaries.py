#!/usr/bin/env python3
"""Finds temporaries built inside a `co_await` expression in src/.

GCC 12 destroys some temporaries of a `co_await` expression twice (a lambda turned into a
std::function, a QString made from a literal, a braced or constructed object), which corrupts the
heap at run time. Such an argument belongs in a named local before the `co_await`. This check reads
every .h and .cpp under src/ and reports, inside the operand of each `co_await`:
  - a lambda,
  - a braced object (`Type{...}`, `{...}`, `{.field = ...}`),
  - a called constructor (`QUrl(text)`, `Foo::Bar(x)`, `std::function<void()>(f)`),
  - a string literal (`"text"`, `u"text"_s`, `QStringLiteral("text")`).
Calls of functions (lower-case names by the project's naming) are not reported. Prints every finding
as path:line and exits 1 when there is one.
"""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src')
# Class templates of the standard library that the project constructs by their lower-case names.
STD_TYPES = {'function', 'string', 'vector', 'optional', 'pair', 'tuple', 'shared_ptr', 'unique_ptr',
             'variant', 'map', 'set', 'unordered_map', 'unordered_set', 'array', 'chrono::milliseconds',
             'chrono::seconds', 'filesystem::path', 'string_view'}
IDENT = re.compile(r'[A-Za-z_][A-Za-z_0-9]*')
# Upper-case names that are not constructors of a temporary object.
NOT_CONSTRUCTORS = {'Q_ARG', 'Q_RETURN_ARG', 'Q_UNUSED', 'QT_TR_NOOP', 'Q_FUNC_INFO'}


def strip_comments(text):
    """Blanks comments (keeping line breaks) and leaves string and character literals in place."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(''.join(ch if ch == '\n' else ' ' for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                         or text[i - 1] in 'uUL8'):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append(text[i:end])
            i = end
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def skip_literal(text, i):
    """Returns the index after the string or character literal that starts at i."""
    q = text[i]
    j = i + 1
    while j < len(text) and text[j] != q:
        j += 2 if text[j] == '\\' else 1
    return j + 1


def matching(text, i):
    """Returns the index of the bracket closing the one at i (or len(text))."""
    pairs = {'(': ')', '[': ']', '{': '}'}
    stack = [pairs[text[i]]]
    j = i + 1
    while j < len(text) and stack:
        c = text[j]
        if c in '"\'':
            j = skip_literal(text, j)
            continue
        if c in pairs:
            stack.append(pairs[c])
        elif c in ')]}':
            stack.pop()
        j += 1
    return j - 1


def operand_end(text, i):
    """Returns the end of the co_await operand that starts at i: a `;`, `,` or `?` at depth 0, or an
    unmatched closing bracket."""
    j = i
    while j < len(text):
        c = text[j]
        if c in '"\'':
            j = skip_literal(text, j)
            continue
        if c in '([{':
            j = matching(text, j) + 1
            continue
        if c in ');]},?':
            return j
        j += 1
    return j


def previous_token(text, i):
    """The last non-blank character before i, or ''."""
    j = i - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    return text[j] if j >= 0 else ''


def qualified_name_before(text, i):
    """The qualified name (with template arguments) that ends right before index i, and its start."""
    j = i
    while True:
        k = j
        while k > 0 and text[k - 1].isspace():
            k -= 1
        if k > 0 and text[k - 1] == '>':
            depth, k = 0, k - 1
            while k >= 0:
                if text[k] == '>':
                    depth += 1
                elif text[k] == '<':
                    depth -= 1
                    if depth == 0:
                        break
                k -= 1
            if k < 0:
                return '', i
        m = re.search(r'(?:[A-Za-z_][A-Za-z_0-9]*::)*[A-Za-z_][A-Za-z_0-9]*$', text[:k])
        if not m:
            return '', i
        return text[m.start():i], m.start()


def findings_in_operand(text, start, end):
    """(offset, kind) for each temporary built in text[start:end]."""
    found = []
    j = start
    # An awaiter built as the whole operand (`co_await Awaiter(args)`) is what the frame keeps.
    first = len(text[start:end]) - len(text[start:end].lstrip()) + start
    while j < end:
        c = text[j]
        if c in '"':
            found.append((j, 'string literal'))
            j = skip_literal(text, j)
            continue
        if c == "'":
            j = skip_literal(text, j)
            continue
        if c == '[' and previous_token(text, j) in ('', '(', ',', '=', '{', '?', ':', '&', '|'):
            close = matching(text, j)
            found.append((j, 'lambda'))
            # The lambda's body runs later, outside the expression: skip its parameters and body.
            k = close + 1
            while k < end and text[k] != '{':
                if text[k] == '(':
                    k = matching(text, k)
                k += 1
            j = matching(text, k) + 1 if k < end else end
            continue
        if c == '{':
            found.append((j, 'braced object'))
            j = matching(text, j) + 1
            continue
        if c == '(':
            name, name_start = qualified_name_before(text, j)
            before = previous_token(text, name_start)
            plain = re.sub(r'<.*>', '', name.replace(' ', ''))
            last = plain.rsplit('::', 1)[-1]
            bare = plain[5:] if plain.startswith('std::') else None
            if name and before not in ('.', '>') and not text[:name_start].rstrip().endswith('->'):
                if last in ('QStringLiteral', 'QByteArrayLiteral', 'QLatin1String', 'QLatin1StringView'):
                    found.append((name_start, 'string literal'))
                    j = matching(text, j) + 1
                    continue
                elif name_start == first:
                    pass
                elif (last[:1].isupper() and last not in NOT_CONSTRUCTORS and not last.isupper()) or \
                        (bare is not None and bare in STD_TYPES):
                    found.append((name_start, 'constructed object'))
        j += 1
    return found


def check_text(text):
    """(line, kind) for each temporary inside a co_await expression of the given source."""
    text = strip_comments(text)
    results = []
    for m in re.finditer(r'\bco_await\b', text):
        start = m.end()
        end = operand_end(text, start)
        for offset, kind in findings_in_operand(text, start, end):
            results.append((text.count('\n', 0, offset) + 1, kind))
    return results


def main(root=SRC):
    problems = []
    count = 0
    for dirpath, _, names in os.walk(root):
        for n in sorted(names):
            if not n.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, n)
            text = open(path, encoding='utf-8').read()
            if 'co_await' not in text:
                continue
            count += 1
            rel = os.path.relpath(path, os.path.join(root, '..')).replace(os.sep, '/')
            for line, kind in check_text(text):
                problems.append(f'{rel}:{line}: {kind} built inside a co_await expression; '
                                'make it a named local first')
    for p in sorted(problems):
        print('co_await: ' + p)
    if problems:
        return 1
    print(f'co_await: {count} files, no temporary built inside a co_await expression')
    return 0


if __name__ == '__main__':
    sys.exit(main())
