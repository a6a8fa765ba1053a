#include "cloud/analytics_gateway/sql_statement_reader.h"

#include <QSet>
#include <algorithm>
#include <initializer_list>

namespace sql_reader {

namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isWordStart(char16_t c) { return isAsciiLetter(c) || c == u'_'; }
bool isWordPart(char16_t c) { return isWordStart(c) || isDigit(c); }
bool isWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\b'; }
bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }
// The operators' and punctuation's characters; quotes, "#" and white space are read apart.
bool isSymbolCharacter(char16_t c) {
  static constexpr char16_t kSymbols[] = u"()[],.;+-*/<>=!|&^~@?:";
  for (const char16_t* s = kSymbols; *s; ++s)
    if (*s == c) return true;
  return false;
}
// The prefixes of raw and bytes literals, in lower case.
bool isLiteralPrefix(const QString& word) {
  return word == QLatin1String("r") || word == QLatin1String("b") || word == QLatin1String("rb") ||
         word == QLatin1String("br");
}

// The words BigQuery reserves: none of them names a table or an alias unless it is quoted.
bool isReserved(const QString& word) {
  static const QSet<QString> kReserved = [] {
    QSet<QString> out;
    for (const char* w :
         {"all",      "and",        "any",       "array",     "as",      "asc",       "assert_rows_modified",
          "at",       "between",    "by",        "case",      "cast",    "collate",   "contains",
          "create",   "cross",      "cube",      "current",   "default", "define",    "desc",
          "distinct", "else",       "end",       "enum",      "escape",  "except",    "exclude",
          "exists",   "extract",    "false",     "fetch",     "following", "for",     "from",
          "full",     "group",      "grouping",  "groups",    "hash",    "having",    "if",
          "ignore",   "in",         "inner",     "intersect", "interval", "into",     "is",
          "join",     "lateral",    "left",      "like",      "limit",   "lookup",    "merge",
          "natural",  "new",        "no",        "not",       "null",    "nulls",     "of",
          "on",       "or",         "order",     "outer",     "over",    "partition", "preceding",
          "proto",    "qualify",    "range",     "recursive", "respect", "right",     "rollup",
          "rows",     "select",     "set",       "some",      "struct",  "tablesample", "then",
          "to",       "treat",      "true",      "unbounded", "union",   "unnest",    "using",
          "when",     "where",      "window",    "with",      "within"})
      out.insert(QString::fromLatin1(w));
    return out;
  }();
  return kReserved.contains(word);
}

// The query language's own functions written with a dot, in lower case. Those that reach outside
// the dataset through a connection (AI. models, OBJ. storage objects) are not among them, nor are
// the ML. table functions, which a FROM clause would name.
bool isDottedFunction(const QString& name) {
  static const QSet<QString> kFunctions = [] {
    QSet<QString> out;
    for (const char* f :
         {"net.host", "net.ip_from_string", "net.ip_net_mask", "net.ip_to_string", "net.ip_trunc",
          "net.ipv4_from_int64", "net.ipv4_to_int64", "net.public_suffix", "net.reg_domain",
          "net.safe_ip_from_string",
          "keys.add_key_from_raw_bytes", "keys.keyset_chain", "keys.keyset_from_json", "keys.keyset_length",
          "keys.keyset_to_json", "keys.new_keyset", "keys.new_wrapped_keyset", "keys.rewrap_keyset",
          "keys.rotate_keyset", "keys.rotate_wrapped_keyset",
          "aead.decrypt_bytes", "aead.decrypt_string", "aead.encrypt",
          "hll_count.extract", "hll_count.init", "hll_count.merge", "hll_count.merge_partial",
          "kll_quantiles.extract_int64", "kll_quantiles.extract_float64", "kll_quantiles.extract_point_int64",
          "kll_quantiles.extract_point_float64", "kll_quantiles.init_int64", "kll_quantiles.init_float64",
          "kll_quantiles.merge_int64", "kll_quantiles.merge_float64", "kll_quantiles.merge_partial",
          "kll_quantiles.merge_point_int64", "kll_quantiles.merge_point_float64",
          "ml.bucketize", "ml.feature_cross", "ml.hash_bucketize", "ml.imputer", "ml.label_encoder",
          "ml.max_abs_scaler", "ml.min_max_scaler", "ml.multi_hot_encoder", "ml.ngrams", "ml.normalizer",
          "ml.one_hot_encoder", "ml.polynomial_expand", "ml.quantile_bucketize", "ml.robust_scaler",
          "ml.standard_scaler", "ml.bag_of_words", "ml.tf_idf", "ml.distance", "ml.lp_norm",
          "ml.convert_color_space", "ml.convert_image_type", "ml.decode_image", "ml.resize_image"})
      out.insert(QString::fromLatin1(f));
    return out;
  }();
  return kFunctions.contains(name);
}

constexpr int kDeepestJoin = 64;

struct Refused {
  Tables verdict;
};

// Walks every FROM clause of the statement; throws Refused at the first table that is not the
// clinic's own, or at the first place it cannot read.
class Walker {
 public:
  explicit Walker(const std::vector<Token>& tokens)
      : _t(tokens),
        _joinRead(tokens.size(), false),
        _closing(tokens.size(), tokens.size()),
        _opening(tokens.size(), tokens.size()) {
    std::vector<size_t> open;
    for (size_t i = 0; i < _t.size(); ++i) {
      if (isSymbol(i, u'(') || isSymbol(i, u'[')) {
        open.push_back(i);
      } else if ((isSymbol(i, u')') || isSymbol(i, u']')) && !open.empty()) {
        _closing[open.back()] = i;
        _opening[i] = open.back();
        open.pop_back();
      }
    }
  }

  void walk() {
    // Per depth: a FROM still to pass over in EXTRACT(part FROM value), which names no table.
    std::vector<bool> extractFrom{false};
    for (size_t i = 0; i < _t.size(); ++i) {
      const size_t depth = static_cast<size_t>(_t[i].depth);
      if (isSymbol(i, u'(') || isSymbol(i, u'[')) {
        extractFrom.resize(depth + 2, false);
        extractFrom[depth + 1] = isSymbol(i, u'(') && i > 0 && isWord(i - 1, "extract");
        continue;
      }
      // The pipe syntax names tables after "|>" in ways this walk does not read.
      if (isSymbol(i, u'|') && isSymbol(i + 1, u'>')) refuse(Tables::unreadable);
      // "TABLE name" is a query of one table or a table function's table argument, "GRAPH name" a
      // graph query over a dataset's graph: the name reads as a table's. Anything else after these
      // words (a keyword, an operator, a parenthesis) does not use them as such.
      if (isAnyWord(i, {"table", "graph"}) && isName(i + 1)) pastTableName(i + 1);
      if (!isWord(i, "from")) continue;
      if (depth < extractFrom.size() && extractFrom[depth]) {
        extractFrom[depth] = false;
        continue;
      }
      if (isDistinctFrom(i)) continue;
      const size_t end = pastJoins(i + 1);
      if (!endsFromClause(end)) refuse(Tables::unreadable);
    }
    // A JOIN belongs to a FROM clause: one that none of them read is read by nobody.
    for (size_t i = 0; i < _t.size(); ++i)
      if (isWord(i, "join") && !_joinRead[i]) refuse(Tables::unreadable);
    // A routine named with a dataset or project in front lives in that dataset and may read its
    // tables, wherever the statement calls it.
    for (size_t i = 0; i < _t.size(); ++i)
      if (isSymbol(i, u'(') && !isOwnCall(calledPath(i))) refuse(Tables::other);
  }

 private:
  [[noreturn]] static void refuse(Tables verdict) { throw Refused{verdict}; }

  bool isSymbol(size_t i, char16_t symbol) const {
    return i < _t.size() && _t[i].kind == Token::Kind::Symbol && _t[i].word.at(0) == QChar(symbol);
  }
  bool isWord(size_t i, const char* word) const {
    return i < _t.size() && _t[i].kind == Token::Kind::Word && _t[i].word == QLatin1String(word);
  }
  bool isAnyWord(size_t i, std::initializer_list<const char*> words) const {
    for (const char* word : words)
      if (isWord(i, word)) return true;
    return false;
  }
  // A name that may stand for a table or an alias.
  bool isName(size_t i) const {
    if (i >= _t.size()) return false;
    return _t[i].kind == Token::Kind::QuotedName || (_t[i].kind == Token::Kind::Word && !isReserved(_t[i].word));
  }
  // The FROM of "a IS [NOT] DISTINCT FROM b", a comparison.
  bool isDistinctFrom(size_t i) const {
    return i >= 2 && isWord(i - 1, "distinct") && (isWord(i - 2, "is") || isWord(i - 2, "not"));
  }
  bool isSetOperation(size_t i) const { return isAnyWord(i, {"union", "intersect", "except"}); }
  // "INNER", "FULL [OUTER]" and "LEFT [OUTER]" before a set operation (the one by column name).
  bool isSetOperationByName(size_t i) const {
    if (!isAnyWord(i, {"inner", "full", "left"})) return false;
    return isSetOperation(isWord(i + 1, "outer") ? i + 2 : i + 1);
  }

  // The token after the group that the parenthesis or bracket at `open` opens.
  size_t pastGroup(size_t open) const {
    if (!isSymbol(open, u'(') && !isSymbol(open, u'[')) refuse(Tables::unreadable);
    if (_closing[open] >= _t.size()) refuse(Tables::unreadable);
    return _closing[open] + 1;
  }

  // What may follow a whole FROM clause.
  bool endsFromClause(size_t i) const {
    if (i >= _t.size() || isSymbol(i, u')')) return true;
    return isAnyWord(i, {"where", "group", "having", "qualify", "window", "order", "limit"}) || isSetOperation(i) ||
           isSetOperationByName(i);
  }

  // What may follow the first part of a parenthesised query: "((SELECT …) UNION ALL (SELECT …))".
  bool continuesQuery(size_t i) const {
    return isAnyWord(i, {"order", "limit"}) || isSetOperation(i) || isSetOperationByName(i);
  }

  // Items joined by commas and JOINs, each JOIN with its ON or USING conditions (consecutive ones too:
  // "a JOIN b JOIN c ON … ON …").
  size_t pastJoins(size_t i) {
    size_t j = pastFromItem(i);
    for (;;) {
      if (isSymbol(j, u',')) {
        j = pastFromItem(j + 1);
        continue;
      }
      const size_t joined = pastJoinKeyword(j);
      if (joined == j) return j;
      j = pastFromItem(joined);
      while (isWord(j, "on") || isWord(j, "using")) {
        if (isWord(j, "on")) {
          j = pastExpression(j + 1);
        } else {
          if (!isSymbol(j + 1, u'(')) refuse(Tables::unreadable);
          j = pastGroup(j + 1);
        }
      }
    }
  }

  // The token after "[INNER | CROSS | {LEFT | RIGHT | FULL} [OUTER]] JOIN" at `i`, or `i` when no
  // join starts there.
  size_t pastJoinKeyword(size_t i) {
    size_t k = i;
    if (isAnyWord(k, {"inner", "cross"})) {
      ++k;
    } else if (isAnyWord(k, {"left", "right", "full"})) {
      ++k;
      if (isWord(k, "outer")) ++k;
    }
    if (isWord(k, "join")) {
      _joinRead[k] = true;
      return k + 1;
    }
    if (k == i || isSetOperation(k)) return i;
    refuse(Tables::unreadable);
  }

  size_t pastFromItem(size_t i) {
    size_t j = i;
    if (isSymbol(i, u'(')) {
      // Parenthesised joins are read by recursion: a depth no query needs is not followed.
      if (_t[i].depth > kDeepestJoin) refuse(Tables::unreadable);
      if (isAnyWord(i + 1, {"select", "with"})) {
        // A subquery: its own FROM clauses are walked where they stand.
        j = pastGroup(i);
      } else {
        const size_t inner = pastJoins(i + 1);
        if (isSymbol(inner, u')') && _t[inner].depth == _t[i].depth) {
          j = inner + 1;
        } else if (isSymbol(i + 1, u'(') && continuesQuery(inner)) {
          // A query in parentheses that starts with one: every table in it stands in a FROM clause.
          j = pastGroup(i);
        } else {
          refuse(Tables::unreadable);
        }
      }
    } else if (isWord(i, "unnest") && isSymbol(i + 1, u'(')) {
      j = pastGroup(i + 1);
    } else {
      j = pastTableName(i);
    }
    return pastItemOperators(j);
  }

  // A table's name: one name, quoted or not, with "-" between parts written without a gap (a
  // hyphenated name). A "." after it, across white space and comments too, puts a dataset or
  // project in front; a quoted name with a "." in it reads the same, and one with a "\" may
  // spell a "." as an escape. A "(" after the name calls a table function.
  size_t pastTableName(size_t i) const {
    if (!isName(i)) refuse(Tables::unreadable);
    qsizetype end = _t[i].from;
    size_t k = i;
    while (k < _t.size() && _t[k].from == end) {
      const Token& t = _t[k];
      if (t.kind == Token::Kind::QuotedName &&
          (t.word.contains(QLatin1Char('.')) || t.word.contains(QLatin1Char('\\'))))
        refuse(Tables::other);
      const bool part = t.kind == Token::Kind::Word || t.kind == Token::Kind::Number ||
                        t.kind == Token::Kind::QuotedName || isSymbol(k, u'-');
      if (!part) break;
      end = t.from + t.length;
      ++k;
    }
    if (isSymbol(k, u'.') || isSymbol(k, u'(')) refuse(Tables::other);
    return k;
  }

  // Aliases, FOR SYSTEM_TIME AS OF, WITH OFFSET, TABLESAMPLE, PIVOT, UNPIVOT and MATCH_RECOGNIZE
  // after an item, in any order.
  size_t pastItemOperators(size_t i) {
    size_t j = i;
    bool afterAlias = false;
    for (;;) {
      if (isWord(j, "as")) {
        if (!isName(j + 1)) refuse(Tables::unreadable);
        j += 2;
        afterAlias = true;
        continue;
      }
      if (isWord(j, "for")) {
        if (!isWord(j + 1, "system_time") || !isWord(j + 2, "as") || !isWord(j + 3, "of")) refuse(Tables::unreadable);
        j = pastExpression(j + 4);
      } else if (isWord(j, "with") && isWord(j + 1, "offset")) {
        j += 2;
      } else if (isWord(j, "tablesample")) {
        j = pastGroup(isWord(j + 1, "system") ? j + 2 : j + 1);
        if (isWord(j, "repeatable")) j = pastGroup(j + 1);
      } else if (isAnyWord(j, {"pivot", "match_recognize"}) && isSymbol(j + 1, u'(')) {
        j = pastGroup(j + 1);
      } else if (isWord(j, "unpivot") && (isSymbol(j + 1, u'(') || isAnyWord(j + 1, {"include", "exclude"}))) {
        size_t k = j + 1;
        if (!isSymbol(k, u'(')) {
          if (!isWord(k + 1, "nulls")) refuse(Tables::unreadable);
          k += 2;
        }
        j = pastGroup(k);
      } else if (isName(j) && !isSymbol(j + 1, u'(') && !afterAlias) {
        ++j;
        afterAlias = true;
        continue;
      } else {
        return j;
      }
      afterAlias = false;
    }
  }

  // An expression (an ON condition, a FOR SYSTEM_TIME AS OF time): up to a ",", a closing
  // parenthesis or a word that cannot stand in an expression outside parentheses. Subqueries in
  // it are walked where they stand.
  size_t pastExpression(size_t i) const {
    size_t k = i;
    while (k < _t.size()) {
      if (isSymbol(k, u'(') || isSymbol(k, u'[')) {
        k = pastGroup(k);
        continue;
      }
      if (isSymbol(k, u')') || isSymbol(k, u']') || isSymbol(k, u',')) return k;
      if (_t[k].kind == Token::Kind::Word && endsExpression(k)) return k;
      ++k;
    }
    return k;
  }

  bool endsExpression(size_t k) const {
    if (isWord(k, "from")) return !isDistinctFrom(k);
    if (isAnyWord(k, {"left", "right"})) return !isSymbol(k + 1, u'(');  // LEFT(text, n) is a function
    if (isAnyWord(k, {"pivot", "match_recognize"})) return isSymbol(k + 1, u'(');
    if (isWord(k, "unpivot")) return isSymbol(k + 1, u'(') || isAnyWord(k + 1, {"include", "exclude"});
    return isAnyWord(k, {"as", "for", "with", "tablesample", "on", "using", "join", "inner", "cross", "full", "outer",
                         "natural", "select", "where", "group", "having", "qualify", "window", "order", "limit"}) ||
           isSetOperation(k);
  }

  // A dotted name as the tokens of its parts.
  struct CalledPath {
    std::vector<size_t> parts;
    bool dashed = false;  // a project's name joined by "-" without gaps may stand before the first part
    size_t start = 0;     // the token the name starts at, such a project's name included
  };

  // The name a "(" at `open` calls: "a.b.c(" and, after a value in the chained form, "(x).a.b(";
  // a name in parentheses, "(x).(a.b)(", is called too. Comments and white space between the
  // parts do not part them. Empty when no name stands before the "(" (a subquery, a grouping, the
  // value a chained call starts from).
  CalledPath calledPath(size_t open) const {
    if (open > 0 && isSymbol(open - 1, u')') && _opening[open - 1] < open - 1) {
      const size_t from = _opening[open - 1] + 1;
      CalledPath inner = pathBefore(open - 1);
      return !inner.parts.empty() && inner.start == from ? inner : CalledPath{};
    }
    return pathBefore(open);
  }
  // The dotted name that ends right before `end`.
  CalledPath pathBefore(size_t end) const {
    CalledPath path;
    if (end == 0 || !isPathPart(end - 1)) return path;
    size_t k = end - 1;
    path.parts.push_back(k);
    while (k >= 2 && isSymbol(k - 1, u'.') && isPathPart(k - 2)) {
      k -= 2;
      path.parts.push_back(k);
    }
    std::reverse(path.parts.begin(), path.parts.end());
    path.start = k;
    // Parts joined by "-" without gaps before the first make a project's name when one of them
    // could begin it: a project's name begins with a letter, so "100-SAFE.DIVIDE(" subtracts.
    while (k >= 2 && isSymbol(k - 1, u'-') && isPathPart(k - 2) && glued(k - 2, k - 1) && glued(k - 1, k)) {
      k -= 2;
      if (_t[k].kind != Token::Kind::Number) {
        path.dashed = true;
        path.start = k;
      }
    }
    return path;
  }
  bool isPathPart(size_t i) const {
    return i < _t.size() && (_t[i].kind == Token::Kind::Word || _t[i].kind == Token::Kind::QuotedName ||
                             _t[i].kind == Token::Kind::Number);
  }
  bool glued(size_t a, size_t b) const { return _t[a].from + _t[a].length == _t[b].from; }

  // A call of a function by one name, or of one of the query language's own functions that are
  // written with a dot (SAFE. in front of any function or of those). Anything else with a dot,
  // quoted names with more than one part among them, is a routine of a dataset.
  bool isOwnCall(const CalledPath& path) const {
    const std::vector<size_t>& parts = path.parts;
    if (parts.empty()) return true;
    if (parts.size() == 1) {
      const Token& only = _t[parts[0]];
      return only.kind != Token::Kind::QuotedName ||
             (!only.word.contains(QLatin1Char('.')) && !only.word.contains(QLatin1Char('\\')));
    }
    if (path.dashed) return false;
    for (size_t k : parts)
      if (_t[k].kind != Token::Kind::Word) return false;
    size_t first = 0;
    if (_t[parts[0]].word == QLatin1String("safe")) {
      if (parts.size() == 2) return true;
      first = 1;
    }
    if (parts.size() - first != 2) return false;
    return isDottedFunction(_t[parts[first]].word + QLatin1Char('.') + _t[parts[first + 1]].word);
  }

  const std::vector<Token>& _t;
  std::vector<bool> _joinRead;
  std::vector<size_t> _closing;  // for an opening parenthesis or bracket, where it closes
  std::vector<size_t> _opening;  // for a closing parenthesis or bracket, where it opens
};

class Lexer {
 public:
  explicit Lexer(const QString& text) : _text(text), _n(text.size()) {}

  Reading read() {
    qsizetype i = 0;
    while (i < _n) {
      const char16_t c = at(i);
      if (isWhiteSpace(c)) {
        ++i;
      } else if (c == u'#' || (c == u'-' && at(i + 1) == u'-')) {
        qsizetype end = i;
        while (end < _n && !isLineEnd(at(end))) ++end;
        _out.quiet.push_back({i, end});
        i = end;
      } else if (c == u'/' && at(i + 1) == u'*') {
        const qsizetype close = _text.indexOf(QLatin1String("*/"), i + 2);
        if (close < 0) _out.readable = false;
        const qsizetype end = close < 0 ? _n : close + 2;
        _out.quiet.push_back({i, end});
        i = end;
      } else if (c == u'\'' || c == u'"') {
        i = quoted(i, i, Token::Kind::Text);
      } else if (c == u'`') {
        i = quoted(i, i, Token::Kind::QuotedName);
      } else if (isWordStart(c)) {
        qsizetype end = i + 1;
        while (end < _n && isWordPart(at(end))) ++end;
        const QString word = _text.mid(i, end - i).toLower();
        if (isLiteralPrefix(word) && (at(end) == u'\'' || at(end) == u'"')) {
          i = quoted(i, end, Token::Kind::Text);
        } else {
          push(Token::Kind::Word, i, end, word);
          i = end;
        }
      } else if (isDigit(c)) {
        qsizetype end = i + 1;
        while (end < _n && isWordPart(at(end))) ++end;
        push(Token::Kind::Number, i, end, _text.mid(i, end - i));
        i = end;
      } else {
        if (!isSymbolCharacter(c)) _out.readable = false;
        symbol(i);
        ++i;
      }
    }
    _out.balanced = _out.balanced && _open.empty();
    return std::move(_out);
  }

 private:
  char16_t at(qsizetype k) const { return k < _n ? _text.at(k).unicode() : u'\0'; }

  void push(Token::Kind kind, qsizetype from, qsizetype end, QString word) {
    _out.tokens.push_back({kind, from, end - from, int(_open.size()), std::move(word)});
  }

  void symbol(qsizetype i) {
    const char16_t c = at(i);
    if (c == u')' || c == u']') {
      const char16_t opening = c == u')' ? u'(' : u'[';
      if (_open.empty() || _open.back() != opening) _out.balanced = false;
      else _open.pop_back();
    }
    push(Token::Kind::Symbol, i, i + 1, QString(QChar(c)));
    if (c == u'(' || c == u'[') _open.push_back(c);
  }

  // A literal or quoted name that starts at `from` (its prefix included) and opens with the quote at
  // `quote`; gives the position after it. A backslash takes the next character with it, in raw
  // literals too (there both stay in the value, yet the quote does not end the literal). A literal
  // in single quotes and a quoted name end at their line; a backslash never takes a line end.
  qsizetype quoted(qsizetype from, qsizetype quote, Token::Kind kind) {
    const char16_t mark = at(quote);
    const bool triple = kind == Token::Kind::Text && at(quote + 1) == mark && at(quote + 2) == mark;
    const qsizetype marks = triple ? 3 : 1;
    const qsizetype contents = quote + marks;
    qsizetype k = contents;
    qsizetype contentsEnd = -1;
    while (k < _n) {
      const char16_t c = at(k);
      if (c == u'\\') {
        if (isLineEnd(at(k + 1))) _out.readable = false;
        k += 2;
      } else if (c == mark && (!triple || (at(k + 1) == mark && at(k + 2) == mark))) {
        contentsEnd = k;
        k += marks;
        break;
      } else {
        if (!triple && isLineEnd(c)) _out.readable = false;
        ++k;
      }
    }
    k = std::min(k, _n);
    if (contentsEnd < 0) {
      _out.readable = false;
      contentsEnd = k;
    }
    if (kind == Token::Kind::QuotedName && contentsEnd == contents) _out.readable = false;
    _out.quiet.push_back({contents, contentsEnd});
    push(kind, from, k,
         kind == Token::Kind::QuotedName ? _text.mid(contents, contentsEnd - contents) : QString());
    return k;
  }

  const QString& _text;
  const qsizetype _n;
  Reading _out;
  std::vector<char16_t> _open;
};

}  // namespace

Reading readStatement(const QString& text) { return Lexer(text).read(); }

Tables tablesRead(const std::vector<Token>& tokens) {
  try {
    Walker(tokens).walk();
  } catch (const Refused& refused) {
    return refused.verdict;
  }
  return Tables::own;
}

}  // namespace sql_reader
