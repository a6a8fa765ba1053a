#include <gtest/gtest.h>

#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/analytics_gateway/mcp_exception.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mcp_sql_test {

namespace {

const QString kReadOnly = QStringLiteral("Endast läsfrågor (SELECT/WITH) är tillåtna.");
const QString kOneStatement = QStringLiteral("Flera SQL-satser är inte tillåtna.");

// The statement as sent, or the refusal's message.
QString sanitized(const QString& sql) {
  try {
    return McpBigQueryClient::_sanitizeSql(sql, 50);
  } catch (const McpException& e) {
    EXPECT_FALSE(e.code().has_value());
    return QStringLiteral("refused: ") + e.mcpMessage();
  }
}

}  // namespace

TEST(McpSql, SendsOneReadQueryWithItsLimitAndRefusesEverythingElse) {
  struct Case {
    const char* sql;
    const char* sent;  // "refused: <message>" for a refusal
  };
  const QString refusedReadOnly = QStringLiteral("refused: ") + kReadOnly;
  const QString refusedMany = QStringLiteral("refused: ") + kOneStatement;
  const Case cases[] = {
      {"  SELECT 1 ; ;  ", "SELECT 1\nLIMIT 50"},
      {"SELECT ';' AS x", "SELECT ';' AS x\nLIMIT 50"},
      {"SELECT 1 -- ; two?", "SELECT 1 -- ; two?\nLIMIT 50"},
      {"SELECT 1 /* ; */", "SELECT 1 /* ; */\nLIMIT 50"},
      {"-- the claims\nSELECT n FROM t", "-- the claims\nSELECT n FROM t\nLIMIT 50"},
      {"/* c */ with x as (select 1) select * from x", "/* c */ with x as (select 1) select * from x\nLIMIT 50"},
      {"SELECT n FROM t LIMIT 10", "SELECT n FROM t LIMIT 10"},
      {"select * from (select n from t order by n limit\n3)", "select * from (select n from t order by n limit\n3)\nLIMIT 50"},
      {"SELECT 'limit 5' AS x", "SELECT 'limit 5' AS x\nLIMIT 50"},
      {"SELECT 1 -- limit 5", "SELECT 1 -- limit 5\nLIMIT 50"},
      {"SELECT unlimit 5", "SELECT unlimit 5\nLIMIT 50"},
      {"SELECT 1 /*/ LIMIT 5 ; */", "SELECT 1 /*/ LIMIT 5 ; */\nLIMIT 50"},
      {"SELECT 1; SELECT 2", nullptr},
      {"SELECT 1; DELETE FROM t", nullptr},
      {"DELETE FROM t", nullptr},
      {"insert into t values (1)", nullptr},
      {"-- SELECT\nDROP TABLE t", nullptr},
      {"'SELECT' x", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    QString expected;
    if (c.sent) {
      expected = QString::fromUtf8(c.sent);
    } else {
      const QString head = sql.trimmed().toLower();
      expected = (head.startsWith(QLatin1String("select"))) ? refusedMany : refusedReadOnly;
    }
    EXPECT_EQ(sanitized(sql), expected) << c.sql;
  }
}

// The outer query is capped whatever LIMIT its parts have, and only the clinic's own tables are read.
TEST(McpSql, TheOuterQueryIsAlwaysCappedAndReadsOnlyTheClinicsTables) {
  const QString ownTables = QStringLiteral(
      "refused: Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
  const QString wholeNumber = QStringLiteral("refused: LIMIT måste vara ett heltal.");
  struct Case {
    const char* sql;
    QString sent;
  };
  const Case cases[] = {
      {"SELECT n FROM t LIMIT 500", "SELECT n FROM t LIMIT 50"},
      {"SELECT n FROM t LIMIT 500 OFFSET 10", "SELECT n FROM t LIMIT 50 OFFSET 10"},
      {"SELECT n FROM t LIMIT 99999999999999999999", "SELECT n FROM t LIMIT 50"},
      {"SELECT n FROM t ORDER BY n LIMIT 50", "SELECT n FROM t ORDER BY n LIMIT 50"},
      {"WITH x AS (SELECT n FROM t LIMIT 3) SELECT * FROM x", "WITH x AS (SELECT n FROM t LIMIT 3) SELECT * FROM x\nLIMIT 50"},
      {"SELECT ARRAY_AGG(n LIMIT 5) AS a FROM t", "SELECT ARRAY_AGG(n LIMIT 5) AS a FROM t\nLIMIT 50"},
      {"SELECT n FROM t WHERE n IN (SELECT m FROM u LIMIT 9)", "SELECT n FROM t WHERE n IN (SELECT m FROM u LIMIT 9)\nLIMIT 50"},
      {"SELECT n FROM t LIMIT @rows", wholeNumber},
      {"SELECT n FROM t LIMIT (SELECT 5)", wholeNumber},
      {"SELECT * FROM other-project.analytics.claims_latest", ownTables},
      {"SELECT * FROM `other-project.analytics.claims_latest`", ownTables},
      {"SELECT * FROM `other-project`.analytics.claims_latest", ownTables},
      {"SELECT * FROM analytics.claims_latest", ownTables},
      {"SELECT * FROM claims_latest c JOIN other.patients p ON c.id = p.id", ownTables},
      {"SELECT * FROM claims_latest AS c, other.patients", ownTables},
      {"SELECT * FROM (SELECT * FROM p.d.t)", ownTables},
      {"WITH x AS (SELECT 1 AS n) SELECT * FROM x, `a.b`", ownTables},
      // A qualified name read through white space and comments around its dot.
      {"SELECT * FROM other . t", ownTables},
      {"SELECT * FROM other\n.t", ownTables},
      {"SELECT * FROM other /**/ . t", ownTables},
      {"SELECT * FROM other -- x\n. t", ownTables},
      {"SELECT * FROM `other`\n.t", ownTables},
      {"SELECT * FROM claims_latest c JOIN other\t.\tpatients p ON c.id = p.id", ownTables},
      // Table functions read outside the dataset through their arguments.
      {"SELECT * FROM EXTERNAL_QUERY('connection', 'SELECT 1')", ownTables},
      {"SELECT * FROM external_query (\"c\", \"SELECT 1\")", ownTables},
      {"SELECT * FROM t, EXTERNAL_QUERY('c', 'SELECT 1')", ownTables},
      {"SELECT * FROM (SELECT * FROM EXTERNAL_QUERY('c', 'SELECT 1'))", ownTables},
      {"SELECT n FROM t\nWHERE t.n > 1", "SELECT n FROM t\nWHERE t.n > 1\nLIMIT 50"},
      {"SELECT EXTRACT(YEAR FROM c.treatment_date) AS y FROM claims_latest c",
       "SELECT EXTRACT(YEAR FROM c.treatment_date) AS y FROM claims_latest c\nLIMIT 50"},
      {"SELECT c.n FROM claims_latest AS c LEFT JOIN `patients` p ON p.id = c.pid",
       "SELECT c.n FROM claims_latest AS c LEFT JOIN `patients` p ON p.id = c.pid\nLIMIT 50"},
      {"SELECT code FROM claims_latest, UNNEST(claims_latest.codes) AS code",
       "SELECT code FROM claims_latest, UNNEST(claims_latest.codes) AS code\nLIMIT 50"},
      {"SELECT a IS DISTINCT FROM t.b AS d FROM t", "SELECT a IS DISTINCT FROM t.b AS d FROM t\nLIMIT 50"},
      {"SELECT 'x.y' AS s FROM t", "SELECT 'x.y' AS s FROM t\nLIMIT 50"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitized(QString::fromUtf8(c.sql)), c.sent) << c.sql;
}

// Literals and comments are read the way BigQuery reads them, so that no second statement can hide
// in what would otherwise look like a literal or a comment.
TEST(McpSql, NoSecondStatementHidesBehindBigQueryQuoting) {
  const QString refusedMany = QStringLiteral("refused: ") + kOneStatement;
  const char* hidden[] = {
      // a backslash escapes the quote, so the second quote opens nothing
      "SELECT 'a\\' , ' ; DELETE FROM t; -- '",
      // "#" starts a comment, so its quote opens nothing
      "SELECT 1 # it's\n; DELETE FROM t --'",
      // "--" inside a quoted name is no comment
      "SELECT `a--b` FROM t; DELETE FROM t",
      // a quote inside a quoted name opens nothing
      "SELECT `it's` FROM t; DELETE FROM t --'",
      // a triple-quoted string ends only at three quotes
      "SELECT '''a'' ; b''' ; DELETE FROM t",
  };
  for (const char* sql : hidden) { EXPECT_EQ(sanitized(QString::fromUtf8(sql)), refusedMany) << sql; }

  struct Allowed {
    const char* sql;
  };
  const Allowed allowed[] = {
      {"SELECT 'it\\'s; fine' AS x"},
      {"SELECT r'\\d+;' AS x"},
      {"SELECT \"\"\"two\n;lines\"\"\" AS x"},
      {"SELECT `weird;name` FROM t"},
      {"SELECT 1 # ; note"},
  };
  for (const Allowed& a : allowed) {
    const QString sql = QString::fromUtf8(a.sql);
    EXPECT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << a.sql;
  }
}

TEST(McpSql, BlanksLiteralContentsAndWholeCommentsKeepingTheLength) {
  struct Case {
    const char* text;
    const char* blanked;
  };
  const Case cases[] = {
      {"SELECT 'ab', \"c\" -- d\nx", "SELECT '  ', \" \"     \nx"},
      {"a /* b */ c", "a         c"},
      {"a /*/ b */ c", "a          c"},
      {"a /* open", "a        "},
      {"a 'open", "a '    "},
      {"'it''s'", "'  '' '"},
      {"'a\\'b' c", "'    ' c"},
      {"`x y` # z", "`   `    "},
      {"'''a'b''' c", "'''   ''' c"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString blanked = McpBigQueryClient::_blankLiteralsAndComments(text);
    EXPECT_EQ(blanked, QString::fromUtf8(c.blanked)) << c.text;
    EXPECT_EQ(blanked.size(), text.size()) << c.text;
  }
}

}  // namespace mcp_sql_test
