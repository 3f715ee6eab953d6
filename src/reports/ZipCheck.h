#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace reports {

// Reads a finished zip file back the way a reader of it would: the end
// record and central directory, each entry's local header, and each entry
// inflated in full against its recorded size and checksum. An XML part
// must also end with the closing tag of its root element, which a part cut
// short by a failed write does not.
class ZipCheck {
public:
    // Called with the bytes inflated so far and their total; returning
    // false stops the check.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    struct Verdict {
        bool stopped = false;
        // What is wrong, in English for the cause line; empty when sound.
        QString fault;
    };

    // Checks `path`, which must also hold every entry named in `required`.
    static Verdict check(const QString& path, const QStringList& required,
                         const Progress& progress = {});
};

}  // namespace reports
