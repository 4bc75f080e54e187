#pragma once

#include "records/result.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace talv {

// Replaces a file whole. The bytes go to a temporary file beside it; every write and the final
// flush are checked, and only when all of them succeeded is the temporary file renamed over the
// old one. On any failure (a full disk, a folder in the way, no right to write) the old file stays
// as it was, the temporary file is removed and the error comes back.
class AtomicFile final
{
public:
    enum class Access {
        usual,     // as the system's defaults make it (an existing file keeps its rights)
        ownerOnly, // readable and writable by the owner only, whatever the file had before
    };

    [[nodiscard]] static Result<> write(const QString &path, const QByteArray &bytes,
                                        Access access = Access::usual);

    // Makes `folder` (with its parents) and gives it to its owner only.
    [[nodiscard]] static bool makeOwnerOnlyFolder(const QString &folder);
};

} // namespace talv
