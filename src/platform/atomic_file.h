#pragma once

#include "records/result.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace talv {

// Replaces a file whole. The bytes go to a temporary file beside it; every write and the final
// flush are checked, and only when all of them succeeded is the temporary file renamed over the
// old one, so readers see the old file or the new one, never a part. On any failure (a full disk,
// a folder in the way, no right to write) the old file stays as it was, the temporary file is
// removed and the error comes back.
class AtomicFile final
{
public:
    enum class Access {
        usual,     // as the system's defaults make it (an existing file keeps its rights)
        ownerOnly, // readable and writable by the owner only, whatever the file had before
    };

    // Whether the new file reaches the disk before it replaces the old one. A file written again
    // at every start (a log, a registration) need not: a write lost to a crash is made good at
    // the next start, and the flush can hold up a start for long on a busy disk.
    enum class Flush { toDisk, no };

    [[nodiscard]] static Result<> write(const QString &path, const QByteArray &bytes,
                                        Access access = Access::usual, Flush flush = Flush::toDisk);

    // Makes `folder` (with its parents) and gives it to its owner only.
    [[nodiscard]] static bool makeOwnerOnlyFolder(const QString &folder);
};

} // namespace talv
