#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// A file written beside its target under a temporary name and renamed onto
// the target only once it is complete and on disk: a failure at any point
// leaves the target as it was, and no temporary file behind.
//
// The temporary names all begin with kTemporaryPrefix, and each is held
// under an flock while it is written. A copy of the program killed half way
// leaves one behind unlocked: removeStale() takes those away, and every new
// ReplacingFile does so in its folder first.
class ReplacingFile {
public:
    static constexpr const char* kTemporaryPrefix = ".lantong-tmp-";

    // Creates the temporary file. It takes the mode and owner of the target
    // when the target is there; of `modeFrom` when the target is new and
    // `modeFrom` is given; else the usual ones. Throws Error (in Chinese)
    // when the target's folder cannot be written.
    explicit ReplacingFile(const QString& target, const QString& modeFrom = QString());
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

    // Removes the temporary files of this program in `folder` that nobody
    // is writing now (those left by a copy that was killed). Returns how
    // many went.
    static int removeStale(const QString& folder);

private:
    [[noreturn]] void fail(int error) const;

    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
};

}  // namespace store
