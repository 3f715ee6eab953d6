/*
 * Reads a workbook back by running openpyxl in a Python child process that prints every sheet as
 * JSON, which readWorkbook turns into rows of QVariant cells. The script tags each cell as {'s':
 * text} or {'n': number}, or writes null for an empty cell, so the C++ side can tell strings from
 * numbers. UnwritableFolder first drops write permission and, only when the process can still
 * write (as root can), sets the immutable attribute with chattr. Its destructor clears that
 * attribute only if it was set, then gives the owner write permission back.
 */
#include "WorkbookReader.h"

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <stdexcept>

namespace {

// openpyxl refuses a file named ".xls", so it gets the file as an object.
// Control characters travel escaped as "_x0001_"; the read-only reader
// leaves them so.
const char* const kScript = R"(
import sys, json, openpyxl
from openpyxl.utils.escape import unescape
with open(sys.argv[1], 'rb') as f:
    book = openpyxl.load_workbook(f, read_only=True)
    out = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows(values_only=True):
            cells = [None if v is None else ({'s': unescape(v)} if isinstance(v, str) else {'n': v})
                     for v in row]
            while cells and cells[-1] is None:
                cells.pop()
            rows.append(cells)
        out.append({'name': sheet.title, 'rows': rows})
json.dump(out, sys.stdout)
)";

// Waits up to 30 seconds; a program that cannot start, times out, crashes or exits non-zero all
// count as false.
bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

QList<WorkbookSheet> readWorkbook(const QString& path) {
    QProcess p;
    // Debian's own Python, where python3-openpyxl is installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    // The script runs from -c, so the workbook path arrives as sys.argv[1].
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    // The error carries Python's standard error, which is where a traceback from openpyxl lands.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        throw std::runtime_error("openpyxl could not read " + path.toStdString() + ": " +
                                 p.readAllStandardError().toStdString());
    // Text that is not a JSON array gives an empty array here, and so an empty sheet list.
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    QList<WorkbookSheet> sheets;
    for (const QJsonValue& s : doc.array()) {
        WorkbookSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            QList<QVariant> row;
            for (const QJsonValue& c : r.toArray()) {
                // A JSON null is an empty cell; any object without an "s" key is read as a number.
                if (c.isNull())
                    row << QVariant();
                else if (c.toObject().contains(QStringLiteral("s")))
                    row << QVariant(c[QStringLiteral("s")].toString());
                else
                    row << QVariant(c[QStringLiteral("n")].toDouble());
            }
            sheet.rows << row;
        }
        sheets << sheet;
    }
    return sheets;
}

UnwritableFolder::UnwritableFolder(const QString& path) : m_path(path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // access() checks the effective user, so for a non-root user the permissions alone already
    // make the folder unwritable.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        m_ok = true;
        return;
    }
    // Root writes anywhere permissions say no; not into an immutable folder.
    m_immutable = run(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    // The probe confirms that the attribute really blocks writes; if the probe opens, ok stays
    // false and the stray file is removed.
    if (m_immutable) {
        QFile probe(path + QStringLiteral("/.probe"));
        m_ok = !probe.open(QIODevice::WriteOnly);
        if (!m_ok) probe.remove();
    }
}

UnwritableFolder::~UnwritableFolder() {
    if (m_immutable) run(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    // Restores owner read, write and execute, and read and execute for group and others.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther);
}
