#pragma once

#include "platform/code_scanners.h"

#include <functional>

namespace talv {

// The code scanners of the media module, loaded when a scanner or a picture is first wanted:
// each scanner comes wrapped in a ForwardingCodeScanner. Without the module there is a scanner
// with no frames, and every picture fails to read.
class ModuleCodeScanners final : public CodeScanners
{
public:
    using Load = std::function<std::shared_ptr<CodeScanners>()>;
    explicit ModuleCodeScanners(Load load);

    [[nodiscard]] std::unique_ptr<CodeScanner> makeScanner() override;
    void readPicture(const QString &path, const QObject *context,
                     std::function<void(Result<QStringList>)> answer) override;

private:
    CodeScanners *loaded();

    Load m_load;
    bool m_tried = false;
    std::shared_ptr<CodeScanners> m_scanners;
};

} // namespace talv
