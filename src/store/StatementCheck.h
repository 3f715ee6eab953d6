#pragma once

namespace store {

class Connection;
class Dataset;
class Statement;

// Compiles a statement on an open connection without running it, so a
// missing table or column shows at once. Throws store::Error with the
// engine's message.
void checkStatement(Connection& connection, const Statement& statement);

// A report holder's start: close the connection and the dataset, point the
// connection at data.mdb in the working directory of this moment, open it
// and check the dataset's statement. The dataset stays closed: its rows are
// read only when a report is printed.
void connectChecked(Connection& connection, Dataset& dataset);

}  // namespace store
