// The baseline of bench_startup: a bare Qt Widgets program that shows one empty window. It writes
// the moment its window is first shown (milliseconds since the epoch) to the file named by its
// first argument, then stays until it is ended.

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QWidget>

namespace {

class Window final : public QWidget
{
public:
    explicit Window(QString report) : m_report(std::move(report)) {}

protected:
    void showEvent(QShowEvent *) override
    {
        if (m_written)
            return;
        m_written = true;
        QFile file(m_report);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    }

private:
    QString m_report;
    bool m_written = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    window.resize(1000, 682);
    window.show();
    return app.exec();
}
