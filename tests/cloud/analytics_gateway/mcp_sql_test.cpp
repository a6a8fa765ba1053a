#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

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

// Each form ("%1" stands where the table goes) over the clinic's own table is sent; over another
// dataset's table, spelled every way BigQuery reads as one name, refused.
template <size_t N>
void expectOnlyTheClinicsTablesRead(const char* const (&forms)[N]) {
  const QString ownTables = QStringLiteral(
      "refused: Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
  const char* own[] = {"secret", "`secret`"};
  const char* others[] = {
      "other_ds.secret",
      "other_ds . secret",
      "`other_ds`.`secret`",
      "`other_ds.secret`",
      "`other_ds`\n.secret",
      "other_ds/* a */.secret",
      "other_ds -- a\n.secret",
      "other_ds # a\n.secret",
      "`other_ds\\x2Esecret`",  // an escape that spells the dot
      "`proj-1.other_ds.secret`",
      "proj-1.other_ds.secret",
      "region-eu.INFORMATION_SCHEMA.TABLES",
      "EXTERNAL_QUERY('conn', 'SELECT * FROM secret')",
      "other_ds.secret_rows(1)",
  };
  for (const char* form : forms) {
    const QString pattern = QString::fromUtf8(form);
    for (const char* table : own) {
      const QString sql = pattern.arg(QString::fromUtf8(table));
      EXPECT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << sql.toStdString();
    }
    for (const char* table : others) {
      const QString sql = pattern.arg(QString::fromUtf8(table));
      EXPECT_EQ(sanitized(sql), ownTables) << sql.toStdString();
    }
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
      {"SELECT n FROM t LIMIT 500 LIMIT 7 LIMIT 99999999999999999999 LIMIT 51",
       "SELECT n FROM t LIMIT 50 LIMIT 7 LIMIT 50 LIMIT 50"},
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

// Every place where the FROM grammar puts a table, each with another dataset's table in it, spelled
// every way BigQuery reads as one: refused. The same statement over the clinic's own table is sent.
TEST(McpSql, EveryTableThatAFromClauseNamesIsTheClinicsOwn) {
  const char* forms[] = {
      // A table with its alias and its time travel.
      "SELECT * FROM %1",
      "SELECT * FROM %1 AS s",
      "SELECT s.n FROM %1 s WHERE s.n > 1",
      "SELECT * FROM %1 FOR SYSTEM_TIME AS OF CURRENT_TIMESTAMP()",
      "SELECT * FROM patients FOR SYSTEM_TIME AS OF CURRENT_TIMESTAMP(), %1",
      "SELECT * FROM patients AS p FOR SYSTEM_TIME AS OF TIMESTAMP_SUB(CURRENT_TIMESTAMP(), INTERVAL 1 HOUR) JOIN %1 ON TRUE",
      // TABLESAMPLE.
      "SELECT * FROM %1 TABLESAMPLE SYSTEM (10 PERCENT)",
      "SELECT * FROM patients TABLESAMPLE SYSTEM (10 PERCENT), %1",
      "SELECT * FROM patients p TABLESAMPLE SYSTEM (10 PERCENT) CROSS JOIN %1",
      // Every join, after an alias and after the conditions of the one before.
      "SELECT * FROM %1 JOIN patients ON TRUE",
      "SELECT * FROM patients JOIN %1 ON TRUE",
      "SELECT * FROM patients INNER JOIN %1 USING (id)",
      "SELECT * FROM patients p LEFT JOIN %1 s ON p.id = s.id",
      "SELECT * FROM patients LEFT OUTER JOIN %1 ON TRUE",
      "SELECT * FROM patients RIGHT JOIN %1 ON TRUE",
      "SELECT * FROM patients RIGHT OUTER JOIN %1 ON TRUE",
      "SELECT * FROM patients FULL JOIN %1 ON TRUE",
      "SELECT * FROM patients FULL OUTER JOIN %1 ON TRUE",
      "SELECT * FROM patients CROSS JOIN %1",
      "SELECT * FROM patients a, bookings b, %1 c",
      "SELECT * FROM patients p JOIN bookings b ON p.id = b.pid AND LEFT(p.zip, 3) = '123', %1",
      "SELECT * FROM patients p JOIN bookings b ON p.id IS NOT DISTINCT FROM b.pid, %1",
      "SELECT * FROM patients JOIN bookings USING (id) JOIN %1 USING (id)",
      "SELECT * FROM patients JOIN bookings USING (id), %1",
      "SELECT * FROM patients JOIN bookings JOIN %1 ON TRUE ON TRUE",
      // Joins in parentheses, at any depth.
      "SELECT * FROM (%1 CROSS JOIN patients)",
      "SELECT * FROM (patients CROSS JOIN %1)",
      "SELECT * FROM ((%1))",
      "SELECT * FROM patients JOIN (%1 CROSS JOIN bookings) ON TRUE",
      "SELECT * FROM (%1 JOIN patients USING (id))",
      "SELECT * FROM ((patients JOIN bookings USING (id)) JOIN (claims CROSS JOIN (%1)) ON TRUE)",
      "SELECT * FROM (patients JOIN bookings USING (id)) AS pb, %1",
      // UNNEST and WITH OFFSET.
      "SELECT * FROM UNNEST([1, 2]) AS x WITH OFFSET AS o, %1",
      "SELECT * FROM UNNEST([1, 2]) x WITH OFFSET o CROSS JOIN %1",
      "SELECT * FROM patients p, UNNEST(p.codes) AS c WITH OFFSET, %1",
      "SELECT * FROM UNNEST(ARRAY(SELECT n FROM %1))",
      // Subqueries as items.
      "SELECT * FROM (SELECT * FROM %1)",
      "SELECT * FROM (SELECT 1 AS n) AS s, %1",
      "SELECT * FROM (SELECT 1 AS n) s JOIN %1 ON TRUE",
      "SELECT * FROM ((SELECT 1 AS n) UNION ALL (SELECT n FROM %1))",
      "SELECT * FROM ((SELECT 1 AS n) AS a CROSS JOIN %1)",
      // PIVOT and UNPIVOT.
      "SELECT * FROM %1 PIVOT(COUNT(*) FOR status IN ('a', 'b'))",
      "SELECT * FROM patients PIVOT(COUNT(*) FOR status IN ('a', 'b')) AS pv, %1",
      "SELECT * FROM patients UNPIVOT(v FOR k IN (a, b)) AS u JOIN %1 ON TRUE",
      "SELECT * FROM patients UNPIVOT INCLUDE NULLS (v FOR k IN (a, b)), %1",
      // Subqueries in expressions.
      "SELECT (SELECT COUNT(*) FROM %1) AS n",
      "SELECT * FROM patients WHERE id IN (SELECT id FROM %1)",
      "SELECT * FROM patients WHERE EXISTS (SELECT 1 FROM %1)",
      "SELECT ARRAY(SELECT n FROM %1) AS a",
      "SELECT n FROM patients GROUP BY n HAVING COUNT(*) > (SELECT COUNT(*) FROM %1)",
      "SELECT * FROM patients p JOIN bookings b ON b.pid IN (SELECT id FROM %1)",
      "SELECT * FROM patients FOR SYSTEM_TIME AS OF (SELECT MAX(t) FROM %1)",
      "SELECT EXTRACT(YEAR FROM (SELECT MAX(d) FROM %1)) AS y",
      "SELECT a IS DISTINCT FROM b AS d FROM patients, %1",
      // WITH parts and set operations.
      "WITH x AS (SELECT * FROM %1) SELECT * FROM x",
      "WITH a AS (SELECT 1 AS n), b AS (SELECT n FROM %1) SELECT * FROM a, b",
      "WITH RECURSIVE r AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM r WHERE n < 3) SELECT * FROM r, %1",
      "SELECT n FROM patients UNION ALL SELECT n FROM %1",
      "SELECT n FROM patients EXCEPT DISTINCT (SELECT n FROM %1)",
  };
  expectOnlyTheClinicsTablesRead(forms);
}

// A query of one table, a table function's table argument and a graph query name a table without
// a FROM clause: the name is read as a table's wherever it stands.
TEST(McpSql, TheTableAfterTableOrGraphIsTheClinicsOwn) {
  const char* forms[] = {
      "SELECT ARRAY(TABLE %1) AS a",
      "WITH x AS (TABLE %1) SELECT * FROM x",
      "WITH x AS (SELECT 1 AS n) TABLE %1",
      "SELECT n FROM patients UNION ALL TABLE %1",
      "SELECT n FROM patients WHERE n IN (TABLE %1)",
      "SELECT * FROM patients WHERE EXISTS (GRAPH %1 MATCH (p) RETURN p.id)",
      // TABLE as a column's name still reads.
      "SELECT table, n FROM patients UNION ALL TABLE %1",
  };
  expectOnlyTheClinicsTablesRead(forms);
}

// A routine named with a dataset or project in front lives in that dataset and may read its tables:
// refused wherever the statement calls it, spelled every way BigQuery reads as one name. Functions
// called by one name, the query language's own dotted functions and dotted names that call
// nothing (columns, struct fields) are sent.
TEST(McpSql, EveryRoutineTheStatementCallsIsTheLanguagesOwn) {
  const QString ownTables = QStringLiteral(
      "refused: Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
  // "%1" stands where the call goes.
  const char* forms[] = {
      "SELECT %1 AS v FROM patients",
      "SELECT n FROM patients WHERE %1 > 0",
      "SELECT * FROM patients p JOIN bookings b ON p.id = b.pid AND %1 > 0",
      "SELECT * FROM patients p WHERE p.id IN (SELECT id FROM claims WHERE %1 > 0)",
      "SELECT (SELECT MAX(%1) FROM claims) AS m",
      "WITH x AS (SELECT %1 AS v FROM patients) SELECT * FROM x",
      "SELECT n, COUNT(*) AS c FROM patients GROUP BY n HAVING SUM(%1) > 1 ORDER BY %1",
      "SELECT CASE WHEN n > 1 THEN IF(n > 2, %1, 0) END AS v FROM patients",
      "SELECT ARRAY(SELECT %1 FROM UNNEST(p.visits) AS v) AS a FROM patients p",
      "SELECT SUM(n) OVER (PARTITION BY %1) AS s FROM patients",
      "SELECT * FROM patients FOR SYSTEM_TIME AS OF TIMESTAMP_SECONDS(%1)",
      "SELECT n FROM patients UNION ALL SELECT %1 FROM bookings",
  };
  const char* own[] = {
      "ABS(n)",
      "SAFE.DIVIDE(n, 2)",
      "safe . divide (n, 2)",
      "SAFE_DIVIDE(n, 2)",
      "LENGTH(NET.HOST(url))",
      "LENGTH(SAFE.NET.REG_DOMAIN(url))",
      "HLL_COUNT.EXTRACT(sketch)",
      "KLL_QUANTILES.EXTRACT_POINT_INT64(sketch, 0.5)",
      "KEYS.KEYSET_LENGTH(KEYS.NEW_KEYSET('AEAD_AES_GCM_256'))",
      "LENGTH(AEAD.ENCRYPT(k, s, 'x'))",
      "ML.LP_NORM(v, 2)",
      "DLP_DETERMINISTIC_ENCRYPT(k, s, '')",
      // Chained calls: the function follows the value it is called on.
      "('abc').UPPER().LENGTH()",
      "(n).(SAFE.DIVIDE)(2)",
      // Columns and struct fields call nothing.
      "ARRAY_LENGTH(p.visits)",
      "p.address.zip",
      "(p.address).zip",
      "p.visits[SAFE_OFFSET(0)].cost",
      "LENGTH('other_ds.fn(n)')",
  };
  const char* others[] = {
      "other_ds.fn(n)",
      "OTHER_DS.FN(n)",
      "other_ds . fn (n)",
      "other_ds/* a */.fn(n)",
      "other_ds -- a\n.fn(n)",
      "other_ds # a\n.fn(n)",
      "other_ds.fn /* a */ (n)",
      "proj.other_ds.fn(n)",
      "proj-1.other_ds.fn(n)",
      "`proj-1`.other_ds.fn(n)",
      "`proj.other_ds.fn`(n)",
      "`other_ds`.`fn`(n)",
      "`other_ds.fn`(n)",
      "`other_ds\\x2Efn`(n)",  // an escape that spells the dot
      "SAFE.other_ds.fn(n)",
      "SAFE.`other_ds.fn`(n)",
      "NET.fn(n)",  // a dataset may be named like the language's own prefixes
      "(n).other_ds.fn()",
      "(n).(other_ds.fn)()",
      // Reach outside the dataset through a connection.
      "AI.GENERATE_INT(s)",
      "LENGTH(OBJ.GET_ACCESS_URL(OBJ.MAKE_REF(s, 'us.c'), 'r'))",
  };
  for (const char* form : forms) {
    const QString pattern = QString::fromUtf8(form);
    for (const char* call : own) {
      const QString sql = pattern.arg(QString::fromUtf8(call));
      EXPECT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << sql.toStdString();
    }
    for (const char* call : others) {
      const QString sql = pattern.arg(QString::fromUtf8(call));
      EXPECT_EQ(sanitized(sql), ownTables) << sql.toStdString();
    }
  }
}

// What the check cannot read is refused rather than passed; literals and comments name no table.
TEST(McpSql, WhatTheTableCheckCannotReadIsRefused) {
  const QString ownTables = QStringLiteral(
      "refused: Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
  const QString unreadable = QStringLiteral(
      "refused: Frågan kunde inte kontrolleras. Skriv den med vanliga FROM- och JOIN-delar över klinikens egna "
      "tabeller.");
  struct Case {
    const char* sql;
    QString sent;  // empty: sent as written with the outer LIMIT
  };
  const Case cases[] = {
      // Pipe syntax, a parenthesis that does not close, a JOIN outside a FROM clause, forms BigQuery lacks.
      {"SELECT * FROM patients |> JOIN bookings USING (id)", unreadable},
      {"SELECT * FROM patients WHERE (n > 1", unreadable},
      {"SELECT * FROM patients) JOIN (bookings", unreadable},
      {"SELECT * FROM patients WHERE [1, 2)", unreadable},
      {"SELECT * FROM patients WHERE n > 1 JOIN bookings", unreadable},
      {"SELECT * FROM patients NATURAL JOIN bookings", unreadable},
      {"SELECT * FROM patients CROSS APPLY bookings", unreadable},
      {"SELECT * FROM patients p q", unreadable},
      {"SELECT * FROM patients WITH x", unreadable},
      {"SELECT * FROM @table", unreadable},
      {"SELECT * FROM patients LEFT bookings", unreadable},
      {"SELECT * FROM", unreadable},
      // An array path reads like another dataset's table; UNNEST(p.visits) says the same.
      {"SELECT * FROM patients p, p.visits", ownTables},
      // A FROM in a literal, a comment or a quoted name names nothing; the real one still counts.
      {"SELECT 'x FROM other_ds.secret' AS s FROM patients", {}},
      {"SELECT \"JOIN other_ds.secret\" AS s FROM patients", {}},
      {"SELECT n FROM patients -- , other_ds.secret", {}},
      {"SELECT n /* FROM other_ds.secret */ FROM patients", {}},
      {"SELECT `from` FROM patients", {}},
      {"SELECT 'FROM patients' AS s FROM other_ds.secret", ownTables},
      {"SELECT n FROM patients /* ) */, other_ds.secret", ownTables},
      {"SELECT n FROM patients, ' ' AS x, other_ds.secret", unreadable},
      // A "-" written without gaps may join a project's name to the dotted function after it.
      {"SELECT x-SAFE.DIVIDE(n, 2) AS d FROM patients", ownTables},
      {"SELECT x - SAFE.DIVIDE(n, 2) AS d FROM patients", {}},
      {"SELECT x-100-SAFE.DIVIDE(n, 2) AS d FROM patients", ownTables},
      {"SELECT 1-x-SAFE.DIVIDE(n, 2) AS d FROM patients", ownTables},
      {"SELECT 1-x-other_ds.fn(n) AS d FROM patients", ownTables},
      // A project's name begins with a letter: a number before "-" is subtracted from.
      {"SELECT 100-SAFE.DIVIDE(n, 2) AS d FROM patients", {}},
      {"SELECT 100-2-SAFE.DIVIDE(n, 2) AS d FROM patients", {}},
      {"SELECT 100-other_ds.fn(n) AS d FROM patients", ownTables},
      // Subqueries in braces (graph queries) are not read.
      {"SELECT * FROM patients WHERE EXISTS { GRAPH other_ds.g MATCH (p) RETURN p }", unreadable},
      {"SELECT VALUE { GRAPH other_ds.g MATCH (p) RETURN p.id } AS v FROM patients", unreadable},
      {"SELECT * FROM patients WHERE id IN { GRAPH other_ds.g MATCH (p) RETURN p.id }", unreadable},
      {"SELECT ARRAY { MATCH (p) RETURN p.id } AS a FROM patients", unreadable},
      {"SELECT * FROM patients WHERE EXISTS { MATCH (p) }", unreadable},
  };
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    EXPECT_EQ(sanitized(sql), c.sent.isEmpty() ? sql + QStringLiteral("\nLIMIT 50") : c.sent) << c.sql;
  }
  // Parenthesised joins are read by recursion, to a depth no question needs.
  const QString shallow = QStringLiteral("SELECT * FROM ") + QString(20, QLatin1Char('(')) + QStringLiteral("patients") +
                          QString(20, QLatin1Char(')'));
  EXPECT_EQ(sanitized(shallow), shallow + QStringLiteral("\nLIMIT 50"));
  const QString deep = QStringLiteral("SELECT * FROM ") + QString(10000, QLatin1Char('(')) + QStringLiteral("patients") +
                       QString(10000, QLatin1Char(')'));
  EXPECT_EQ(sanitized(deep), unreadable);
}

// A comment before the statement that switches the query service to the legacy dialect, where
// "[other_ds.secret]" names a table and "-- ']" ends nothing, is refused in every form it may take;
// the same comments after the first word, and one that names the dialect the check reads, change
// nothing.
TEST(McpSql, ALeadingCommentThatSwitchesTheDialectIsRefused) {
  const QString unreadable = QStringLiteral(
      "refused: Frågan kunde inte kontrolleras. Skriv den med vanliga FROM- och JOIN-delar över klinikens egna "
      "tabeller.");
  const char* switches[] = {
      "#legacySQL\n",         "#LEGACYSQL\n",        "#legacysql\r",         "# legacySQL\n",
      "#legacy_SQL\n",        "-- legacySQL\n",      "--legacySQL\r\n",      "/* legacySQL */ ",
      "/*legacySQL*/\n",      "\n\n#legacySQL\n",    "  \t#legacySQL\n",      "#standardSQL\n#legacySQL\n",
      "-- a note\n#legacySQL\n", "/* a */ /* #legacySQL */\n", "#legacySQL -- and more\n",
  };
  const char* statements[] = {
      "SELECT COUNT(*) AS [n'] FROM [other_ds.secret] -- ']",
      "SELECT COUNT(*) AS n FROM bookings_latest",
      "WITH b AS (SELECT 1 AS n FROM bookings_latest) SELECT n FROM b",
  };
  for (const char* statement : statements) {
    const QString sql = QString::fromUtf8(statement);
    for (const char* comment : switches) {
      const QString switched = QString::fromUtf8(comment) + sql;
      EXPECT_EQ(sanitized(switched), unreadable) << switched.toStdString();
    }
  }
  const char* kept[] = {
      "#standardSQL\nSELECT COUNT(*) AS n FROM bookings_latest",
      "-- how many bookings\nSELECT COUNT(*) AS n FROM bookings_latest",
      "SELECT COUNT(*) AS n #legacySQL\n FROM bookings_latest",
      "SELECT COUNT(*) AS n FROM bookings_latest -- #legacySQL",
      "SELECT '#legacySQL' AS n FROM bookings_latest",
  };
  for (const char* statement : kept) {
    const QString sql = QString::fromUtf8(statement);
    EXPECT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << statement;
  }
}

// The clinic's own questions, as the report agent and the compliance summary ask them, are sent.
TEST(McpSql, TheClinicsOwnQueriesAreSent) {
  struct Case {
    const char* sql;
    const char* sent;  // nullptr: sent as written with "\nLIMIT 50"
  };
  const Case cases[] = {
      {"SELECT * FROM claims_latest LIMIT 1", "SELECT * FROM claims_latest LIMIT 1"},
      {"SELECT COUNT(*) AS total, COUNTIF(error_code IS NOT NULL) AS errs FROM claims_latest WHERE treatment_date >= "
       "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY)",
       nullptr},
      {"SELECT error_code, COUNT(*) AS c FROM claims_latest WHERE error_code IS NOT NULL AND treatment_date >= "
       "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY) GROUP BY error_code ORDER BY c DESC LIMIT 5",
       "SELECT error_code, COUNT(*) AS c FROM claims_latest WHERE error_code IS NOT NULL AND treatment_date >= "
       "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY) GROUP BY error_code ORDER BY c DESC LIMIT 5"},
      {"SELECT COUNTIF(DATE_DIFF(DATE(fk_submitted_at), treatment_date, DAY) > 14) AS late FROM claims_latest WHERE "
       "fk_submitted_at IS NOT NULL AND treatment_date IS NOT NULL AND treatment_date >= DATE_SUB(CURRENT_DATE(), "
       "INTERVAL 90 DAY)",
       nullptr},
      {"SELECT * FROM v_bookings_per_day ORDER BY day DESC LIMIT 14", "SELECT * FROM v_bookings_per_day ORDER BY day DESC LIMIT 14"},
      {"SELECT organizer, COUNT(*) AS n FROM bookings_latest b JOIN patients_latest p ON p.patient_id = b.patient_id "
       "AND LEFT(p.zip, 3) = '123' WHERE DATE(b.start_time) >= DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY) GROUP BY "
       "organizer ORDER BY n DESC",
       nullptr},
      {"WITH paid AS (SELECT invoice_id, SUM(amount) AS paid FROM invoice_payments_latest GROUP BY invoice_id)\n"
       "SELECT r.article, SUM(r.amount) - IFNULL(SUM(p.paid), 0) AS open\n"
       "FROM patient_invoice_rows_latest AS r LEFT OUTER JOIN paid AS p USING (invoice_id)\n"
       "GROUP BY r.article ORDER BY open DESC LIMIT 100",
       "WITH paid AS (SELECT invoice_id, SUM(amount) AS paid FROM invoice_payments_latest GROUP BY invoice_id)\n"
       "SELECT r.article, SUM(r.amount) - IFNULL(SUM(p.paid), 0) AS open\n"
       "FROM patient_invoice_rows_latest AS r LEFT OUTER JOIN paid AS p USING (invoice_id)\n"
       "GROUP BY r.article ORDER BY open DESC LIMIT 50"},
      {"SELECT EXTRACT(MONTH FROM treatment_date) AS m, COUNTIF(fk_claim_status = 'rejected') AS rejected "
       "FROM claims_latest c, UNNEST(SPLIT(c.error_code, ',')) AS code WITH OFFSET pos GROUP BY m ORDER BY m",
       nullptr},
      {"SELECT status, COUNT(*) AS n FROM bookings_latest WHERE patient_id IN (SELECT patient_id FROM patients_latest "
       "WHERE created_at > TIMESTAMP_SUB(CURRENT_TIMESTAMP(), INTERVAL 7 DAY)) GROUP BY status HAVING COUNT(*) > 1 "
       "QUALIFY ROW_NUMBER() OVER (ORDER BY n DESC) <= 3",
       nullptr},
      {"SELECT d, n FROM v_patient_flow_daily UNION ALL SELECT DATE(start_time), COUNT(*) FROM bookings_latest GROUP BY 1",
       nullptr},
      {"SELECT organizer, SAFE.DIVIDE(COUNTIF(status = 'no_show'), COUNT(*)) AS no_show_rate, "
       "ROUND(SAFE_DIVIDE(SUM(b.duration_min), COUNT(*)), 1) AS avg_min FROM bookings_latest b "
       "GROUP BY organizer ORDER BY no_show_rate DESC",
       nullptr},
      {"SELECT ROUND(100-SAFE.DIVIDE(COUNTIF(status = 'no_show') * 100, COUNT(*)), 1) AS attendance FROM "
       "bookings_latest",
       nullptr},
  };
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    EXPECT_EQ(sanitized(sql), c.sent ? QString::fromUtf8(c.sent) : sql + QStringLiteral("\nLIMIT 50")) << c.sql;
  }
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
      // a comment ends at a carriage return as at a line feed
      "SELECT 1 --\r; SELECT * FROM other_ds.secret",
      "SELECT 1 # x\r; DELETE FROM t",
      // a raw literal ends at no quote that a backslash takes with it
      "SELECT r'a\\' ; ' ; DELETE FROM t",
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
      {"a -- b\rc # d\r\ne", "a     \rc    \r\ne"},
      {"rb'x' Br\"y\" R'''z''' b c", "rb' ' Br\" \" R''' ''' b c"},
      {"`a\\`b` c", "`    ` c"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString blanked = McpBigQueryClient::_blankLiteralsAndComments(text);
    EXPECT_EQ(blanked, QString::fromUtf8(c.blanked)) << c.text;
    EXPECT_EQ(blanked.size(), text.size()) << c.text;
  }
}

namespace {

// The text of a UTF-16 literal, NUL characters in it included.
template <size_t N>
QString q(const char16_t (&text)[N]) {
  return QString::fromUtf16(text, qsizetype(N) - 1);
}

// A statement as its tokens; "%L" stands for a literal, "%N" for a quoted or unquoted name.
using Tokens = std::vector<QString>;

// The tokens with `gap` between tokens `at` and `at + 1` and a space between all others.
QString joined(const Tokens& tokens, size_t at, const QString& gap, const QString& literal, const QString& name) {
  QString out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out += i == at + 1 ? gap : QStringLiteral(" ");
    const QString& token = tokens[i];
    out += token == QLatin1String("%L") ? literal : token == QLatin1String("%N") ? name : token;
  }
  return out;
}

Tokens tokens(std::initializer_list<const char*> words) {
  Tokens out;
  for (const char* word : words) out.push_back(QString::fromUtf8(word));
  return out;
}

// A clinic's own question and statements that reach another dataset, each with a literal and a name.
const Tokens kOwnQuestion = tokens({"SELECT", "organizer", ",", "COUNT", "(", "*", ")", "AS", "n", ",", "%L", "AS", "%N",
                                    "FROM", "bookings_latest", "b", "WHERE", "b", ".", "status", "!=", "'no_show'",
                                    "GROUP", "BY", "organizer"});
const Tokens kElsewhere[] = {
    tokens({"SELECT", "n", ",", "%L", "AS", "%N", "FROM", "patients", ",", "other_ds", ".", "secret"}),
    tokens({"SELECT", "other_ds", ".", "fn", "(", "n", ")", "AS", "v", ",", "%L", "AS", "%N", "FROM", "patients"}),
    tokens({"SELECT", "%L", "AS", "%N", "FROM", "patients", "p", "JOIN", "other_ds", ".", "secret", "s", "ON", "p", ".",
            "id", "=", "s", ".", "id"}),
};

}  // namespace

// What BigQuery reads as nothing between two tokens (each white-space character; comments ended by
// each line end; comments holding quotes, escapes and characters that are refused outside them)
// changes nothing, at every gap; nor does a literal in any quoting form or a quoted name, whatever
// it holds. A statement that reaches another dataset stays refused, a clinic's question is sent.
TEST(McpSql, EveryGapAndEveryQuotingFormReadsAsBigQueryReadsIt) {
  const QString ownTables = QStringLiteral(
      "refused: Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
  const QString gaps[] = {
      q(u" "), q(u"\t"), q(u"\n"), q(u"\r"), q(u"\r\n"), q(u"\b"), q(u" \b\t\r\n "),
      q(u"--c\n"), q(u"--c\r"), q(u"--c\r\n"), q(u"#c\n"), q(u"#c\r"), q(u"#c\r\n"), q(u"--\n"), q(u"#\r"),
      q(u"/*c*/"), q(u"/**/"), q(u"/*/ */"), q(u"/***/"), q(u"/*\r\n--*/"),
      q(u"-- ' \" ` ''' \\\r"), q(u"# r' b\" \\\n"), q(u"/* ' \" ` -- # */"),
      q(u"-- \v\f\x85\u2028\u2029\u00a0{$}%\u00e5\n"), q(u"/* \u2028 \x01 \x00 */"),
  };
  const QString literals[] = {
      q(u"'x'"),
      q(u"'it\\'s -- , other_ds.secret'"),
      q(u"'a\\\\'"),
      q(u"\"say \\\"hi\\\" # \""),
      q(u"'''two\nlines ' '' -- '''"),
      q(u"\"\"\"a\r\nb \" \"\" /* \"\"\""),
      q(u"'''a\\''''"),
      q(u"r'\\d+ \\' #'"),
      q(u"R\"\\w -- \""),
      q(u"r'''\\''' '''"),
      q(u"b'\\x00 ; '"),
      q(u"B\"/* \""),
      q(u"rb'\\'--'"),
      q(u"Rb\"x\""),
      q(u"bR'''a\n'''"),
      q(u"BR\"\"\"a\\\"\"\"b\"\"\""),
      q(u"br'x'"),
      q(u"rB'x'"),
      q(u"''"),
      q(u"''''''"),
      q(u"'\u2028\u2029\x85\v\f\x01\x00{$}\\\\ \u00e5'"),
  };
  const QString names[] = {
      q(u"s"), q(u"`s`"), q(u"`it's -- x`"), q(u"`a\\`b`"), q(u"`x # y /* z`"), q(u"`\u2028\u00e5{`"),
  };
  size_t n = 0;
  for (const QString& literal : literals) {
    const QString& name = names[n++ % std::size(names)];
    for (const QString& gap : gaps) {
      for (size_t at = 0; at + 1 < kOwnQuestion.size(); ++at) {
        const QString sql = joined(kOwnQuestion, at, gap, literal, name);
        ASSERT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << sql.toStdString();
      }
      for (const Tokens& elsewhere : kElsewhere) {
        for (size_t at = 0; at + 1 < elsewhere.size(); ++at) {
          const QString sql = joined(elsewhere, at, gap, literal, name);
          ASSERT_EQ(sanitized(sql), ownTables) << sql.toStdString();
        }
      }
    }
  }
}

// Outside literals and comments only what the check reads the same way as BigQuery passes: any
// other character at any gap is refused. Inside a literal, a quoted name or a comment it is kept.
TEST(McpSql, CharactersTheCheckDoesNotReadAreRefusedOutsideLiteralsAndComments) {
  const QString unreadable = QStringLiteral(
      "refused: Frågan kunde inte kontrolleras. Skriv den med vanliga FROM- och JOIN-delar över klinikens egna "
      "tabeller.");
  std::vector<QString> strange;
  for (char16_t c = 0; c < 0x20; ++c)
    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u'\b') strange.push_back(QString(QChar(c)));
  for (char16_t c : {u'\x7f', u'\x85', u'\u00a0', u'\u00e5', u'\u1680', u'\u2000', u'\u200b', u'\u2028',
                     u'\u2029', u'\u202f', u'\u3000', u'\ufeff', u'{', u'}', u'$', u'\\', u'%'})
    strange.push_back(QString(QChar(c)));
  strange.push_back(q(u"\U0001F600"));
  for (const QString& c : strange) {
    const std::string shown = QString::number(c.at(0).unicode(), 16).toStdString();
    for (size_t at = 0; at + 1 < kOwnQuestion.size(); ++at) {
      EXPECT_EQ(sanitized(joined(kOwnQuestion, at, c, q(u"'x'"), q(u"s"))), unreadable) << shown << " at " << at;
      EXPECT_EQ(sanitized(joined(kOwnQuestion, at, q(u" ") + c + q(u" "), q(u"'x'"), q(u"s"))), unreadable)
          << shown << " at " << at;
    }
    if (c == QLatin1String("\\")) continue;  // inside quotes a backslash escapes; read above
    const QString kept[] = {
        joined(kOwnQuestion, 0, q(u" "), q(u"'") + c + q(u"'"), q(u"`") + c + q(u"`")),
        joined(kOwnQuestion, 0, q(u" "), q(u"r\"\"\"") + c + q(u"\"\"\""), q(u"s")),
        joined(kOwnQuestion, 2, q(u" --") + c + q(u"\n"), q(u"'x'"), q(u"s")),
        joined(kOwnQuestion, 2, q(u" #") + c + q(u"\r"), q(u"'x'"), q(u"s")),
        joined(kOwnQuestion, 2, q(u" /*") + c + q(u"*/ "), q(u"'x'"), q(u"s")),
    };
    for (const QString& sql : kept) EXPECT_EQ(sanitized(sql), sql + QStringLiteral("\nLIMIT 50")) << shown;
  }
}

// A literal, quoted name or comment that BigQuery refuses to read (it does not end, a line end
// breaks it, a quoted name is empty) is refused: the check cannot know where BigQuery would go on.
TEST(McpSql, LiteralsAndCommentsBigQueryCannotReadAreRefused) {
  const QString unreadable = QStringLiteral(
      "refused: Frågan kunde inte kontrolleras. Skriv den med vanliga FROM- och JOIN-delar över klinikens egna "
      "tabeller.");
  const char* forms[] = {
      "SELECT 'a FROM patients",
      "SELECT \"a FROM patients",
      "SELECT '''a'' FROM patients",
      "SELECT \"\"\"a\"\" FROM patients",
      "SELECT r'a\\' FROM patients",
      "SELECT n AS `a FROM patients",
      "SELECT n AS `` FROM patients",
      "SELECT 1 /* FROM patients",
      // A line end inside a literal in single quotes or a quoted name, escaped or not.
      "SELECT 'a\nb' AS s FROM patients",
      "SELECT \"a\rb\" AS s FROM patients",
      "SELECT 'a\\\nb' AS s FROM patients",
      "SELECT r'a\\\rb' AS s FROM patients",
      "SELECT b'a\r\nb' AS s FROM patients",
      "SELECT n AS `a\nb` FROM patients",
      // A backslash at the end of a line inside triple quotes.
      "SELECT '''a\\\nb''' AS s FROM patients",
      "SELECT \"\"\"a\\\r\nb\"\"\" AS s FROM patients",
  };
  for (const char* sql : forms) EXPECT_EQ(sanitized(QString::fromUtf8(sql)), unreadable) << sql;
}

}  // namespace mcp_sql_test
