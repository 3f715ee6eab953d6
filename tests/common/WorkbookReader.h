#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Reads a workbook back with an independent reader (openpyxl), as a list of
// sheets of rows of cells: a QString for a string, a double for a number,
// an invalid QVariant for an empty cell. Trailing empty cells are dropped.
struct WorkbookSheet {
    QString name;
    QList<QList<QVariant>> rows;
};

// Throws std::runtime_error when the file is not a workbook openpyxl reads.
QList<WorkbookSheet> readWorkbook(const QString& path);

// A folder that even root cannot write to, for the life of the object:
// read-only permissions, and the immutable attribute where permissions do
// not bind. ok() is false when neither could be had (skip the test then).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder();
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_ok = false;
};
