/*
 * Checks how the answer of a called function becomes a map or an exception, and how a payload
 * becomes the bytes of a request, all without a network. Hand-made responses go through
 * FunctionsRest::_resultOf, which either returns a QVariantMap or throws a FunctionsRestException,
 * while decodeBody and requestBody are called directly. The tests walk through tables or lists of
 * inputs in a loop and print the input or its name on a mismatch, so a new case is mostly a new
 * row.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/functions/functions_rest.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace functions_rest_test {

namespace {

// Sets only the status and the body; whatever else the response holds keeps its default, so no
// case rests on it.
HttpResponse answer(int status, const char* body) {
  HttpResponse r;
  r.statusCode = status;
  r.bodyBytes = QByteArray(body);
  return r;
}

// The expected maps go through Qt's own parser and toVariantMap, so their numbers get the variant
// types Qt gives them. Text that is not an object gives an empty map without complaint, so a slip
// in an expected text shows up as an empty map in the failed comparison.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap(); }

// A "data" key that is present and holds null, which is not the same as an empty map.
QVariantMap nullData() { return QVariantMap{{QStringLiteral("data"), QVariant::fromValue(nullptr)}}; }

}  // namespace

TEST(FunctionsRestAnswer, SuccessGivesTheResultAsAMap) {
  struct Case {
    int status;
    const char* body;
    QVariantMap result;
  };
  // An object under "result" is the map itself; any other value is wrapped, so 5 becomes {"data":
  // 5}. A null "result" gives way to "data", and a null "error" does not count as a failure.
  const Case cases[] = {
      {200, R"({"result": {"a": 1}})", json(R"({"a": 1})")},
      {200, R"({"result": 5})", json(R"({"data": 5})")},
      {200, R"({"result": [1, "x"]})", json(R"({"data": [1, "x"]})")},
      {200, R"({"data": {"b": 2}})", json(R"({"b": 2})")},
      {200, R"({"result": null, "data": {"c": 3}})", json(R"({"c": 3})")},
      {200, R"({"result": {"d": 4}, "error": null})", json(R"({"d": 4})")},
      {200, R"({})", nullData()},
      {200, "not json at all", nullData()},
      {204, "", nullData()},
  };
  for (const Case& c : cases) EXPECT_EQ(FunctionsRest::_resultOf(answer(c.status, c.body)), c.result) << c.body;
}

TEST(FunctionsRestAnswer, FailuresCarryCodeMessageAndDetails) {
  struct Case {
    int status;
    const char* body;
    QString code;
    // None when the answer has no message text, as with the number 5 in the last row; what() then
    // shows the code alone.
    std::optional<QString> message;
    QVariant details;
    const char* text;
  };
  // A string "code" in the details wins over the status, so NOT_FOUND with "clinic-missing" gives
  // clinic-missing, while the number 12 is passed over and leaves not-found. An "error" object
  // fails the call even under status 200 with a result beside it.
  const Case cases[] = {
      {400, R"({"error": {"status": "FAILED_PRECONDITION", "message": "No clinic"}})", "failed-precondition",
       QStringLiteral("No clinic"), {}, "FunctionsRestException(failed-precondition: No clinic)"},
      {404, R"({"error": {"status": "NOT_FOUND", "message": "m", "details": {"code": "clinic-missing", "id": 7}}})",
       "clinic-missing", QStringLiteral("m"), json(R"({"code": "clinic-missing", "id": 7})"),
       "FunctionsRestException(clinic-missing: m)"},
      {404, R"({"error": {"status": "NOT_FOUND", "details": {"code": 12}}})", "not-found", std::nullopt,
       json(R"({"code": 12})"), "FunctionsRestException(not-found)"},
      {200, R"({"error": {"status": "INTERNAL", "message": "boom"}, "result": 1})", "internal", QStringLiteral("boom"), {},
       "FunctionsRestException(internal: boom)"},
      {500, "<html><body>Server Error</body></html>", "unknown", std::nullopt, {}, "FunctionsRestException(unknown)"},
      {400, R"({"error": "bad"})", "unknown", std::nullopt, {}, "FunctionsRestException(unknown)"},
      {400, R"({"error": {"message": 5}})", "unknown", std::nullopt, {}, "FunctionsRestException(unknown)"},
  };
  for (const Case& c : cases) {
    try {
      FunctionsRest::_resultOf(answer(c.status, c.body));
      // Without this line a case that wrongly returns a result would pass unnoticed.
      ADD_FAILURE() << c.body << " gave a result";
    } catch (const FunctionsRestException& e) {
      EXPECT_EQ(e.code(), c.code) << c.body;
      EXPECT_EQ(e.errorMessage(), c.message) << c.body;
      // Missing details may come as an invalid or as a null variant; both are turned into
      // QVariant() so that they equal the {} of the table.
      EXPECT_EQ(e.details().isValid() && !e.details().isNull() ? e.details() : QVariant(), c.details) << c.body;
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(FunctionsRestAnswer, DecodeBodyKeepsOnlyObjects) {
  EXPECT_EQ(FunctionsRest::decodeBody(QStringLiteral(R"({"a": [1]})")), json(R"({"a": [1]})"));
  for (const char* body : {"[1, 2]", "5", "null", "<html>", ""})
    EXPECT_EQ(FunctionsRest::decodeBody(QString::fromLatin1(body)), QVariantMap()) << body;
}

// The request body keeps the payload's members in the order given (the backend's requests are
// written down in an order of their own); a map's members come in its key order.
TEST(FunctionsRestRequest, TheBodyKeepsTheMembersInTheirOrder) {
  struct Case {
    const char* name;
    CallablePayload payload;
    const char* body;
  };
  // The bodies are compact UTF-8 with non-ASCII text left unescaped. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so that row fails if integers pass through floating point.
  const Case cases[] = {
      {"nothing", {}, R"({"data":{}})"},
      {"search", {{"query", "Smile"}}, R"({"data":{"query":"Smile"}})"},
      {"clinic registration",
       {{"clinicName", "Smile AB"},
        {"organizationalId", "556677-8899"},
        {"dentistCount", qint64(3)},
        {"address", "Storgatan 1"},
        {"postalCode", "222 22"},
        {"city", "Lund"}},
       R"({"data":{"clinicName":"Smile AB","organizationalId":"556677-8899","dentistCount":3,)"
       R"("address":"Storgatan 1","postalCode":"222 22","city":"Lund"}})"},
      {"review",
       {{"organizationId", "org-7"}, {"tenantUid", "user-2"}, {"decision", "approved"}},
       R"({"data":{"organizationId":"org-7","tenantUid":"user-2","decision":"approved"}})"},
      {"pilot seeding",
       {{"clinicId", "c-1"},
        {"dryRun", true},
        {"force", false},
        {"seedVersion", 3},
        {"patientCount", 16},
        {"bookingCount", 32},
        {"invoiceCount", 10}},
       R"({"data":{"clinicId":"c-1","dryRun":true,"force":false,"seedVersion":3,"patientCount":16,)"
       R"("bookingCount":32,"invoiceCount":10}})"},
      {"values of every kind",
       {{"z", QVariantList{1, 1.5, QString::fromUtf8("Åsa \"Ö\" – تجربة"), QVariant(), QVariant::fromValue(nullptr)}},
        {"a", QVariantMap{{"b", 1}, {"a", QStringList{"x"}}}},
        {"big", qint64(9007199254740993)}},
       "{\"data\":{\"z\":[1,1.5,\"\xc3\x85sa \\\"\xc3\x96\\\" \xe2\x80\x93 \xd8\xaa\xd8\xac\xd8\xb1\xd8\xa8\xd8\xa9\",null,null],"
       "\"a\":{\"a\":[\"x\"],\"b\":1},\"big\":9007199254740993}}"},
      {"a key given twice keeps its place", {{"a", 1}, {"b", 2}, {"a", 3}}, R"({"data":{"a":3,"b":2}})"},
      {"a map in key order", QVariantMap{{"b", 1}, {"a", 2}}, R"({"data":{"a":2,"b":1}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes are compared, since a comparison of parsed objects would not see the order of the
    // members.
    EXPECT_EQ(FunctionsRest::requestBody(c.payload), QByteArray(c.body));
  }
}

}  // namespace functions_rest_test
