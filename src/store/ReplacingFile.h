#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// A file written beside its target under a temporary name and renamed onto
// the target only once it is complete and on disk: a failure at any point
// leaves the target as it was, and no temporary file behind.
class ReplacingFile {
public:
    // Creates the temporary file. Throws Error (in Chinese) when the target's
    // folder cannot be written.
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& target() const { return m_target; }
    // Where the content goes until commit(), as a local file name.
    const QByteArray& temporaryPath() const { return m_temporary; }

    // Appends to the temporary file.
    void write(const char* data, qint64 size);
    // Appends `size` bytes of the open file `fd` from its start, in the
    // kernel where it can. Throws Error naming `source` when reading fails.
    void copyFrom(int fd, qint64 size, const QString& source);
    // Flushes the temporary file to disk and renames it onto the target.
    void commit();

private:
    [[noreturn]] void fail(int error) const;

    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
};

}  // namespace store
