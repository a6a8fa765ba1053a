// Small JSON objects from storage that may not exist.
#pragma once

#include <QVariantMap>
#include <chrono>
#include <optional>

#include "base/async/task.h"

class StorageReference;

namespace storage_json {

inline constexpr std::chrono::seconds kDefaultMissTtl{300};

// The object's JSON object, or none when it does not exist. A reference known to be missing is not
// asked for; an object found missing is remembered as missing for `missTtl`. Bodies larger than
// `maxBytes` fail the download. Invalid UTF-8 or JSON raises FormatError, JSON other than an
// object TypeError; every other storage failure passes unchanged.
Task<std::optional<QVariantMap>> fetchJsonOrNull(StorageReference ref, qint64 maxBytes,
                                                 std::chrono::seconds missTtl = kDefaultMissTtl);

}  // namespace storage_json
