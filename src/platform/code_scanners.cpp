#include "platform/code_scanners.h"

namespace talv {

namespace {

std::shared_ptr<CodeScanners> &installed()
{
    static std::shared_ptr<CodeScanners> scanners;
    return scanners;
}

} // namespace

CodeScanners *CodeScanners::current()
{
    return installed().get();
}

void CodeScanners::install(std::shared_ptr<CodeScanners> scanners)
{
    installed() = std::move(scanners);
}

} // namespace talv
