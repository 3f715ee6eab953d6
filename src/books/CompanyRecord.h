#pragma once

#include <QString>

namespace store {
class Dataset;
}

namespace books {

// The shop's own record as the report headers print it.
struct CompanyRecord {
    QString name;
    QString website;
    QString address;
    QString telephone;
    QString contact;
};

// The six fields of the company window, in the order a save sets them.
struct CompanyFields {
    QString name;
    QString address;
    QString contact;
    QString telephone;
    QString website;
    QString remark;
};

// The fields of the company dataset's current row, each read as text; all
// empty without a row.
CompanyFields companyFields(const store::Dataset& company);

// The save: the current row into edit (a new row on an empty table), all six
// columns set from the texts, changed or not, and posted. A refused post
// throws store::Error and leaves the dataset browsing its stored row.
void saveCompanyFields(store::Dataset& company, const CompanyFields& fields);

// The current row of a company dataset (statement over 表2); all empty when
// the dataset is closed or has no row.
CompanyRecord companyRecord(const store::Dataset& company);

// The first row of 表2 in the file of `databasePath`, read through a
// connection of its own. Throws store::Error when the file cannot be read.
CompanyRecord readCompanyRecord(const QString& databasePath);

}  // namespace books
