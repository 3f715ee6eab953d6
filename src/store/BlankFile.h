#pragma once

#include <QString>
#include <optional>

namespace store {

// The company's name and web site, which the company window shows read-only
// and so must be in a blank file from the start when a shop has them.
struct CompanyIdentity {
    QString name;
    QString website;
};

// Writes a new blank data file at `path`: the five tables and, when given,
// the company row. The file is built under a temporary name beside `path`
// and put in place only when complete, and never over an existing file.
// Throws Error when `path` exists or cannot be written; nothing is left then.
void createBlankFile(const QString& path, const std::optional<CompanyIdentity>& company = {});

// Makes the empty database on the server at `uri` the shop's ledger: the
// five tables, the triggers that tell other tills of changes, and, when
// given, the company row.
void createServerLedger(const QString& uri, const std::optional<CompanyIdentity>& company = {});

}  // namespace store
