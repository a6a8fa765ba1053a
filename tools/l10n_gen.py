#!/usr/bin/env python3
"""Builds the typed C++ message catalogue from the message files.

Message files live in one folder per feature, one file per language:
    <messages>/<feature>/<lang>.json
Each file is a JSON object: "@@locale" names the language, every other plain key is a message
and its text. The template language (English) also describes each message that takes parameters
under "@<key>" with "placeholders": {"<name>": {"type": "int" | "String"}}.

Texts use a small subset of ICU message syntax:
    {name}                                   the value of a parameter
    {count, plural, one{...} other{...}}     a counted text (see the README beside the files)
    '{' '}' ''                               a literal brace or apostrophe; a lone ' is literal

The build fails (exit status 1, one line per problem on stderr) when a language lacks a message,
has one the template does not, or uses other parameters; when a text does not parse; or when a
plural block is malformed.

Usage:
    l10n_gen.py --messages DIR --languages ar,en,sv,uk --template en --out DIR
    l10n_gen.py --messages DIR --languages ar,en,sv,uk --template en --check
"""

import argparse
import json
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
# Parameter types of the files and their C++ parameter declarations.
PARAM_TYPES = {"int": "int", "String": "const QString&"}
PLURAL_SELECTORS = ["=0", "=1", "=2", "zero", "one", "two", "few", "many", "other"]
# Enumerator of l10n::PluralForm for each selector (bit index = enumerator value).
PLURAL_ENUM = {"=0": "Exact0", "=1": "Exact1", "=2": "Exact2", "zero": "Zero", "one": "One",
               "two": "Two", "few": "Few", "many": "Many", "other": "Other"}
PLURAL_BIT = {sel: i for i, sel in enumerate(PLURAL_SELECTORS)}
# Integer plural categories of each language (CLDR). zero/one/two forms are always allowed: they
# also serve the exact counts 0, 1 and 2.
CATEGORIES = {
    "en": {"one", "other"},
    "sv": {"one", "other"},
    "uk": {"one", "few", "many", "other"},
    "ar": {"zero", "one", "two", "few", "many", "other"},
}
# Members of the hand-written catalogue class that a message must not hide.
RESERVED = {"localeName", "of", "delegate", "supportedLanguageCodes"}


class ParseError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Text parser. A message is a list of parts: ("text", str), ("param", name),
# ("plural", name, {selector: [parts]}).


def parse_message(text):
    parts, pos = _parse_parts(text, 0, nested=False)
    if pos != len(text):
        raise ParseError(f"unexpected '}}' at position {pos}")
    return parts


def _parse_parts(text, pos, nested):
    parts = []
    buf = []

    def flush():
        if buf:
            parts.append(("text", "".join(buf)))
            buf.clear()

    while pos < len(text):
        ch = text[pos]
        if ch == "'":
            nxt = text[pos + 1] if pos + 1 < len(text) else ""
            if nxt == "'":
                buf.append("'")
                pos += 2
            elif nxt in "{}":
                end = pos + 1
                quoted = []
                while True:
                    if end >= len(text):
                        raise ParseError("unterminated quote")
                    if text[end] == "'":
                        if end + 1 < len(text) and text[end + 1] == "'":
                            quoted.append("'")
                            end += 2
                            continue
                        break
                    quoted.append(text[end])
                    end += 1
                buf.append("".join(quoted))
                pos = end + 1
            else:
                buf.append("'")
                pos += 1
        elif ch == "{":
            flush()
            part, pos = _parse_argument(text, pos)
            parts.append(part)
        elif ch == "}":
            if not nested:
                raise ParseError(f"unexpected '}}' at position {pos}")
            break
        else:
            buf.append(ch)
            pos += 1
    flush()
    return parts, pos


def _skip_ws(text, pos):
    while pos < len(text) and text[pos].isspace():
        pos += 1
    return pos


def _parse_argument(text, pos):
    # text[pos] == "{"
    end = pos + 1
    while end < len(text) and text[end] not in ",}":
        end += 1
    if end >= len(text):
        raise ParseError(f"unterminated '{{' at position {pos}")
    name = text[pos + 1:end].strip()
    if not IDENT.match(name):
        raise ParseError(f"bad parameter name '{name}' at position {pos}")
    if text[end] == "}":
        return ("param", name), end + 1
    # {name, plural, ...}
    kind_end = text.find(",", end + 1)
    if kind_end < 0:
        raise ParseError(f"unterminated argument '{name}'")
    kind = text[end + 1:kind_end].strip()
    if kind != "plural":
        raise ParseError(f"unsupported argument kind '{kind}' for '{name}' (only plural)")
    forms = {}
    pos = _skip_ws(text, kind_end + 1)
    while True:
        if pos >= len(text):
            raise ParseError(f"unterminated plural '{name}'")
        if text[pos] == "}":
            pos += 1
            break
        sel_end = pos
        while sel_end < len(text) and not text[sel_end].isspace() and text[sel_end] != "{":
            sel_end += 1
        selector = text[pos:sel_end]
        if selector not in PLURAL_SELECTORS:
            raise ParseError(f"unknown plural form '{selector}' in '{name}'")
        if selector in forms:
            raise ParseError(f"plural form '{selector}' twice in '{name}'")
        pos = _skip_ws(text, sel_end)
        if pos >= len(text) or text[pos] != "{":
            raise ParseError(f"plural form '{selector}' of '{name}' has no text")
        sub, pos = _parse_parts(text, pos + 1, nested=True)
        if pos >= len(text) or text[pos] != "}":
            raise ParseError(f"unterminated plural form '{selector}' of '{name}'")
        forms[selector] = sub
        pos = _skip_ws(text, pos + 1)
    if "other" not in forms:
        raise ParseError(f"plural '{name}' has no 'other' form")
    return ("plural", name, forms), pos


def collect_params(parts, acc=None):
    """Gives {name: used-as-plural-selector?} for every parameter a message uses."""
    acc = {} if acc is None else acc
    for p in parts:
        if p[0] == "param":
            acc.setdefault(p[1], False)
        elif p[0] == "plural":
            acc[p[1]] = True
            for sub in p[2].values():
                collect_params(sub, acc)
    return acc


def plural_forms(parts, acc=None):
    acc = [] if acc is None else acc
    for p in parts:
        if p[0] == "plural":
            acc.append(p)
            for sub in p[2].values():
                plural_forms(sub, acc)
    return acc


# ---------------------------------------------------------------------------------------------
# Loading and checking.


class Catalogue:
    def __init__(self):
        self.keys = []            # message keys in file order (features sorted by name)
        self.feature_of = {}      # key -> feature folder
        self.params = {}          # key -> [(name, type)] in declaration order
        self.descriptions = {}    # key -> text
        self.texts = {}           # (lang, key) -> parts
        self.raw = {}             # (lang, key) -> source text


def load(messages_dir, languages, template):
    errors = []
    cat = Catalogue()
    features = sorted(d for d in os.listdir(messages_dir)
                      if os.path.isdir(os.path.join(messages_dir, d)))
    if not features:
        errors.append(f"{messages_dir}: no feature folders")
    for feature in features:
        folder = os.path.join(messages_dir, feature)
        files = sorted(f for f in os.listdir(folder) if f.endswith(".json"))
        found = {f[:-5] for f in files}
        for lang in sorted(found - set(languages)):
            errors.append(f"{folder}/{lang}.json: language '{lang}' is not one of {','.join(languages)}")
        for lang in languages:
            if lang not in found:
                errors.append(f"{folder}: missing {lang}.json")
        data = {}
        for lang in languages:
            path = os.path.join(folder, lang + ".json")
            if not os.path.exists(path):
                continue
            try:
                with open(path, encoding="utf-8") as fh:
                    data[lang] = json.load(fh, object_pairs_hook=_no_duplicates)
            except (ValueError, OSError) as e:
                errors.append(f"{path}: {e}")
                continue
            if not isinstance(data[lang], dict):
                errors.append(f"{path}: not a JSON object")
                del data[lang]
                continue
            declared = data[lang].get("@@locale")
            if declared != lang:
                errors.append(f"{path}: \"@@locale\" is {declared!r}, expected '{lang}'")
        if template not in data:
            continue
        _load_feature(cat, feature, folder, data, languages, template, errors)
    return cat, errors


def _no_duplicates(pairs):
    out = {}
    for k, v in pairs:
        if k in out:
            raise ValueError(f"key '{k}' appears twice")
        out[k] = v
    return out


def _messages(obj):
    return [k for k in obj if not k.startswith("@")]


def _load_feature(cat, feature, folder, data, languages, template, errors):
    tmpl = data[template]
    tpath = f"{folder}/{template}.json"
    for key in _messages(tmpl):
        if not IDENT.match(key) or key in RESERVED:
            errors.append(f"{tpath}: '{key}' cannot be a message name")
            continue
        if key in cat.feature_of:
            errors.append(f"{tpath}: '{key}' is already a message of '{cat.feature_of[key]}'")
            continue
        meta = tmpl.get("@" + key, {})
        if not isinstance(meta, dict):
            errors.append(f"{tpath}: '@{key}' must be an object")
            continue
        placeholders = meta.get("placeholders", {})
        params = []
        bad = False
        for name, declaration in placeholders.items():
            ptype = declaration.get("type") if isinstance(declaration, dict) else None
            if ptype not in PARAM_TYPES:
                errors.append(f"{tpath}: '{key}' parameter '{name}' has type {ptype!r}; "
                              f"use one of {', '.join(PARAM_TYPES)}")
                bad = True
            if not IDENT.match(name):
                errors.append(f"{tpath}: '{key}' parameter name '{name}' is not an identifier")
                bad = True
            params.append((name, ptype))
        if bad:
            continue
        cat.keys.append(key)
        cat.feature_of[key] = feature
        cat.params[key] = params
        cat.descriptions[key] = meta.get("description", "")

    template_keys = set(_messages(tmpl))
    for lang in languages:
        obj = data.get(lang)
        if obj is None:
            continue
        path = f"{folder}/{lang}.json"
        for key in _messages(obj):
            if key not in template_keys:
                errors.append(f"{path}: '{key}' is not a message of {template}.json")
        for meta_key in (k for k in obj if k.startswith("@") and k != "@@locale"):
            if meta_key[1:] not in template_keys:
                errors.append(f"{path}: '{meta_key}' describes no message")
        for key in _messages(tmpl):
            if key not in cat.params or cat.feature_of.get(key) != feature:
                continue
            if key not in obj:
                errors.append(f"{path}: missing message '{key}'")
                continue
            text = obj[key]
            if not isinstance(text, str):
                errors.append(f"{path}: '{key}' must be a text")
                continue
            try:
                parts = parse_message(text)
            except ParseError as e:
                errors.append(f"{path}: '{key}': {e}")
                continue
            _check_params(path, key, lang, parts, cat.params[key], errors)
            cat.texts[(lang, key)] = parts
            cat.raw[(lang, key)] = text


def _check_params(path, key, lang, parts, declared, errors):
    used = collect_params(parts)
    declared_names = [n for n, _ in declared]
    types = dict(declared)
    if set(used) != set(declared_names):
        errors.append(f"{path}: '{key}' uses parameters ({', '.join(sorted(used)) or 'none'}) "
                      f"but the message declares ({', '.join(sorted(declared_names)) or 'none'})")
        return
    for name, is_selector in used.items():
        if is_selector and types[name] != "int":
            errors.append(f"{path}: '{key}' counts by '{name}', which is not an int")
    for block in plural_forms(parts):
        allowed = CATEGORIES.get(lang)
        if allowed is None:
            continue
        for selector in block[2]:
            if selector in ("few", "many") and selector not in allowed:
                errors.append(f"{path}: '{key}' has a '{selector}' form, which '{lang}' never uses")


# ---------------------------------------------------------------------------------------------
# C++ output.


def cpp_string(s):
    out = []
    for ch in s:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif code < 0x20:
            out.append(f"\\x{code:02x}\"\"")
        elif code < 0x80:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'QStringLiteral("' + "".join(out) + '")'


def cpp_expr(parts, types, indent):
    pieces = []
    for p in parts:
        if p[0] == "text":
            if p[1]:
                pieces.append(cpp_string(p[1]))
        elif p[0] == "param":
            pieces.append(f"QString::number({p[1]})" if types[p[1]] == "int" else f"QString({p[1]})")
        else:
            pieces.append(cpp_plural(p, types, indent))
    if not pieces:
        return "QString()"
    if len(pieces) == 1:
        return pieces[0] if pieces[0].startswith("[") else f"QString({pieces[0]})"
    return "QString(" + " % ".join(pieces) + ")"


def cpp_plural(block, types, indent):
    _, name, forms = block
    mask = 0
    for sel in forms:
        mask |= 1 << PLURAL_BIT[sel]
    pad = " " * indent
    lines = [f"[&]() -> QString {{",
             f"{pad}  switch (l10n::choosePluralForm(localeName(), {name}, 0x{mask:03x}u)) {{"]
    for sel in PLURAL_SELECTORS:
        if sel in forms and sel != "other":
            lines.append(f"{pad}    case l10n::PluralForm::{PLURAL_ENUM[sel]}:")
            lines.append(f"{pad}      return {cpp_expr(forms[sel], types, indent + 6)};")
    lines.append(f"{pad}    default:")
    lines.append(f"{pad}      return {cpp_expr(forms['other'], types, indent + 6)};")
    lines.append(f"{pad}  }}")
    lines.append(f"{pad}}}()")
    return "\n".join(lines)


def signature(cat, key):
    return ", ".join(f"{PARAM_TYPES[t]} {n}" for n, t in cat.params[key])


def class_name(lang):
    return "AppLocalizations" + lang[:1].upper() + lang[1:]


def comment_text(s):
    return s.replace("*/", "* /").replace("\n", " ")


GENERATED = "// Generated by tools/l10n_gen.py from src/app/ui/l10n/messages. Do not edit.\n"


def render_messages_header(cat, template):
    out = [GENERATED, "#pragma once\n", "#include <QString>\n",
           "// Every message of the catalogue; one implementation per language derives from",
           "// AppLocalizations (ui/l10n/app_localizations.h).",
           "class AppLocalizationsMessages {",
           " public:",
           "  virtual ~AppLocalizationsMessages() = default;"]
    feature = None
    for key in cat.keys:
        if cat.feature_of[key] != feature:
            feature = cat.feature_of[key]
            out.append(f"\n  // {feature}")
        desc = cat.descriptions.get(key)
        out.append(f"  // {comment_text(cat.raw[(template, key)])}")
        if desc:
            out.append(f"  // {comment_text(desc)}")
        out.append(f"  virtual QString {key}({signature(cat, key)}) const = 0;")
    out.append("};\n")
    return "\n".join(out)


def render_languages_header(cat, languages):
    out = [GENERATED, "#pragma once\n", '#include "ui/l10n/app_localizations.h"\n']
    for lang in languages:
        out.append(f"class {class_name(lang)} final : public AppLocalizations {{")
        out.append(" public:")
        out.append(f"  {class_name(lang)}();")
        for key in cat.keys:
            out.append(f"  QString {key}({signature(cat, key)}) const override;")
        out.append("};\n")
    return "\n".join(out)


def render_language_source(cat, lang):
    cls = class_name(lang)
    out = [GENERATED, '#include "ui/l10n/app_localizations_languages.h"\n',
           '#include "ui/l10n/plural.h"\n',
           f'{cls}::{cls}() : AppLocalizations(QStringLiteral("{lang}")) {{}}\n']
    for key in cat.keys:
        types = dict(cat.params[key])
        parts = cat.texts[(lang, key)]
        out.append(f"// {comment_text(cat.raw[(lang, key)])}")
        out.append(f"QString {cls}::{key}({signature(cat, key)}) const {{")
        if len(parts) == 1 and parts[0][0] == "plural":
            # A text that is one counted block: the switch is the body.
            lambda_lines = cpp_plural(parts[0], types, 0).split("\n")
            out.extend(lambda_lines[1:-1])
        else:
            out.append(f"  return {cpp_expr(parts, types, 2)};")
        out.append("}\n")
    return "\n".join(out)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(content)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description="Generates the typed message catalogue.")
    ap.add_argument("--messages", required=True, help="folder of feature folders")
    ap.add_argument("--languages", required=True, help="comma-separated language codes")
    ap.add_argument("--template", default="en", help="language that declares parameters")
    ap.add_argument("--out", help="output folder (ui/l10n/ is created inside)")
    ap.add_argument("--check", action="store_true", help="only check the files")
    args = ap.parse_args(argv)
    languages = [l for l in args.languages.split(",") if l]
    if args.template not in languages:
        print(f"l10n: template language '{args.template}' is not in --languages", file=sys.stderr)
        return 2
    cat, errors = load(args.messages, languages, args.template)
    if errors:
        for e in errors:
            print(f"l10n: {e}", file=sys.stderr)
        return 1
    if args.check:
        return 0
    if not args.out:
        print("l10n: --out is required unless --check is given", file=sys.stderr)
        return 2
    outdir = os.path.join(args.out, "ui", "l10n")
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, "app_localizations_messages.h"),
                     render_messages_header(cat, args.template))
    write_if_changed(os.path.join(outdir, "app_localizations_languages.h"),
                     render_languages_header(cat, languages))
    for lang in languages:
        write_if_changed(os.path.join(outdir, f"app_localizations_{lang}.cpp"),
                         render_language_source(cat, lang))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
