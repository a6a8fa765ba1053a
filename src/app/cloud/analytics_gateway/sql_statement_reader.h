// Reads one BigQuery statement as tokens and checks which tables it reads, for the analytics
// gateway's client.
//
// The statement is split into tokens the way BigQuery's lexer splits it: white space is a space, a
// tab, a line feed, a carriage return or a backspace; "--" and "#" comments end at a line feed or
// a carriage return, /* */ comments at the first "*/"; string and bytes literals in single, double
// and triple quotes, with the raw and bytes prefixes r, b, rb and br in either case, end at their
// first quote (or three) that no backslash takes with it, raw ones too; a quoted name is a
// non-empty `…` with the same escapes; an unquoted name is an ASCII letter or "_" followed by
// ASCII letters, digits and "_". What the check was not built to read the same way makes the
// statement unreadable: outside literals and comments, any other character (control characters,
// line and paragraph separators, every character beyond ASCII, braces, "$", the backslash); a
// literal or quoted name that does not end, or that a line end breaks where BigQuery refuses one;
// an empty quoted name; a /* comment that does not end. Inside literals and comments every
// character is kept.
//
// The table check reads every FROM clause of the statement (those of subqueries, WITH parts and set
// operations too) through the from_item grammar: tables, parenthesised joins at any depth, every
// JOIN and comma join after whatever may follow an item (aliases, FOR SYSTEM_TIME AS OF,
// TABLESAMPLE, WITH OFFSET, PIVOT, UNPIVOT, MATCH_RECOGNIZE), ON and USING conditions, UNNEST and
// subqueries. A table is the clinic's own when it is named by one name without a project or dataset
// in front; a table function other than UNNEST reads elsewhere through its arguments and counts as
// another dataset's table. The name after TABLE (a query of one table, a table argument) and after
// GRAPH is read as a table's name wherever it stands. A routine called anywhere in the statement
// with a dataset or project in front ("other_ds.fn(x)", "`proj.other_ds.fn`(x)") counts as another
// dataset's table too: it lives in that dataset and may read its tables. Functions are called by one
// name or are the query language's own dotted ones (SAFE., NET., KEYS., AEAD., HLL_COUNT.,
// KLL_QUANTILES. and the ML. functions of a value, each by its name); a dotted name followed by no
// "(" (a column, a struct field) calls nothing. A project's name may hold "-" between parts written
// without gaps; it begins with a letter, so "100-SAFE.DIVIDE(…)" is a subtraction. Whatever the
// check cannot read as that grammar (pipe syntax, a parenthesis that does not close, a JOIN outside
// a FROM clause, an unknown word after an item) is refused rather than passed.
#pragma once

#include <QString>
#include <vector>

namespace sql_reader {

struct Token {
  enum class Kind { Word, Number, QuotedName, Text, Symbol };
  Kind kind;
  qsizetype from;    // position in the statement
  qsizetype length;  // units in the statement
  int depth;         // parentheses and brackets around it; an opening or closing one has the depth outside it
  QString word;      // a word in lower case, a quoted name's contents as written, a symbol's character
};

struct Span {
  qsizetype from;
  qsizetype to;  // one past the end
};

// The statement as the lexer reads it.
struct Reading {
  std::vector<Token> tokens;  // white space and comments dropped
  std::vector<Span> quiet;    // comments, and the contents of literals and quoted names, in order
  bool readable = true;       // false: something in it is not read the same way as BigQuery reads it
  bool balanced = true;       // false: a parenthesis or bracket closes that is not open, closes one
                              // of the other kind, or stays open at the end
};

Reading readStatement(const QString& text);

enum class Tables {
  own,         // every table read is named by one name
  other,       // a table or routine of another dataset or project, or a table function other than UNNEST
  unreadable,  // the check could not read where the tables are
};

Tables tablesRead(const std::vector<Token>& tokens);

}  // namespace sql_reader
