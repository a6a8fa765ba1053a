// Reading JSON answers in time linear in their length, with the members of every object kept in
// the order of the text.
//
// The JSON library's own ordered parse looks up each member among those already read before adding
// it, so an object of n members costs n² (20,000 keys took seconds). These readers run the same
// library's lexer and grammar (the same syntax errors, the same numbers and strings) and build the
// tree themselves: a member is appended at once, and only an object past a few members gets an
// index of its keys, built once. A member named twice keeps its first place and its last value, as
// with the library's parse.
//
// Both are plain functions of the bytes, safe to run on a worker thread.
#pragma once

#include <QByteArrayView>
#include <nlohmann/json.hpp>
#include <optional>

#include "cloud/firestore/doc_value.h"

namespace json_text {

// The same tree as nlohmann::ordered_json::parse(text). A text that is not JSON throws the same
// exception as that parse (nlohmann::json::parse_error, or out_of_range for a number too large).
nlohmann::ordered_json parseOrdered(QByteArrayView utf8);
// The same, without exceptions: a text that is not JSON gives a discarded value (is_discarded()).
nlohmann::ordered_json parseOrderedOrDiscarded(QByteArrayView utf8);

// The text as a document value, as DocValue::fromJson(parse(text), maxNesting) gives it, without
// the tree in between: none when the text is not JSON; FormatError when it is JSON nested deeper
// than maxNesting objects and arrays.
std::optional<DocValue> parseDocValue(QByteArrayView utf8, int maxNesting = 100);

}  // namespace json_text
