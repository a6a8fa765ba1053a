// Feeds one document (JSON text) to the REST value codec and to the parsers of cloud data built on
// it. Failures the parsers are allowed to raise (AppException and its kinds) are expected; anything
// else that escapes, a decode that does not survive its own encoding, a crash or a sanitizer report
// is a finding.
//
// Without DR_LIBFUZZER this file also holds a small mutation driver (GCC has no libFuzzer): it
// mutates the seed documents of a folder, bytes and structure, for a given number of seconds.
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "accounts/health_form_template.h"
#include "accounts/organization_access.h"
#include "accounts/user_settings_data.h"
#include "accounts/users_repo.h"
#include "base/errors/app_exception.h"
#include "cloud/firestore/deep_equality.h"
#include "cloud/firestore/firestore_rest_codec.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <unistd.h>

namespace {

// Global because saveCurrent also serves as the sanitizer's death callback, which takes no
// arguments.
std::string g_current;  // the input being run, written out on a finding

// The process id keeps parallel runs from overwriting each other's files. Within one process a
// later save replaces the earlier one.
void saveCurrent() {
  const std::string name = "fuzz-crash-" + std::to_string(static_cast<long long>(getpid())) + ".json";
  std::ofstream(name, std::ios::binary) << g_current;
  std::fprintf(stderr, "fuzz: the input is in %s (%zu bytes)\n", name.c_str(), g_current.size());
}

// Aborts instead of throwing, so that a finding made inside expectOnlyAppFailures cannot be caught
// there and taken for an allowed refusal.
void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s: %s\n", what, detail.c_str());
  saveCurrent();
  std::abort();
}

// The handler for AppException comes first, so a refusal passes even where its class derives from
// std::exception. An exception of neither kind is not caught and ends the run by itself.
template <typename F>
void expectOnlyAppFailures(const char* what, F&& run) {
  try {
    run();
  } catch (const AppException&) {
    // A refusal of the data: allowed.
  } catch (const std::exception& e) {
    finding(what, e.what());
  }
}

// A decoded value must come back unchanged through its own encoding.
void checkRoundTrip(const DocValue& value) {
  // The value is encoded, decoded and encoded again. Comparing the two values finds lost data, and
  // comparing the two texts also finds a difference in the written form that deepEquals would
  // accept. The details are cut to 300 characters because inputs can be very large.
  const OrderedJson encoded = FirestoreRestCodec::encodeValue(value);
  const DocValue back = FirestoreRestCodec::decodeValue(encoded);
  if (!deepEquals(back, value)) finding("round trip changed the value", value.toDebugString().left(300).toStdString());
  if (FirestoreRestCodec::encodeValue(back).dump() != encoded.dump())
    finding("round trip changed the encoding", encoded.dump().substr(0, 300));
}

// Each parser gets its own guard, so a refusal by one does not keep the others from seeing the
// same map. The optional copy serves those that also accept an absent document.
void parseDocument(const DocMap& map) {
  const std::optional<DocMap> data = map;
  expectOnlyAppFailures("UserSettingsData::fromMap", [&] { UserSettingsData::fromMap(map); });
  expectOnlyAppFailures("DizoduRorariDeliverySettings::fromData", [&] { DizoduRorariDeliverySettings::fromData(map); });
  expectOnlyAppFailures("UserOrganizationAccess::fromData", [&] { UserOrganizationAccess::fromData(data); });
  expectOnlyAppFailures("OrganizationJoinRequest::fromMap",
                        [&] { OrganizationJoinRequest::fromMap(map, QStringLiteral("fallback-uid")); });
  expectOnlyAppFailures("UsersRepo::journalIntegrationFromData", [&] { UsersRepo::journalIntegrationFromData(data); });
  expectOnlyAppFailures("UsersRepo::planModeFromData", [&] { UsersRepo::planModeFromData(data); });
  expectOnlyAppFailures("UsersRepo::tolbekDefaultTemplateIdFromData",
                        [&] { UsersRepo::tolbekDefaultTemplateIdFromData(data); });
  expectOnlyAppFailures("UsersRepo::healthDeclarationTemplateFromJson", [&] {
    // A template that was read is written and read again. The two are not compared: this looks for
    // crashes and foreign exceptions only.
    if (auto tmpl = UsersRepo::healthDeclarationTemplateFromJson(data)) (void)HealthFormTemplate::fromJson(tmpl->toJson());
  });
  expectOnlyAppFailures("UsersRepo::healthDeclarationTemplateFromSettings", [&] {
    UsersRepo::healthDeclarationTemplateFromSettings(UserSettingsData::fromMap(map));
  });
}

// The same JSON is tried as a typed REST value, as a REST field map, as plain JSON and as a form
// template. Most inputs fit only some of these, so each attempt is guarded separately and a
// refusal moves on to the next. Maps obtained from the second and third go on to parseDocument.
void exercise(const OrderedJson& json) {
  expectOnlyAppFailures("FirestoreRestCodec::decodeValue", [&] { checkRoundTrip(FirestoreRestCodec::decodeValue(json)); });
  expectOnlyAppFailures("FirestoreRestCodec::decodeFields", [&] {
    const DocMap fields = FirestoreRestCodec::decodeFields(json);
    checkRoundTrip(DocValue(fields));
    parseDocument(fields);
  });
  expectOnlyAppFailures("DocValue::fromJson", [&] {
    const DocValue plain = DocValue::fromJson(json);
    if (!deepEquals(plain, plain)) finding("a value differs from itself", plain.toDebugString().left(300).toStdString());
    // Plain JSON reaches the parsers without the REST wrapping, so field names and types can be
    // mutated without first having to satisfy the codec.
    parseDocument(plain.toMap());
  });
  expectOnlyAppFailures("HealthFormTemplate::fromJson", [&] {
    const HealthFormTemplate tmpl = HealthFormTemplate::fromJson(json);
    (void)HealthFormTemplate::fromJson(tmpl.toJson());
  });
}

}  // namespace

// The name, signature and C linkage are what libFuzzer calls; the driver below uses the same
// entry. With exceptions off, text that is not JSON comes back as a discarded value and is
// dropped, so only well-formed JSON reaches the decoders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const OrderedJson json = OrderedJson::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!json.is_discarded()) exercise(json);
  return 0;
}

#ifndef DR_LIBFUZZER
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes inputs by changing seed documents, either as a JSON tree or as raw bytes. One generator
// drives every choice, so in the same build the same seed number with the same seeds in the same
// order gives the same sequence of inputs.
class Mutator {
 public:
  explicit Mutator(unsigned seed) : _rng(seed) {}

  // Gives 0 to n - 1. For n = 0 the upper bound would wrap to the largest size_t, hence the
  // special case; its 0 is still no valid index into an empty list.
  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(_rng); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

  // The list of seeds must not be empty, which main checks. One to four changes are stacked on one
  // seed. About half the steps try the tree, and if an earlier byte change has broken the JSON,
  // such a step falls through to changing bytes.
  std::string mutate(const std::vector<std::string>& seeds) {
    std::string input = seeds[below(seeds.size())];
    // Set once per input and not per step, because wraps from several steps can end up nested in
    // one another.
    _wrapBudget = kMaxWrapsPerInput;
    const int steps = 1 + static_cast<int>(below(4));
    for (int i = 0; i < steps; ++i) {
      if (chance(55)) {
        OrderedJson json = OrderedJson::parse(input, nullptr, false);
        if (!json.is_discarded()) {
          mutateTree(json, seeds);
          input = json.dump();
          continue;
        }
      }
      mutateBytes(input);
    }
    return input;
  }

 private:
  // Names of the REST form and names that settings and templates use, so that random members often
  // land where a decoder or parser looks instead of being ignored.
  static constexpr const char* kKeys[] = {
      "fields", "mapValue", "arrayValue", "values", "integerValue", "doubleValue", "stringValue", "booleanValue",
      "nullValue", "timestampValue", "referenceValue", "geoPointValue", "bytesValue", "id", "name", "titles",
      "questions", "langs", "enabledLangs", "thankYou", "submit", "submitAnother", "heading", "body", "label",
      "options", "inputType", "required", "type", "en", "sv", "ar", "uk", "planMode", "journalIntegration",
      "organization", "organizationId", "organizationRole", "organizationStatus", "organizationJoinRequests",
      "requestedAt", "status", "role", "uid", "email", "displayName", "photoURL", "deliveryEmail", "dizoduRorari",
      "healthDeclarationTemplate", "helpImproveEnabled", "tolbekApiKey", "tolbekClinicId", "tolbekDefaultTemplateId",
      "tolbekReadOnly", "transcriptionLanguage", "preferredSummaryLanguage", "sendSummariesToEmail",
      "sendTranscriptsToEmail", "signatureName", "cloudModelId", "localModelId", "lastSignIn", "template", "", "\\u0000"};
  // Mostly texts at the edge of what a parser accepts: 9223372036854775807 is the largest int64
  // and 9223372036854775808 one too many, 1e400 is beyond a double, and one timestamp has month
  // 13.
  static constexpr const char* kTexts[] = {
      "", "free", "plus", "Tolbek", "DizoduRorari", "pending", "member", "admin", "string", "longstring", "choice",
      "multichoice", "2024-03-05T07:08:09.123456789Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999999Z",
      "2024-13-45T99:99:99Z", "-0", "9223372036854775807", "-9223372036854775808", "9223372036854775808", "1e400",
      "NaN", "\xc3\xa5\xc3\xa4", "\xf0\x9f\xa6\xb7", "legacy_0", "a.b", "`x`"};

  OrderedJson randomText() {
    if (chance(70)) return kTexts[below(std::size(kTexts))];
    std::string s;
    // Usually 0 to 11 letters, but one time in twenty up to 4999.
    const size_t n = below(chance(5) ? 5000 : 12);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + below(26));
    return s;
  }

  OrderedJson randomScalar() {
    // Cases 0 to 5 have one chance in eight each; 6 and 7 both fall to the default, so a quarter
    // of the scalars are texts.
    switch (below(8)) {
      case 0: return nullptr;
      case 1: return chance(50);
      // The subtraction is done unsigned, where wrapping is defined, and only the result is turned
      // into a signed number of either sign.
      case 2: return static_cast<int64_t>(static_cast<uint64_t>(_rng()) - static_cast<uint64_t>(_rng()));
      case 3: return std::numeric_limits<int64_t>::min();
      case 4: return std::uniform_real_distribution<double>(-1e308, 1e308)(_rng);
      // Often above the int64 maximum, which an integer decoder has to refuse or convert with
      // care.
      case 5: return static_cast<uint64_t>(_rng()) << 32 | _rng();
      default: return randomText();
    }
  }

  // A value of the REST form, sometimes malformed.
  OrderedJson randomValue(int depth) {
    OrderedJson v = OrderedJson::object();
    const char* kinds[] = {"nullValue", "booleanValue", "integerValue", "doubleValue", "stringValue",
                           "timestampValue", "referenceValue", "geoPointValue", "bytesValue", "arrayValue", "mapValue"};
    const char* kind = kinds[below(std::size(kinds))];
    // Ends the recursion: lists and maps are made at depths 0 to 6 only, and at depth 7 the kind
    // becomes a string. Callers that make many values start at 2, 3 or 4 to keep each one small.
    if (depth > 6 && (std::string(kind) == "arrayValue" || std::string(kind) == "mapValue")) kind = "stringValue";
    if (std::string(kind) == "arrayValue") {
      OrderedJson values = OrderedJson::array();
      // One item in ten is a bare scalar without the object that names its kind, which the REST
      // form does not allow.
      for (size_t i = below(5); i > 0; --i) values.push_back(chance(90) ? randomValue(depth + 1) : randomScalar());
      v[kind]["values"] = std::move(values);
    } else if (std::string(kind) == "mapValue") {
      OrderedJson fields = OrderedJson::object();
      // A key drawn twice replaces the earlier value, so the map may have fewer fields than
      // rounds.
      for (size_t i = below(6); i > 0; --i) fields[kKeys[below(std::size(kKeys))]] = randomValue(depth + 1);
      v[kind]["fields"] = std::move(fields);
    } else {
      // The payload is drawn without regard to the kind, so a booleanValue may well hold a text or
      // a number.
      v[kind] = chance(80) ? randomScalar() : OrderedJson(randomText());
    }
    return v;
  }

  // Every node of the tree, to pick one.
  static void collect(OrderedJson& j, std::vector<OrderedJson*>& out, size_t limit) {
    // An explicit stack instead of recursion, since a wrapped tree can be thousands of levels
    // deep. The root is always the first entry, so the result is never empty for a limit above 0;
    // nodes past the limit just cannot be picked. The pointers hold only until the tree is
    // changed.
    std::vector<OrderedJson*> stack{&j};
    while (!stack.empty() && out.size() < limit) {
      OrderedJson* node = stack.back();
      stack.pop_back();
      out.push_back(node);
      if (node->is_structured())
        for (auto& child : *node) stack.push_back(&child);
    }
  }

  // Picks one node and makes one of nine equally likely changes to it. The collected pointers are
  // not used after that, because the change may have moved or freed the nodes they point to.
  // Changes that need an object leave other nodes as they are.
  void mutateTree(OrderedJson& json, const std::vector<std::string>& seeds) {
    std::vector<OrderedJson*> nodes;
    collect(json, nodes, 20000);
    OrderedJson& node = *nodes[below(nodes.size())];
    switch (below(9)) {
      case 0: node = randomValue(0); break;
      case 1: node = randomScalar(); break;
      case 2: {  // wrap in maps or lists, sometimes very deep
        // Deep enough to pass the decoders' limit many times over, shallow enough for the JSON
        // library's own recursive writer that turns the tree back into text here.
        const size_t levels = std::min(_wrapBudget, chance(10) ? 50 + below(700) : 1 + below(4));
        // Each wrap adds three JSON levels (the object, the kind and its fields or values), so the
        // full budget of 800 makes 2400. If one step takes 749, only 51 are left for the rest of
        // the input; with nothing left, the node is moved out and back unchanged.
        _wrapBudget -= levels;
        // The subtree is moved at every level, not copied, so its size does not matter to the cost
        // of wrapping.
        OrderedJson inner = std::move(node);
        for (size_t i = 0; i < levels; ++i) {
          OrderedJson outer = OrderedJson::object();
          if (chance(50))
            outer["mapValue"]["fields"][kKeys[below(std::size(kKeys))]] = std::move(inner);
          else
            outer["arrayValue"]["values"] = OrderedJson::array({std::move(inner)});
          inner = std::move(outer);
        }
        node = std::move(inner);
        break;
      }
      case 3:  // many fields
        if (node.is_object()) {
          const size_t n = chance(10) ? 1000 + below(20000) : below(10);
          // Keys run from k0 to kn and may repeat, in which case the later value replaces the
          // earlier. Now and then n is 1000 to 20999, to try very wide maps.
          for (size_t i = 0; i < n; ++i) node["k" + std::to_string(below(n + 1))] = randomValue(3);
        }
        break;
      case 4:  // a known key
        if (node.is_object()) node[kKeys[below(std::size(kKeys))]] = chance(50) ? randomValue(2) : randomScalar();
        break;
      case 5:  // a member removed
        if (node.is_object() && !node.empty()) {
          auto it = node.begin();
          // The offset is below the size and so stays short of the end, which is why an empty
          // object is skipped above.
          std::advance(it, static_cast<std::ptrdiff_t>(below(node.size())));
          node.erase(it.key());
        }
        break;
      case 6: {  // a part of another seed
        OrderedJson other = OrderedJson::parse(seeds[below(seeds.size())], nullptr, false);
        if (!other.is_discarded()) {
          std::vector<OrderedJson*> parts;
          collect(other, parts, 20000);
          // Copied, since the other document is gone at the end of this case. The part may be its
          // root, which puts a whole document inside this one.
          node = *parts[below(parts.size())];
        }
        break;
      }
      case 7:  // a list of many items
        node = OrderedJson::array();
        // The count is drawn once, at the start of the loop: 0 to 7 items, or one time in ten up
        // to 19999.
        for (size_t i = below(chance(10) ? 20000 : 8); i > 0; --i) node.push_back(randomValue(4));
        break;
      default: node = randomText(); break;
    }
  }

  // Works on the text without regard to JSON, so the result often no longer parses. The text may
  // have become empty in an earlier step; changes that need a byte to work on are then skipped,
  // while insertions still work.
  void mutateBytes(std::string& s) {
    // Single marks and opened but unclosed maps and lists disturb the nesting. The others are a
    // number beyond a double, an unpaired surrogate escape and bytes that are not valid UTF-8 on
    // their own.
    static const char* tokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "-", "0", "1e999",
                                   "{\"mapValue\":{\"fields\":{\"a\":", "{\"arrayValue\":{\"values\":[",
                                   "\"integerValue\":\"", "\\u0000", "\\ud800", "\xff", "\xc3"};
    // May equal the size, which means appending.
    const size_t at = below(s.size() + 1);
    switch (below(6)) {
      // Flips a single bit of one byte.
      case 0: if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8)); break;
      case 1: s.insert(at, 1, static_cast<char>(below(256))); break;
      // A position at the very end is moved back to the last byte so that something is removed.
      // erase stops at the end if fewer than the 1 to 16 bytes asked for remain.
      case 2: if (!s.empty()) s.erase(at == s.size() ? at - 1 : at, 1 + below(16)); break;
      // Repeats up to 64 bytes of the text elsewhere in it. substr makes a separate string, so
      // inserting into the source does not disturb the piece.
      case 3: if (!s.empty()) { const size_t from = below(s.size()); s.insert(at, s.substr(from, 1 + below(64))); } break;
      default: s.insert(at, tokens[below(std::size(tokens))]); break;
    }
  }

  std::mt19937_64 _rng;
  // Wrapping levels left for the input being made: all its steps together stay within what the
  // JSON library's recursive writer can take under the sanitizers.
  static constexpr size_t kMaxWrapsPerInput = 800;
  size_t _wrapBudget = kMaxWrapsPerInput;
};

}  // namespace

// fuzz_cloud_data <corpus folder> [seconds] [seed]   mutates the seeds for that long
// fuzz_cloud_data <file>                              runs one input (a crash to replay)
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder> [seconds] [seed] | <input file>\n", argv[0]);
    return 2;
  }
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer report ends the process without passing through finding(), so the input is saved
  // by this callback. It has to be set before the first input runs.
  __sanitizer_set_death_callback(&saveCurrent);
#endif
  const std::filesystem::path where = argv[1];
  // A regular file is run once as it is, without mutation; any other path is taken for a folder of
  // seeds, of which only the top level is read.
  if (std::filesystem::is_regular_file(where)) {
    g_current = readFile(where);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(g_current.data()), g_current.size());
    std::printf("fuzz: %s ran without a finding\n", argv[1]);
    return 0;
  }
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(where))
    if (entry.is_regular_file()) seeds.push_back(readFile(entry.path()));
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz: no seeds in %s\n", argv[1]);
    return 2;
  }
  // Text that is no number gives 0 seconds, and then only the unchanged seeds are run.
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
  Mutator mutator(seed);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long long iterations = 0;
  double slowest = 0;
  auto nextReport = start + std::chrono::seconds(30);
  // A seed that already fails shows up here, before any mutation can hide it. These runs are
  // neither timed nor counted as iterations.
  for (const auto& s : seeds) {  // every seed as it is first
    g_current = s;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(g_current.data()), g_current.size());
  }
  while (Clock::now() < end) {
    // Stored before the run, so that a crash inside it saves this input and not the previous one.
    g_current = mutator.mutate(seeds);
    const auto before = Clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(g_current.data()), g_current.size());
    // The clock starts after the mutation, so only the code under test is timed.
    const double took = std::chrono::duration<double>(Clock::now() - before).count();
    if (took > slowest) slowest = took;
    // A slow input is saved but does not stop the run, unlike the findings that abort.
    if (took > 2.0) {
      std::fprintf(stderr, "FINDING: an input of %zu bytes took %.1f s\n", g_current.size(), took);
      saveCurrent();
    }
    ++iterations;
    if (Clock::now() >= nextReport) {
      std::printf("fuzz: %lld iterations in %.0f s, slowest %.3f s\n", iterations,
                  std::chrono::duration<double>(Clock::now() - start).count(), slowest);
      std::fflush(stdout);
      // Counted from the time the report was due and not from now, so a late report does not shift
      // the following ones.
      nextReport += std::chrono::seconds(30);
    }
  }
  std::printf("fuzz: done: %lld iterations in %.0f s, slowest input %.3f s, no finding\n", iterations,
              std::chrono::duration<double>(Clock::now() - start).count(), slowest);
  return 0;
}
#endif
