// The fixed fields of an SQLite database's header (its first 100 bytes), as every database of the
// store has them: the library accepts some damaged values there and then reads, and writes, every
// page askew (a page's reserved bytes, say). Judged at every opening: 100 bytes, nothing more.
#pragma once

#include <QByteArray>

namespace header_check {

// Whether a header's fixed fields hold what the store's databases hold (false for one too short).
bool sound(const QByteArray& header);

// Sets the fixed fields of a database's header to those values, the page size to the library's
// default where it is none a database can have; the rest stays.
void mend(QByteArray& database);

}  // namespace header_check
