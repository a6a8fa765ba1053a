#!/usr/bin/env python3
"""What the check of the module's layers and order of features reports and what it lets pass."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import FEATURES, check  # noqa: E402

LOW, HIGH = FEATURES[0], FEATURES[-1]

# (what, {file: text}, a part of the one line reported, or None when the tree passes)
CASES = [
    ('a feature uses one below it', {f'{HIGH}/a.h': f'#include "{LOW}/b.h"', f'{LOW}/b.h': ''}, None),
    ('a feature uses one above it', {f'{LOW}/a.h': f'#include "{HIGH}/b.h"', f'{HIGH}/b.h': ''},
     f'{LOW}/a.h: "{HIGH}/b.h" points up the order of features ({LOW} is below {HIGH})'),
    ('a feature uses the layers and itself',
     {f'{LOW}/a.cpp': f'#include "{LOW}/a.h"\n#include "ui/c.h"\n#include "base/d.h"', f'{LOW}/a.h': '',
      'ui/c.h': '', 'base/d.h': ''}, None),
    ('a layer uses a feature', {'ui/a.h': f'#include "{LOW}/b.h"', f'{LOW}/b.h': ''},
     f'ui/a.h: "{LOW}/b.h" points up (ui may not include {LOW})'),
    ('a layer uses a layer above it', {'base/a.h': '#include "ui/b.h"', 'ui/b.h': ''},
     'base/a.h: "ui/b.h" points up (base may not include ui)'),
    ('a feature uses app', {f'{HIGH}/a.h': '#include "app/b.h"', 'app/b.h': ''},
     f'{HIGH}/a.h: "app/b.h" points up ({HIGH} may not include app)'),
    ('app uses every feature', {'app/a.cpp': f'#include "{LOW}/b.h"\n#include "{HIGH}/c.h"',
                                f'{LOW}/b.h': '', f'{HIGH}/c.h': ''}, None),
    ('a folder without a place in the order', {'stray/a.h': ''}, 'stray/a.h: the folder stray is no layer'),
    ('two components of one feature include each other',
     {f'{LOW}/a.h': f'#include "{LOW}/b.h"', f'{LOW}/b.h': f'#include "{LOW}/a.h"'},
     f'include loop: {LOW}/a <-> {LOW}/b'),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for what, tree, reported in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for path, text in tree.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                        f.write(text + '\n')
                problems, _ = check(root)
                if reported is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(reported, problems[0])

    def test_the_order_names_each_feature_once(self):
        self.assertEqual(len(FEATURES), len(set(FEATURES)))


if __name__ == '__main__':
    unittest.main()
