// Reads one BigQuery statement as tokens and checks which tables it reads, for the analytics
// gateway's client. The statement comes with a copy of itself in which the contents of literals and
// quoted names, and comments as a whole, are spaces (McpBigQueryClient::_blankLiteralsAndComments).
//
// The table check reads every FROM clause of the statement (those of subqueries, WITH parts and set
// operations too) through the from_item grammar: tables, parenthesised joins at any depth, every
// JOIN and comma join after whatever may follow an item (aliases, FOR SYSTEM_TIME AS OF,
// TABLESAMPLE, WITH OFFSET, PIVOT, UNPIVOT, MATCH_RECOGNIZE), ON and USING conditions, UNNEST and
// subqueries. A table is the clinic's own when it is named by one name without a project or dataset
// in front; a table function other than UNNEST reads elsewhere through its arguments and counts as
// another dataset's table. So does a routine called anywhere in the statement with a dataset or
// project in front ("other_ds.fn(x)", "`proj.other_ds.fn`(x)"): it lives in that dataset and may
// read its tables. Functions are called by one name or are the query language's own dotted ones
// (SAFE., NET., KEYS., AEAD., HLL_COUNT., KLL_QUANTILES. and the ML. functions of a value, each by
// its name); a dotted name followed by no "(" (a column, a struct field) calls nothing. Whatever
// the check cannot read as that grammar (pipe syntax, a parenthesis that does not close, a JOIN
// outside a FROM clause, an unknown word after an item) is refused rather than passed.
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

// The tokens of the statement, read from its blanked copy. `balanced` is false when a parenthesis or
// bracket closes that is not open, closes one of the other kind, or stays open at the end.
std::vector<Token> tokensOf(const QString& text, const QString& blanked, bool* balanced);

enum class Tables {
  own,         // every table read is named by one name
  other,       // a table or routine of another dataset or project, or a table function other than UNNEST
  unreadable,  // the check could not read where the tables are
};

Tables tablesRead(const std::vector<Token>& tokens);

}  // namespace sql_reader
