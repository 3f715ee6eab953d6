#pragma once

#include <QString>
#include <functional>

namespace store {
class Dataset;
}

namespace reports {

// Writes a list as a spreadsheet workbook (the Excel 2007+ format, whatever
// the file's name): row 1 the column names, then one row per record. Text
// columns become strings, so a code "0012" keeps its zeros; numbers become
// numbers shown as their general-form text; nulls stay empty cells. No
// widgets: the command-line tool uses it too.
class WorkbookExport {
public:
    // Records one sheet holds below its header row; more continue on the
    // next sheet, which repeats the header.
    static constexpr int kRowsPerSheet = 1048575;

    // Called now and then with the records written so far and the total;
    // returning false stops the export.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The file an export chooses to write: the chosen name with ".xls"
    // appended, always ("a.xls" gives "a.xls.xls").
    static QString fileNameFor(const QString& chosen);

    // Writes every record of `rows`, in the dataset's order, to `path`. The
    // workbook is written to a temporary file beside `path` and renamed onto
    // it only when complete, so neither a failure nor a stop leaves a
    // half-written file or touches an existing file of that name. Returns
    // false when stopped by `progress`. Throws store::Error, in Chinese, when
    // the file cannot be written.
    static bool write(const store::Dataset& rows, const QString& path,
                      const Progress& progress = {}, int rowsPerSheet = kRowsPerSheet);
};

}  // namespace reports
