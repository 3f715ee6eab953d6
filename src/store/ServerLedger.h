#pragma once

#include <QString>

namespace store {

class Connection;

// The ledger on a database server as a whole.
namespace ServerLedger {

// Makes the empty server database the connection is open on the shop's
// ledger: the five tables and the triggers that announce changes to the
// other tills. All or nothing.
void create(Connection& connection);

}  // namespace ServerLedger
}  // namespace store
