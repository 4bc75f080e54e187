#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace talv {

// The pictures of the desktop form: their file names, in the order start-up deciphers them, and
// the size each is drawn for, in design units (its proportions; an empty box of that shape stands
// in for a picture that could not be deciphered).
class DesktopPictures final
{
public:
    struct Entry
    {
        QString name;
        QSize designSize;
    };

    [[nodiscard]] static const QList<Entry> &all();
    [[nodiscard]] static QStringList names();
    // The design size of `name`; none for a name that is not a desktop picture.
    [[nodiscard]] static std::optional<QSize> designSizeOf(const QString &name);
    // Where start-up finds the enciphered picture `name`, under the asset root.
    [[nodiscard]] static QString assetPath(const QString &name);
};

} // namespace talv
