#pragma once

struct sqlite3;

namespace store {

// The engine functions a copy "as text" runs inside one statement, so that a
// whole table is copied without a round trip per row through the program:
//   copy_text(x, size, fromNumber): x as a dataset reads it as text (a number
//     in the general form, a null as the empty text), cut to `size`
//     characters when `size` > 0;
//   copy_number(x, fromNumber, column): that text read back as a number, the
//     empty text giving null; a text that is not a number fails the statement
//     with the message setting the column from it gives.
// `fromNumber` says whether x comes from a float column: such a column is
// read as a number whatever it holds, as a dataset reads it.
void registerTextCopy(sqlite3* db);

}  // namespace store
