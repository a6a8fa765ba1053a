#!/usr/bin/env python3
"""What the co_await temporaries check reports and what it lets pass."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_coawait_temporaries import check_text  # noqa: E402

REPORTED = [
    ('lambda argument', 'co_await run([this] { go(); });', 'lambda'),
    ('lambda with captures by move', 'x = co_await show(ctx, [r = std::move(r)](const R& a) -> W* { return b; });',
     'lambda'),
    ('braced object', 'co_await downloadAll(tasks, Flags{});', 'braced object'),
    ('designated initialiser', 'co_await open({.path = p, .mode = m});', 'braced object'),
    ('called constructor', 'auto r = co_await get(QUrl(url));', 'constructed object'),
    ('qualified constructor', 'co_await put(cloud::Doc(id));', 'constructed object'),
    ('std::function', 'co_await run(std::function<void()>(f));', 'constructed object'),
    ('string literal macro', 'co_await call(QStringLiteral("pause"));', 'string literal'),
    ('byte array literal', 'co_await send(r, QByteArrayLiteral("POST"), body);', 'string literal'),
    ('plain literal', 'co_await call(u"pause"_s);', 'string literal'),
    ('inside co_return', 'co_return (co_await call(QStringLiteral("x"))).toBool();', 'string literal'),
    ('second line of the expression', 'co_await share(a,\n    QString(b));', 'constructed object'),
]

PASSED = [
    ('named locals', 'co_await call(method, args);'),
    ('function calls and members', 'co_await _repo->upload(dir.filePath(name), std::move(prefix));'),
    ('static function', 'co_await Refs::callable(name).call(payload);'),
    ('awaiter built as the operand', 'co_await MethodCallAwaiter(channel, method, args);'),
    ('subscript', 'co_await load(items[i]);'),
    ('cast', 'co_await wait(static_cast<int>(n));'),
    ('literal after the expression', 'auto r = co_await load(id); log(QStringLiteral("done"));'),
    ('literal in a comment', 'co_await load(id);  // QStringLiteral("id") {x}'),
    ('lambda body of its own', 'auto f = [](X x) -> Task<void> { co_await x.go(); };'),
    ('condition ends the operand', 'if (co_await ready(id)) show(QString("x"));'),
    ('not a co_await', 'co_awaited(QString("x"));'),
]


class CheckCoawaitTemporariesTest(unittest.TestCase):
    def test_reports_each_temporary_kind(self):
        for name, source, kind in REPORTED:
            with self.subTest(name):
                self.assertIn(kind, [k for _, k in check_text(source)])

    def test_lets_named_locals_and_calls_pass(self):
        for name, source in PASSED:
            with self.subTest(name):
                self.assertEqual(check_text(source), [])

    def test_reports_the_line_of_the_temporary(self):
        source = 'void f();\n\nTask<void> g() {\n  co_await h(a,\n            QUrl(u));\n}\n'
        self.assertEqual(check_text(source), [(5, 'constructed object')])


if __name__ == '__main__':
    unittest.main()
