#include "cloud/firestore/json_text_reader.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors/format_error.h"

namespace {

using Json = nlohmann::ordered_json;

// Objects up to this many members find a repeated key by looking through them; a larger one gets
// an index of its keys, built once when it reaches this size.
constexpr std::size_t kIndexFrom = 16;

bool parseWith(QByteArrayView utf8, auto* handler) {
  const char* first = utf8.data();
  const char* last = first + utf8.size();
  return Json::sax_parse(first, last, handler, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
}

// The value types the parser hands to a builder's event functions.
struct SaxEventTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};

// Builds the library's ordered tree from the parser's events.
class OrderedTreeBuilder : public SaxEventTypes {
 public:
  OrderedTreeBuilder(Json& root, bool allowExceptions) : _root(root), _allowExceptions(allowExceptions) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(number_integer_t value) { return put(value); }
  bool number_unsigned(number_unsigned_t value) { return put(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return put(value); }
  bool string(string_t& value) { return put(std::move(value)); }
  bool binary(binary_t& value) { return put(std::move(value)); }

  bool start_object(std::size_t /*size*/) {
    _stack.push_back(Frame{place(Json::value_t::object), {}, false});
    return true;
  }
  bool end_object() {
    _stack.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    _stack.push_back(Frame{place(Json::value_t::array), {}, false});
    return true;
  }
  bool end_array() {
    _stack.pop_back();
    return true;
  }

  bool key(string_t& name) {
    Frame& top = _stack.back();
    auto& members = static_cast<Json::object_t::Container&>(*top.value->get_ptr<Json::object_t*>());
    if (!top.indexed && members.size() >= kIndexFrom) {
      top.index.reserve(members.size() * 2);
      for (std::size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
      top.indexed = true;
    }
    if (top.indexed) {
      if (const auto it = top.index.find(name); it != top.index.end()) {
        _member = &members[it->second].second;
        return true;
      }
      top.index.emplace(name, members.size());
    } else {
      for (auto& member : members) {
        if (member.first == name) {
          _member = &member.second;
          return true;
        }
      }
    }
    members.emplace_back(std::move(name), nullptr);
    _member = &members.back().second;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    _errored = true;
    if (_allowExceptions) throw error;
    return false;
  }

  bool errored() const { return _errored; }

 private:
  struct Frame {
    Json* value;
    std::unordered_map<std::string, std::size_t> index;  // of an object past kIndexFrom members
    bool indexed;
  };

  template <typename V>
  Json* place(V&& value) {
    if (_stack.empty()) {
      _root = Json(std::forward<V>(value));
      return &_root;
    }
    Json* container = _stack.back().value;
    if (container->is_array()) {
      auto& items = *container->get_ptr<Json::array_t*>();
      items.emplace_back(std::forward<V>(value));
      return &items.back();
    }
    *_member = Json(std::forward<V>(value));
    return _member;
  }
  template <typename V>
  bool put(V&& value) {
    place(std::forward<V>(value));
    return true;
  }

  Json& _root;
  // The open objects and arrays, innermost last. A value points into its parent's storage, which
  // does not move while the value is open: the parent gets no other member meanwhile.
  std::vector<Frame> _stack;
  Json* _member = nullptr;  // where the value of the object member just named goes
  bool _errored = false;
  const bool _allowExceptions;
};

Json parseOrderedTree(QByteArrayView utf8, bool allowExceptions) {
  Json root;
  OrderedTreeBuilder builder(root, allowExceptions);
  const bool parsed = parseWith(utf8, &builder);
  if (!parsed || builder.errored()) return Json(Json::value_t::discarded);
  return root;
}

// Builds a document value from the parser's events. Objects and arrays nested deeper than the
// limit are read past (the text is still checked to its end) and then refused.
class DocValueBuilder : public SaxEventTypes {
 public:
  explicit DocValueBuilder(int maxNesting) : _maxNesting(maxNesting) {}

  bool null() { return put(DocValue()); }
  bool boolean(bool value) { return put(DocValue(value)); }
  bool number_integer(number_integer_t value) { return put(DocValue(static_cast<qint64>(value))); }
  bool number_unsigned(number_unsigned_t value) {
    if (value <= static_cast<number_unsigned_t>(std::numeric_limits<qint64>::max()))
      return put(DocValue(static_cast<qint64>(value)));
    return put(DocValue(static_cast<double>(value)));
  }
  bool number_float(number_float_t value, const string_t& /*text*/) { return put(DocValue(value)); }
  bool string(string_t& value) {
    return put(DocValue(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))));
  }
  bool binary(binary_t& /*value*/) { return put(DocValue()); }  // JSON text holds none

  bool start_object(std::size_t /*size*/) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(false); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (_skipping == 0) _stack.back().key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& /*error*/) {
    _errored = true;
    return false;
  }

  bool errored() const { return _errored; }
  bool tooDeep() const { return _tooDeep; }
  DocValue take() { return std::move(_root); }

 private:
  struct Frame {
    bool isMap = false;
    DocMap map;
    DocList list;
    QString key;  // of a map: the member whose value comes next
  };

  bool open(bool isMap) {
    if (_skipping > 0 || static_cast<qsizetype>(_stack.size()) >= _maxNesting) {
      _tooDeep = true;
      ++_skipping;
      return true;
    }
    _stack.emplace_back().isMap = isMap;
    return true;
  }

  bool close() {
    if (_skipping > 0) {
      --_skipping;
      return true;
    }
    Frame top = std::move(_stack.back());
    _stack.pop_back();
    return put(top.isMap ? DocValue(std::move(top.map)) : DocValue(std::move(top.list)));
  }

  bool put(DocValue value) {
    if (_skipping > 0) return true;
    if (_stack.empty()) {
      _root = std::move(value);
      return true;
    }
    Frame& top = _stack.back();
    if (top.isMap)
      top.map.insert(top.key, std::move(value));
    else
      top.list.push_back(std::move(value));
    return true;
  }

  const qsizetype _maxNesting;
  std::vector<Frame> _stack;
  DocValue _root;
  int _skipping = 0;  // depth inside a refused object or array
  bool _tooDeep = false;
  bool _errored = false;
};

}  // namespace

namespace json_text {

nlohmann::ordered_json parseOrdered(QByteArrayView utf8) { return parseOrderedTree(utf8, /*allowExceptions=*/true); }

nlohmann::ordered_json parseOrderedOrDiscarded(QByteArrayView utf8) {
  return parseOrderedTree(utf8, /*allowExceptions=*/false);
}

std::optional<DocValue> parseDocValue(QByteArrayView utf8, int maxNesting) {
  DocValueBuilder builder(maxNesting);
  const bool parsed = parseWith(utf8, &builder);
  if (!parsed || builder.errored()) return std::nullopt;
  if (builder.tooDeep()) throw FormatError(QStringLiteral("JSON value nested too deeply"));
  return builder.take();
}

}  // namespace json_text
