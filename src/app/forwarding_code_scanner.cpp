#include "app/forwarding_code_scanner.h"

namespace talv {

ForwardingCodeScanner::ForwardingCodeScanner(std::unique_ptr<CodeScanner> inner, QObject *parent)
    : CodeScanner(parent), m_inner(std::move(inner))
{
    if (!m_inner)
        return;
    // By signature: the module's scanner class is a copy of its own (see the class comment).
    connect(m_inner.get(), SIGNAL(detected(QStringList)), this, SIGNAL(detected(QStringList)));
    connect(m_inner.get(), SIGNAL(frameChanged()), this, SIGNAL(frameChanged()));
    connect(m_inner.get(), SIGNAL(stateChanged()), this, SLOT(followInner()));
    followInner();
}

ForwardingCodeScanner::~ForwardingCodeScanner() = default;

bool ForwardingCodeScanner::hasFrames() const
{
    return m_inner && m_inner->hasFrames();
}

QVariant ForwardingCodeScanner::frame() const
{
    return m_inner ? m_inner->frame() : QVariant();
}

void ForwardingCodeScanner::start()
{
    if (m_inner)
        m_inner->start();
}

void ForwardingCodeScanner::stop()
{
    if (m_inner)
        m_inner->stop();
}

void ForwardingCodeScanner::toggleTorch()
{
    if (m_inner)
        m_inner->toggleTorch();
}

void ForwardingCodeScanner::setScanWindow(QRectF window, QSizeF view)
{
    CodeScanner::setScanWindow(window, view);
    if (m_inner)
        m_inner->setScanWindow(window, view);
}

void ForwardingCodeScanner::followInner()
{
    setState(m_inner->isRunning(), m_inner->torchState());
}

} // namespace talv
