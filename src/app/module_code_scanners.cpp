#include "app/module_code_scanners.h"

#include "app/forwarding_code_scanner.h"

namespace talv {

ModuleCodeScanners::ModuleCodeScanners(Load load) : m_load(std::move(load)) {}

CodeScanners *ModuleCodeScanners::loaded()
{
    if (!m_tried) {
        m_tried = true;
        m_scanners = m_load();
    }
    return m_scanners.get();
}

std::unique_ptr<CodeScanner> ModuleCodeScanners::makeScanner()
{
    CodeScanners *scanners = loaded();
    return std::make_unique<ForwardingCodeScanner>(scanners ? scanners->makeScanner() : nullptr);
}

void ModuleCodeScanners::readPicture(const QString &path, const QObject *context,
                                     std::function<void(Result<QStringList>)> answer)
{
    if (CodeScanners *scanners = loaded()) {
        scanners->readPicture(path, context, std::move(answer));
        return;
    }
    answer(failed(QStringLiteral("no code scanner")));
}

} // namespace talv
