#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Schema.h"

namespace store {
class Dataset;
}

namespace reports {

// Rows to write that are not a dataset: a list a window made in memory.
// Text columns give texts, the others numbers (nothing for an empty cell).
class WorkbookRows {
public:
    virtual ~WorkbookRows() = default;
    virtual qint64 rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual store::ColumnType columnType(int column) const = 0;
    virtual std::optional<double> numberAt(qint64 row, int column) const = 0;
    virtual QString textAt(qint64 row, int column) const = 0;
    // The text's UTF-8 bytes when the rows hold them so (a dataset does).
    virtual std::optional<std::string_view> utf8At(qint64, int) const { return std::nullopt; }
};

// One sheet of a workbook of several lists: its name and its rows.
struct WorkbookSheet {
    QString name;
    const WorkbookRows* rows = nullptr;
};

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
    // The most characters a cell holds; a longer text is cut to it.
    static constexpr int kMaxCellText = 32767;

    enum class Phase {
        Writing,      // done/total count records
        Compressing,  // done counts bytes written, total is unknown (0)
        Checking,     // done/total count bytes read back
    };
    // Called now and then; returning false stops the export.
    using Progress = std::function<bool(Phase phase, qint64 done, qint64 total)>;

    struct Outcome {
        bool written = false;  // false when stopped by the progress
        int truncatedCells = 0;
        explicit operator bool() const { return written; }
    };

    // The file an export chooses to write: the chosen name with ".xls"
    // appended, always ("a.xls" gives "a.xls.xls").
    static QString fileNameFor(const QString& chosen);

    // Writes every record of `rows`, in the dataset's order, to `path`. The
    // workbook and the library's own temporary files are written beside
    // `path`; the finished file is read back in full and renamed onto `path`
    // only when sound, so neither a failure nor a stop leaves a half-written
    // file or touches an existing file of that name. Throws store::Error
    // when the file cannot be written or a record cannot be: its first line
    // says in Chinese what happened and what to do, the cause follows.
    static Outcome write(const store::Dataset& rows, const QString& path,
                         const Progress& progress = {}, int rowsPerSheet = kRowsPerSheet);
    // The same for several lists, each on sheets of its own named after it.
    static Outcome write(const std::vector<WorkbookSheet>& sheets, const QString& path,
                         const Progress& progress = {}, int rowsPerSheet = kRowsPerSheet);

    // The note an export that cut texts adds to its success message.
    static QString truncatedNote(int cells);
};

}  // namespace reports
